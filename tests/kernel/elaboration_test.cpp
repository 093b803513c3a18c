// Module and library elaboration: the hand-made test library elaborated
// through the protocol, the module table, the nesting stack and its fatal
// exits, probing and locating, and the elaboration trace.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "../kitlib/kitlib.h"
#include "call_checks.h"
#include "flags.h"

namespace {

LL_object symbol(const char *dotted) { return vlk_test_symbol(dotted); }

// Runs f with the trace output going to a temporary file; returns what it wrote.
template <class F> std::string traced(unsigned bits, F f)
{
    FILE *saved = vlktraceout;
    unsigned mask = ll_get_current_debug();
    vlktraceout = tmpfile();
    ll_set_current_debug(bits);
    f();
    ll_set_current_debug(mask);
    fflush(vlktraceout);
    rewind(vlktraceout);
    std::string out;
    for (int c; (c = fgetc(vlktraceout)) != EOF;) out += char(c);
    fclose(vlktraceout);
    vlktraceout = saved;
    return out;
}

void elaborate_libkit() { llo_libkit_elaborate_libkit(0, 0, nullptr, nullptr, nullptr); }
// As the start-up elaborates a library: with its timing and trace.
void elaborate_libkit_unit(unsigned long build_time)
{
    vlk_elaborate_one_library("libkit", llo_libkit_elaborate_libkit, build_time);
}

TEST(Elaboration, TheTestLibraryElaborates)
{
    vlk_test_define("error", vlk_test_error_to_error_tag);
    vlk_test_call_count = 0;
    current_binary_mtime = 12345;
    int depth = vlk_elaboration_depth();
    elaborate_libkit();
    EXPECT_EQ(current_binary_mtime, 12345);
    EXPECT_EQ(vlk_elaboration_depth(), depth);

    // Records: one per module with its own build time, then the library's.
    struct Expected {
        const char *name;
        time_t build_time;
    } modules[] = {{"kitdouble", 1600000000}, {"kitquadruple", 1600000002}};
    for (const Expected &m : modules) {
        LL_object r = ll_module_loaded_p(symbol(m.name));
        ASSERT_NE(r, 0u) << m.name;
        EXPECT_EQ(ll_object_clan(r), LL_CW_MODULE);
        EXPECT_EQ(ll_row_ref(r, 0), symbol(m.name));
        EXPECT_EQ(ll_row_ref(r, 1), symbol("standard"));
        EXPECT_EQ(ll_row_ref(r, 3), symbol("compiled"));
        EXPECT_EQ(time_t(ll_row_ref(r, 6)), m.build_time);
    }
    LL_object lib = ll_module_loaded_p(symbol("libkit"));
    ASSERT_NE(lib, 0u);
    EXPECT_EQ(ll_row_ref(lib, 1), 0u);
    EXPECT_EQ(ll_row_ref(lib, 2), ll_int2obj(0));
    EXPECT_EQ(time_t(ll_row_ref(lib, 6)), 12345);

    // kitbroken's top-level form signalled an error through `error`: it alone
    // was abandoned, after the definition that preceded the error.
    EXPECT_EQ(vlk_test_call_count, 1);
    EXPECT_EQ(ll_module_loaded_p(symbol("kitbroken")), 0u);
    EXPECT_EQ(ll_catch_tag_present_p(symbol("internal.*error-tag*")), 0);
    EXPECT_NE(ll_symbol_function(symbol("kit-broken")), vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION]);

    // Functions are callable through their symbols, across modules; the
    // top-level forms of both good modules ran.
    EXPECT_EQ(LL_SFUNCALL(symbol("kit-quadruple"), 1, ll_int2obj(5)), ll_int2obj(20));
    EXPECT_EQ(ll_dynamic_value(symbol("kit.*counter*")), ll_int2obj(2));
}

TEST(Elaboration, AModuleAnswersItsShrunkLiteralVector)
{
    LL_object v = llo_kitdouble_elaborate_kitdouble(0, 0);
    // Every literal of kitdouble serves only its elaboration: the symbols
    // stay (kit.*counter*, then the function's name, the error tag, the
    // module's name and level); the string is dropped.
    ASSERT_EQ(ll_vector_length(v), 5u);
    EXPECT_EQ(ll_row_ref(v, 0), symbol("kit.*counter*"));
    EXPECT_EQ(ll_row_ref(v, 1), symbol("kit-double"));
    EXPECT_EQ(ll_row_ref(v, 2), symbol("internal.*error-tag*"));
    EXPECT_EQ(ll_row_ref(v, 3), symbol("kitdouble"));
    EXPECT_EQ(ll_row_ref(v, 4), symbol("standard"));
}

