// What the tests of a library's entry share: the module table as a list, the
// elaboration of a library under the elaboration trace, the trace's lines,
// and the library's loaded file with its build stamp.
#pragma once

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <cstdio>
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

}  // namespace library_checks
