// What the tests of a library's entry share: the module table as a list, the
// elaboration of a library under the elaboration trace, the trace's lines,
// and the library's loaded file with its build stamp.
#pragma once

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "test_calls.h"

namespace library_checks {

// Calls through a (name . record) pair per registered module, into a list.
inline LL_object collected;
extern "C" inline LL_object library_checks_collect_module(LL_object, long, LL_object name, LL_object record)
{
    collected = ll_make_cons(ll_make_cons(name, record), collected);
    return 0;
}
// The module table as a list of (name . record) pairs.
inline LL_object module_table()
{
    static bool registered = false;
    if (!registered) {
        ll_check_in_roots(&collected, 1, VLK_SEG_PRIVATE_BSS);
        vlk_test_define("test.collect-module", reinterpret_cast<LL_code>(library_checks_collect_module));
        registered = true;
    }
    collected = 0;
    ll_map_modules(ll_symbol_function(vlk_test_symbol("test.collect-module")));
    return collected;
}
inline long length(LL_object list)
{
    long n = 0;
    for (; list; list = ll_cdr(list)) n++;
    return n;
}

// Elaborates the library as the start-up does, under the unit time stamp,
// and answers the elaboration trace it wrote (to a temporary file).
inline std::string traced_elaboration(const char *name, LL_library_locator entry, unsigned long stamp)
{
    std::string trace;
    FILE *saved = vlktraceout;
    unsigned mask = ll_get_current_debug();
    vlktraceout = tmpfile();
    ll_set_current_debug(mask | VLK_TRACE_ELABORATION);
    elaborate_one_module(name, reinterpret_cast<LL_elaboration_function>(reinterpret_cast<void (*)()>(entry)),
                         stamp);
    ll_set_current_debug(mask);
    rewind(vlktraceout);
    for (int c; (c = fgetc(vlktraceout)) != EOF;) trace += char(c);
    fclose(vlktraceout);
    vlktraceout = saved;
    return trace;
}

// One line of the trace naming a module or the library.
struct TraceLine {
    std::string head, name, tail;
};
inline std::vector<TraceLine> trace_lines(const std::string &trace)
{
    std::vector<TraceLine> lines;
    for (size_t at = 0, end; (end = trace.find('\n', at)) != std::string::npos; at = end + 1) {
        std::string line = trace.substr(at, end - at);
        for (const char *head : {";;; Elaborating ", ";;; Elaborated  "}) {
            if (line.rfind(head, 0) != 0) continue;
            std::string rest = line.substr(strlen(head));
            size_t blank = rest.find(' ');
            lines.push_back({head, rest.substr(0, blank), blank == std::string::npos ? "" : rest.substr(blank)});
        }
    }
    return lines;
}

// The modules named by the trace's lines, in their order, the library's own
// lines left out.
inline std::vector<std::string> traced_modules(const std::string &trace, const char *library)
{
    std::vector<std::string> names;
    for (const TraceLine &l : trace_lines(trace))
        if (l.name != library) names.push_back(l.name);
    return names;
}

// The unit time of the elaboration, as the start-up passes it.
constexpr unsigned long kOuterStamp = 1234567890;

// A library's elaboration, once per test process: its trace and the number
// of modules registered before it.
struct Elaborated {
    std::string trace;
    long modules_before;
};

// The loaded object of the library whose file is named base (an address of
// its entry taken here would be the test program's), and its build stamp:
// when it was linked.
inline std::string library_file(const char *base)
{
    struct Search {
        const char *base;
        std::string file;
    } search = {base, ""};
    dl_iterate_phdr(
        [](struct dl_phdr_info *info, size_t, void *data) {
            Search *s = static_cast<Search *>(data);
            const char *name = info->dlpi_name;
            const char *slash = strrchr(name, '/');
            if (strcmp(slash ? slash + 1 : name, s->base) != 0) return 0;
            s->file = name;
            return 1;
        },
        &search);
    return search.file;
}
inline unsigned long library_stamp(const char *base)
{
    struct stat st;
    return stat(library_file(base).c_str(), &st) == 0 ? (unsigned long)st.st_mtime : 0;
}

// Calls the library's entry in locate mode and checks what it does: both
// records name the library and hold samples of its own loaded file (base),
// the stamp is the file's time, and the module table, the function cells of
// the bound symbols and the elaboration depth stay as they were.
inline void expect_locate_only(LL_object (*entry)(LL_object, long, LL_object *, LL_object *, unsigned long *),
                               const char *name, const char *base, const char *const *bound, size_t n_bound)
{
    LL_object table = vlk_test_keep(module_table());
    std::vector<LL_object> functions;
    for (size_t i = 0; i < n_bound; i++) functions.push_back(ll_symbol_function(vlk_test_symbol(bound[i])));
    int depth = vlk_elaboration_depth();

    LL_object begin[VLK_LOCATOR_WORDS], end[VLK_LOCATOR_WORDS];
    std::fill(std::begin(begin), std::end(begin), LL_object(0xdead));
    std::fill(std::begin(end), std::end(end), LL_object(0xdead));
    unsigned long stamp = 7;
    EXPECT_EQ(entry(0, VLK_LIBELAB_CHECK, begin, end, &stamp), 0u);

    EXPECT_EQ(stamp, library_stamp(base));
    EXPECT_NE(stamp, 0u);
    std::string file = library_file(base);
    for (LL_object *record : {begin, end}) {
        EXPECT_EQ(record[VLK_LOCATOR_ZERO], 0u);
        EXPECT_STREQ(reinterpret_cast<const char *>(record[VLK_LOCATOR_NAME]), name);
        // Each segment's sample lies in the library's own object.
        for (int w = VLK_LOCATOR_PRIVATE_BSS; w <= VLK_LOCATOR_EXPORTED_TEXT; w++) {
            Dl_info info;
            ASSERT_TRUE(dladdr(reinterpret_cast<void *>(record[w]), &info)) << w;
            EXPECT_EQ(std::string(info.dli_fname), file) << w;
        }
    }
    EXPECT_EQ(length(module_table()), length(table));
    for (LL_object l = table; l; l = ll_cdr(l))
        EXPECT_EQ(ll_module_loaded_p(ll_car(ll_car(l))), ll_cdr(ll_car(l)));
    for (size_t i = 0; i < n_bound; i++)
        EXPECT_EQ(ll_symbol_function(vlk_test_symbol(bound[i])), functions[i]) << bound[i];
    EXPECT_EQ(vlk_elaboration_depth(), depth);
}

}  // namespace library_checks