TEST(Elaboration, AnElaborationFunctionChecksItsCount)
{
    vlk_test_define("internal.errorwna", vlk_test_recording_entry);
    EXPECT_EQ(llo_kitdouble_elaborate_kitdouble(0, 1), ll_int2obj(77));
    EXPECT_TRUE(vlk_test_last_call_was({symbol("kitdouble"), ll_int2obj(0), ll_int2obj(0), ll_int2obj(1)}));
}

TEST(Elaboration, ProbingAndLocating)
{
    VlkLibraryRecord r;
    ASSERT_TRUE(vlk_locate_library(llo_libkit_elaborate_libkit, &r));
    EXPECT_EQ(r.build_time, 1700000000UL);
    EXPECT_STREQ(reinterpret_cast<const char *>(r.begin[VLK_LOCATOR_NAME]), "libkit");
    EXPECT_EQ(r.begin[VLK_LOCATOR_ZERO], 0u);
    for (int w = VLK_LOCATOR_PRIVATE_BSS; w <= VLK_LOCATOR_EXPORTED_TEXT; w++) EXPECT_NE(r.end[w], 0u) << w;
    EXPECT_EQ(r.end[VLK_LOCATOR_EXPORTED_TEXT], LL_object(&aa_libkit_exported_text));
}

// An entry of an older protocol does not call back when probed.
extern "C" LL_object old_library(LL_object, long, LL_object *, LL_object *, unsigned long *) { return 0; }

TEST(Elaboration, AnOldLibraryIsNotLocated)
{
    VlkLibraryRecord r;
    r.build_time = 99;
    EXPECT_FALSE(vlk_locate_library(old_library, &r));
    EXPECT_EQ(r.build_time, 0UL);
    EXPECT_EQ(r.begin[VLK_LOCATOR_NAME], 0u);
}

// The module map's calls: how many, and how many named the module "twice"
// with its record.
struct ModuleVisits {
    long calls, twice;
    LL_object record;
} module_visits;
LL_object visit_module(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object name = va_arg(ap, LL_object), record = va_arg(ap, LL_object);
    va_end(ap);
    module_visits.calls++;
    if (argc == 2 && name == symbol("twice") && record == module_visits.record) module_visits.twice++;
    return 0;
}

TEST(Elaboration, TheModuleTable)
{
    ll_register_module_level(ll_make_string_copying_c("twice"), 1, 0);
    LL_object second = ll_register_module_level(symbol("twice"), 2, symbol("debug"));
    EXPECT_EQ(ll_module_loaded_p(symbol("twice")), second);
    EXPECT_EQ(ll_row_ref(second, 2), ll_int2obj(2));
    module_visits = {0, 0, second};
    ll_map_modules(lli_make_function(visit_module, 0, 0));
    EXPECT_EQ(module_visits.twice, 1) << module_visits.calls << " calls";
    ll_unregister_module(second);
    EXPECT_EQ(ll_module_loaded_p(symbol("twice")), 0u);
    EXPECT_EQ(ll_module_loaded_p(symbol("never-registered")), 0u);
}

TEST(Elaboration, AMissingFunctionIsReportedAndSkipped)
{
    testing::internal::CaptureStderr();
    elaborate_one_module("ghost", nullptr, 0);
    fflush(vlkstderr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "** Module elaboration function for `ghost' not present.\n");
}

// A line of the trace: the name padded to 19, then the times.
bool line_matches(const std::string &line, const char *head, const char *name, const char *date)
{
    char prefix[64];
    snprintf(prefix, sizeof prefix, ";;; %-12s%-19s", head, name);
    return line.rfind(prefix, 0) == 0 && line.size() > strlen(prefix) + 16 &&
           line.compare(line.size() - strlen(date), strlen(date), date) == 0;
}

std::string date_of(time_t t)
{
    char date[32];
    struct tm local;
    strftime(date, sizeof date, "%Y/%m/%d %H:%M:%S", localtime_r(&t, &local));
    return date;
}

