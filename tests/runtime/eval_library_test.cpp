// The evaluator library's entry: its modules elaborated in their order, each
// dated with its own build stamp, the module table it leaves, and the locate
// and probe calls, which elaborate nothing.
#include <gtest/gtest.h>

#include <algorithm>

#include "library_checks.h"
#include "vlk/eval.h"
#include "vlk/runtime.h"

namespace {
using namespace library_checks;

LL_object symbol(const char *dotted) { return vlk_test_symbol(dotted); }

// The library's modules in their elaboration order with their build stamps.
// Modules not written yet are absent from the library; those present must
// come in this order.
struct Stamped {
    const char *name;
    unsigned long stamp;
};
const Stamped kOrder[] = {
    {"vlkexte", 864255243},
    {"vlksetf2e", 864256088},
    {"vlkvirfuns", 864256569},
    {"vlkvirfune", 864256558},
    {"vlkwlkmsge", 864256718},
    {"vlkwlkconds", 864256649},
    {"vlkwlkmetas", 864256722},
    {"vlkwlkdefs", 864256679},
    {"vlkwlks", 864256767},
    {"vlkwlk2s", 864256778},
    {"vlkwlkprnt", 864256738},
    {"vlkwlkconse", 864256673},
    {"vlkbasicdfs", 864254931},
    {"vlkbasicdfm1", 864254934},
    {"vlkbasicdfm2", 864254938},
    {"vlkbasicdfe", 864254942},
    {"vlkwlke", 864256641},
    {"vlkwlkmape", 864256709},
    {"vlkinterpe", 864255719},
    {"vlkbdmchk", 864254952},
    {"vlkbdmfun1", 864254955},
    {"vlkbdmfun2", 864254963},
    {"vlkbdmmac", 864254966},
    {"vlkbdmmacopen", 864254970},
    {"vlkbdmmisc", 864254973},
    {"vlkbdmmsg1", 864254977},
    {"vlkbdmmsg2", 864254980},
    {"vlkbdmprim1", 864254985},
    {"vlkbdmprim2", 864254989},
    {"vlkbdmvar", 864254993},
    {"vlkbdmxcv", 864254997},
    {"vlkbsm1", 864255002},
    {"vlkbsm2", 864255009},
    {"vlkbsm3", 864255014},
    {"vlkbsm4", 864255019},
    {"vlkbsmcond", 864255022},
    {"vlkbsmerr", 864255027},
    {"vlkbsmmod", 864255031},
    {"vlkbsmqq", 864255036},
    {"vlkbsmwith", 864255040},
    {"vlkbsvar", 864255042},
    {"vlkstrs", 864255251},
    {"vlkstrm", 864255263},
    {"vlkextm", 864255238},
    {"vlksetfm", 864256073},
    {"vlksetfinte", 864256079},
    {"vlktlsms", 864256377},
    {"vlktlsm", 864256370},
    {"vlktimeq", 864256465},
    {"vlkfors", 864255458},
    {"vlkform", 864255442},
    {"vlkcondm", 864255117},
    {"vlktypedm", 864255650},
    {"vlkverifye", 864255657},
    {"vlktimem", 864256462},
    {"vlkfilem", 864255299},
    {"vlkhm", 864255628},
    {"vlkregexm", 864256997},
    {"vlkprettye", 864255950},
};
// Modules written so far: each must be elaborated.
const char *const kWritten[] = {"vlksetf2e", "vlkwlke", "vlkinterpe", "vlkbsvar", "vlksetfinte",
                                "vlktimem",  "vlkfilem", "vlkregexm", "vlkprettye"};

// The run-time library, then the evaluator library under the elaboration
// trace, which goes to a temporary file; once per test process.
const Elaborated &elaborated()
{
    static Elaborated e;
    static bool done = false;
    if (done) return e;
    done = true;
    elaborate_one_module("libvlkrt",
                         reinterpret_cast<LL_elaboration_function>(
                             reinterpret_cast<void (*)()>(llo_libvlkrt_elaborate_libvlkrt)),
                         kOuterStamp);
    e.modules_before = length(module_table());
    e.trace = traced_elaboration("libvlkeval", llo_libvlkeval_elaborate_libvlkeval, kOuterStamp);
    return e;
}

std::vector<std::string> traced_modules() { return library_checks::traced_modules(elaborated().trace, "libvlkeval"); }

const Stamped *find_module(const std::string &name)
{
    for (const Stamped &m : kOrder)
        if (name == m.name) return &m;
    return nullptr;
}

TEST(EvalLibrary, ElaboratesItsModulesInOrder)
{
    std::vector<std::string> names = traced_modules();
    long previous = -1;
    for (const std::string &name : names) {
        const Stamped *m = find_module(name);
        ASSERT_NE(m, nullptr) << name << " is not a module of the library";
        EXPECT_GT(m - kOrder, previous) << name << " out of order";
        previous = m - kOrder;
    }
    for (const char *m : kWritten)
        EXPECT_NE(std::find(names.begin(), names.end(), m), names.end()) << m << " not elaborated";
}

TEST(EvalLibrary, TheModuleTableHoldsEachModuleWithItsStampAndTheLibrary)
{
    std::vector<std::string> names = traced_modules();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(length(module_table()), elaborated().modules_before + long(names.size()) + 1);
    for (const std::string &name : names) {
        LL_object r = ll_module_loaded_p(symbol(name.c_str()));
        ASSERT_NE(r, 0u) << name;
        EXPECT_EQ(ll_row_ref(r, 1), symbol("standard")) << name;
        EXPECT_EQ(ll_row_ref(r, 2), ll_int2obj(0)) << name;
        EXPECT_EQ(ll_row_ref(r, 3), symbol("compiled")) << name;
        EXPECT_EQ(ll_row_ref(r, 6), LL_object(find_module(name)->stamp))
            << name << ": its unit in eval/library.cpp takes the stamp " << find_module(name)->stamp;
    }
    LL_object lib = ll_module_loaded_p(symbol("libvlkeval"));
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(ll_symbol_package(ll_row_ref(lib, 0)), 0u);
    EXPECT_EQ(ll_row_ref(lib, 1), 0u);
    EXPECT_EQ(ll_row_ref(lib, 2), ll_int2obj(0));
    EXPECT_EQ(ll_row_ref(lib, 6), LL_object(kOuterStamp));
}

// Locate mode fills both records and the stamp and elaborates nothing: the
// module table and the function cells stay as they were.
TEST(EvalLibrary, LocateModeStoresTheStampAndElaboratesNothing)
{
    elaborated();
    const char *const bound[] = {"eval", "pprin", "walk.walk-form", "macroexpand"};
    expect_locate_only(llo_libvlkeval_elaborate_libvlkeval, "libvlkeval", "libvlkeval.so", bound, std::size(bound));
}

// The kernel's probe (mode 291) only marks the library as answering.
TEST(EvalLibrary, AnswersTheProbeWithoutElaborating)
{
    elaborated();
    long before = length(module_table());
    EXPECT_TRUE(vlk_probe_library(llo_libvlkeval_elaborate_libvlkeval));
    EXPECT_EQ(length(module_table()), before);
}

TEST(EvalLibraryDeathTest, AnUnknownModeOutsideAProbe)
{
    elaborated();
    EXPECT_EXIT(llo_libvlkeval_elaborate_libvlkeval(0, 7, nullptr, nullptr, nullptr), testing::ExitedWithCode(1),
                "^\\*\\* Velk library libvlkeval expects Velk 3\\.3 calling protocol\\.\n");
}

}  // namespace
