// The run-time library's entry: its elaboration under the elaboration trace,
// the module table it leaves, the check call that only locates the library,
// the probe, and the image status bits its boot functions set.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "library_checks.h"
#include "test_calls.h"
#include "vlk/runtime.h"

// This program's definitions take the place of the kernel's, so that the
// tests see the status bits being set.
int error_bits_set, warning_bits_set;
extern "C" int ll_an_error_occured(void)
{
    error_bits_set++;
    fprintf(stderr, "error bit set\n");
    return 0;
}
extern "C" int ll_a_warning_occured(void)
{
    warning_bits_set++;
    return 0;
}

namespace {
using namespace library_checks;

LL_object symbol(const char *dotted) { return vlk_test_symbol(dotted); }

// The library's modules in their elaboration order; the library elaborates
// those that are written, in this order.
const char *const kOrder[] = {
    "vlkmrowe",    "vlkptre",     "vlkfixe",     "vlkfloate",   "vlkaddresse", "vlklibexte",  "vlkvectore",
    "vlkliste",    "vlkfore",     "vlkstringe",  "vlkboote",    "vlkapplye",   "vlklowose",   "vlkhe",
    "vlktype",     "vlkfne",      "vlkundefe",   "vlksymbole",  "vlkinttypse", "vlkbasice",   "vlkfeature",
    "vlkstre",     "vlksetse",    "vlkcharctre", "vlkdefune",   "vlksetf1e",   "vlkmsgs",     "vlkmsge",
    "vlksysmsge",  "vlkerre",     "vlksorte",    "vlkconfige",  "vlkgcinfos",  "vlkevquote",  "vlkitmane",
    "vlkmodules",  "vlktlsdfuns", "vlktlsmcs",   "vlktlsgfe",   "vlktls0s",    "vlktls1s",    "vlktls2s",
    "vlktlsclsse", "vlktlsmaine", "vlktlsdfune", "vlktlsmc2e",  "vlktlsmce",   "vlktlshis",   "vlktlsconse",
    "vlktlsmsge",  "vlkfilname",  "vlkconds",    "vlkconditne", "vlkbignume",  "vlkratioe",   "vlkgarithe",
    "vlktimes",    "vlktime",     "vlkfile",     "vlkstreams",  "vlkprins",    "vlkstreame",  "vlkprintf",
    "vlkprine",    "vlkreade",    "vlktlsprnte", "vlkprods",    "vlkprodbe",   "vlkprodae",   "vlksele",
    "vlkmme",      "vlkfinalizs", "vlkfinalize", "vlkregexs",   "vlkregexe",   "vlkparcels",  "vlkparcele",
    "vlkpaths",    "vlkpathe",
};
// Modules written so far: each must be elaborated.
const char *const kWritten[] = {"vlkmrowe", "vlkptre",  "vlkfixe",    "vlkfloate",  "vlkaddresse",
                                "vlklibexte", "vlkvectore", "vlkliste", "vlkfore",  "vlkstringe",
                                "vlkboote",  "vlkapplye", "vlklowose", "vlkhe",    "vlkcharctre", "vlkerre",
                                "vlkevquote", "vlkitmane", "vlktlsdfuns", "vlktlsmcs", "vlktlsdfune", "vlktlsmc2e", "vlktlsmce",
                                "vlkfilname", "vlkconds", "vlkconditne", "vlkbignume", "vlkratioe",
                                "vlkgarithe", "vlktimes", "vlktime",
                                "vlkfile", "vlkstreams", "vlkprins", "vlkstreame", "vlkprintf", "vlkprine", "vlkreade", "vlktlsprnte",
                                "vlkprods", "vlkprodbe", "vlkprodae", "vlksele", "vlkmme", "vlkfinalizs", "vlkfinalize",
                                "vlkregexs", "vlkregexe", "vlkparcels", "vlkparcele", "vlkpaths", "vlkpathe"};

// The library elaborated once per test process, as the start-up does it,
// with the elaboration trace going to a temporary file.
const Elaborated &elaborated()
{
    static Elaborated e;
    static bool done = false;
    if (done) return e;
    done = true;
    e.modules_before = length(module_table());
    e.trace = traced_elaboration("libvlkrt", llo_libvlkrt_elaborate_libvlkrt, kOuterStamp);
    return e;
}

std::string date_of(time_t t)
{
    char date[32];
    struct tm local;
    strftime(date, sizeof date, "%Y/%m/%d %H:%M:%S", localtime_r(&t, &local));
    return date;
}

unsigned long library_stamp() { return library_checks::library_stamp("libvlkrt.so"); }

std::vector<std::string> traced_modules() { return library_checks::traced_modules(elaborated().trace, "libvlkrt"); }

TEST(RuntimeLibrary, ElaboratesItsModulesInOrderUnderTheTrace)
{
    std::vector<TraceLine> lines = trace_lines(elaborated().trace);
    ASSERT_GE(lines.size(), 2u) << elaborated().trace;
    // The library's line is ended by its first module's; its closing line
    // carries the outer unit time.
    EXPECT_EQ(lines.front().head + lines.front().name, ";;; Elaborating libvlkrt");
    EXPECT_EQ(lines.front().tail.find_first_not_of(' '), std::string::npos) << lines.front().tail;
    EXPECT_EQ(lines.back().head, ";;; Elaborated  ");
    EXPECT_EQ(lines.back().name, "libvlkrt");
    EXPECT_TRUE(lines.back().tail.size() > 19 &&
                lines.back().tail.compare(lines.back().tail.size() - 19, 19, date_of(time_t(kOuterStamp))) == 0)
        << lines.back().tail;

    // Every module line is complete and dated with the library's stamp.
    std::string date = date_of(time_t(library_stamp()));
    long previous = -1;
    std::vector<std::string> names;
    for (size_t i = 1; i + 1 < lines.size(); i++) {
        const TraceLine &l = lines[i];
        EXPECT_EQ(l.head, ";;; Elaborating ");
        EXPECT_TRUE(l.tail.size() > 19 && l.tail.compare(l.tail.size() - 19, 19, date) == 0) << l.name << l.tail;
        long at = std::find(std::begin(kOrder), std::end(kOrder), l.name) - std::begin(kOrder);
        ASSERT_LT(at, long(std::size(kOrder))) << l.name << " is not a module of the library";
        EXPECT_GT(at, previous) << l.name << " out of order";
        previous = at;
        names.push_back(l.name);
    }
    for (const char *m : kWritten)
        EXPECT_NE(std::find(names.begin(), names.end(), m), names.end()) << m << " not elaborated";
}

TEST(RuntimeLibrary, TheModuleTableHoldsEachModuleAndTheLibrary)
{
    std::vector<std::string> names = traced_modules();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(length(module_table()), elaborated().modules_before + long(names.size()) + 1);
    for (const std::string &m : names) {
        LL_object r = ll_module_loaded_p(symbol(m.c_str()));
        ASSERT_NE(r, 0u) << m;
        EXPECT_EQ(ll_object_clan(r), LL_CW_MODULE);
        EXPECT_EQ(ll_row_ref(r, 0), symbol(m.c_str())) << m;
        EXPECT_EQ(ll_row_ref(r, 1), symbol("standard")) << m;
        EXPECT_EQ(ll_row_ref(r, 2), ll_int2obj(0)) << m;
        EXPECT_EQ(ll_row_ref(r, 3), symbol("compiled")) << m;
        EXPECT_EQ(ll_row_ref(r, 4), 0u) << m;
        EXPECT_EQ(ll_row_ref(r, 5), 0u) << m;
        EXPECT_EQ(ll_row_ref(r, 6), LL_object(library_stamp())) << m;
    }
    LL_object lib = ll_module_loaded_p(symbol("libvlkrt"));
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(ll_symbol_package(ll_row_ref(lib, 0)), 0u);
    EXPECT_EQ(ll_row_ref(lib, 1), 0u);
    EXPECT_EQ(ll_row_ref(lib, 2), ll_int2obj(0));
    EXPECT_EQ(ll_row_ref(lib, 3), symbol("compiled"));
    EXPECT_EQ(ll_row_ref(lib, 6), LL_object(kOuterStamp));
}

// Function cells the library's elaboration binds.
const char *const kBound[] = {"internal.rowp", "rowp", "internal.find-message-error", "print", "error",
                              "warn", "_ll_an_error_occured", "argv", "internal.out"};

TEST(RuntimeLibrary, TheCheckCallOnlyLocatesTheLibrary)
{
    elaborated();
    long unit_time = current_binary_mtime;
    expect_locate_only(llo_libvlkrt_elaborate_libvlkrt, "libvlkrt", "libvlkrt.so", kBound, std::size(kBound));
    EXPECT_EQ(current_binary_mtime, unit_time);
}

TEST(RuntimeLibrary, AnswersTheProbeAndIsLocated)
{
    elaborated();
    EXPECT_TRUE(vlk_probe_library(llo_libvlkrt_elaborate_libvlkrt));
    VlkLibraryRecord r;
    ASSERT_TRUE(vlk_locate_library(llo_libvlkrt_elaborate_libvlkrt, &r));
    EXPECT_EQ(r.build_time, library_stamp());
    EXPECT_STREQ(reinterpret_cast<const char *>(r.end[VLK_LOCATOR_NAME]), "libvlkrt");
}

TEST(RuntimeLibraryDeathTest, AnUnknownCountOutsideAProbe)
{
    elaborated();
    EXPECT_EXIT(llo_libvlkrt_elaborate_libvlkrt(0, 7, nullptr, nullptr, nullptr), testing::ExitedWithCode(1),
                "^\\*\\* Velk library libvlkrt expects Velk 3\\.3 calling protocol\\.\n");
}

// warn and error set the image status bits through the symbols of
// _ll_a_warning_occured and _ll_an_error_occured.
TEST(ImageStatus, WarnSetsTheWarningBitAndReturns)
{
    elaborated();
    int before = warning_bits_set;
    LL_SFUNCALL(symbol("warn"), 3, symbol("f"), symbol("m"), ll_int2obj(3));
    EXPECT_EQ(warning_bits_set, before + 1);
    EXPECT_EQ(LL_SFUNCALL(symbol("_ll_a_warning_occured"), 0), 0u);
    EXPECT_EQ(warning_bits_set, before + 2);
}

// An error unwinds to the newest catch of internal.*error-tag*, which receives
// the value of internal.*error-object*.
TEST(ImageStatus, ErrorSetsTheErrorBitAndUnwindsToTheErrorTag)
{
    elaborated();
    int before = error_bits_set;
    LLJMP_BUF buffer;
    if (LLSETJMP(buffer) == 0) {
        ll_push_catch_frame(symbol("internal.*error-tag*"), buffer);
        LL_SFUNCALL(symbol("error"), 3, symbol("f"), ll_make_string_copying_c("text %A"), ll_int2obj(1));
        ll_pop_catch_frame();
        ADD_FAILURE() << "error returned";
        return;
    }
    EXPECT_EQ(error_bits_set, before + 1);
    LL_object object = ll_car(ll_static_addr(symbol("internal.*error-object*")));
    EXPECT_EQ(ll_last_throw_value(), object);
    ASSERT_TRUE(ll_consp(object));
    EXPECT_EQ(ll_car(object), symbol("error"));
    EXPECT_EQ(ll_cdr(object), 0u);
    EXPECT_EQ(ll_car(ll_static_addr(symbol("internal.*error-level*"))), ll_int2obj(0));
}

// Outside every catch of internal.*error-tag*, the missing tag is reported as
// an error inside the error's handling, which ends a process without a
// debugger.
// The error's report line is written on the error stream between the bits.
TEST(ImageStatusDeathTest, AnErrorOutsideTheErrorTagEndsTheProcess)
{
    elaborated();
    EXPECT_EXIT(LL_SFUNCALL(symbol("error"), 2, symbol("f"), symbol("m")), testing::ExitedWithCode(255),
                "^(error bit set\n| \\*\\* f: m\n|\n)+$");
}

// With a debugger, the error inside the handling unwinds too; finding no catch
// a second time, the process ends.
extern "C" LL_object return_nil(LL_object, long, ...) { return 0; }
TEST(ImageStatusDeathTest, AnErrorOutsideTheErrorTagEndsTheProcessWithADebuggerToo)
{
    elaborated();
    EXPECT_EXIT(
        {
            vlk_test_define("internal.handle-debug", return_nil);
            LL_SFUNCALL(symbol("debug"), 1, ll_t());
            LL_SFUNCALL(symbol("error"), 2, symbol("f"), symbol("m"));
        },
        testing::ExitedWithCode(255), "^(error bit set\n| \\*\\* f: m\n|\n)+$");
}

TEST(ImageStatus, TheErrorFunctionAnswersNil)
{
    elaborated();
    int before = error_bits_set;
    EXPECT_EQ(LL_SFUNCALL(symbol("_ll_an_error_occured"), 0), 0u);
    EXPECT_EQ(error_bits_set, before + 1);
}

}  // namespace