TEST(Elaboration, TheTraceUnderItsBit)
{
    vlk_test_define("error", vlk_test_error_to_error_tag);
    EXPECT_EQ(traced(0, elaborate_libkit), "");
    std::string out = traced(VLK_TRACE_ELABORATION, [] { elaborate_libkit_unit(1700000000); });
    std::vector<std::string> lines;
    for (size_t at = 0, end; (end = out.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(out.substr(at, end - at));
    ASSERT_EQ(lines.size(), 10u) << out;
    EXPECT_EQ(lines[0], ";;;                                   CPU    heap                 last");
    EXPECT_EQ(lines[3], ";;;                                  ----  ------  -------------------");
    EXPECT_EQ(lines[4].rfind(";;; Previous elaborations          ", 0), 0u);
    // The library's line is ended by its first module's.
    EXPECT_EQ(lines[5], ";;; Elaborating libkit             ");
    EXPECT_TRUE(line_matches(lines[6], "Elaborating", "kitdouble", date_of(1600000000).c_str())) << lines[6];
    // The abandoned module's line is completed as well.
    EXPECT_TRUE(line_matches(lines[7], "Elaborating", "kitbroken", date_of(1600000001).c_str())) << lines[7];
    EXPECT_TRUE(line_matches(lines[8], "Elaborating", "kitquadruple", date_of(1600000002).c_str())) << lines[8];
    EXPECT_TRUE(line_matches(lines[9], "Elaborated", "libkit", date_of(1700000000).c_str())) << lines[9];
}

TEST(Elaboration, TheNestingTraceUnderTheRelocationBit)
{
    std::string out = traced(VLK_TRACE_RELOCATION, [] {
        vlk_library_elaboration_starting("liba");
        vlk_library_elaboration_ending("liba");
    });
    const char *below = vlk_elaboration_level(vlk_elaboration_depth() - 1)->name;
    EXPECT_EQ(out, std::string("suspening elaboration of ") + below + "\nending elaboration of liba\n" +
                       "resuming elaboration of " + below + "\n");
}

// The user collection, as the kernel calls it: this program's definition
// takes the place of the kernel's.
int user_collections;
extern "C" LL_object ll_gc(void)
{
    user_collections++;
    return ll_t();
}

TEST(Elaboration, ACollectionAfterEachModuleAndLibraryWhenAsked)
{
    vlk_test_define("error", vlk_test_error_to_error_tag);
    user_collections = 0;
    elaborate_libkit();
    EXPECT_EQ(user_collections, 0);
    vlk::config.gc_between_modules = true;
    elaborate_libkit_unit(0);
    vlk::config.gc_between_modules = false;
    EXPECT_EQ(user_collections, 3 + 1);
}

TEST(ElaborationDeathTest, TooManyNestedLibraries)
{
    EXPECT_EXIT(
        {
            for (int i = 0; i < VLK_LIBRARY_NESTING; i++) vlk_library_elaboration_starting("deep");
        },
        testing::ExitedWithCode(1), "^\\*\\* internal fatal error: too many nested library elaborations\\.\n$");
}

TEST(ElaborationDeathTest, EndingTheBottomLevel)
{
    EXPECT_EXIT(
        {
            while (vlk_elaboration_depth() > 1) vlk_library_elaboration_ending(nullptr);
            vlk_library_elaboration_ending(nullptr);
        },
        testing::ExitedWithCode(1), "^\\*\\* internal fatal error: library elaboration stack underflow\\.\n$");
}

TEST(ElaborationDeathTest, EndingAnotherLibrary)
{
    EXPECT_EXIT(
        {
            vlk_library_elaboration_starting("liba");
            vlk_library_elaboration_ending("libb");
        },
        testing::ExitedWithCode(1), "internal error: library elaboration stack mismatch");
}

TEST(ElaborationDeathTest, AnUnknownCountOutsideAProbe)
{
    EXPECT_EXIT(llo_libkit_elaborate_libkit(0, 7, nullptr, nullptr, nullptr), testing::ExitedWithCode(1),
                "^\\*\\* Velk library libkit expects Velk 3\\.3 calling protocol\\.\n"
                "   Please rebuild the executable .*\n\\*\\* internal error: can't restore image\n$");
}

}  // namespace

// A class whose slots a and b lie at positions 0 and 1, for the slot-position
// check: the position function answers the symbol's index in that order.
extern "C" LL_object slot_position_of(LL_object, long, ...);
LL_object slot_position_of(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    va_arg(ap, LL_object);
    LL_object slot = va_arg(ap, LL_object);
    va_end(ap);
    if (slot == vlk_string2symbol("a")) return ll_int2obj(0);
    return slot == vlk_string2symbol("b") ? ll_int2obj(1) : 0;
}

TEST(ElaborationDeathTest, SlotPositionsAreCheckedAgainstTheClass)
{
    LL_object position_of = vlk_test_keep(lli_make_function(slot_position_of, 0, 0));
    LL_object klass = vlk_test_keep(ll_make_string_copying_c("class"));
    const vlk::kit::SlotPosition right[] = {{"a", 0}, {"b", 1}};
    vlk::kit::check_slot_positions(klass, position_of, right, 2);
    const vlk::kit::SlotPosition wrong[] = {{"a", 0}, {"b", 2}};
    EXPECT_EXIT(vlk::kit::check_slot_positions(klass, position_of, wrong, 2), testing::ExitedWithCode(1),
                "slot b of \"class\" is not at position 2\n.*slot positions differ from the class");
}
