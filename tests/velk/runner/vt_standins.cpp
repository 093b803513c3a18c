// Module vtstandins: least stand-ins for library functions that the modules
// under test call through their symbols while the modules that define them are
// not written yet: the hash tables and hash sets of one key that the setf
// registry and the macro table are kept in; file names, the pending system
// error and its posix file error, which the streams use. Each is installed only when no
// library defines its symbol, so the real definitions always win.
#include "vt_support.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "vlk/files.h"
#include "vlk/module_kit.h"
#include "vlk/select.h"
#include "vlk/signals.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("make-hash-table")), elab(sym("make-hash-set")), elab(sym("htref")),
             elab(sym("internal.htref-set")), elab(sym("htrem")), elab(sym("hsref")), elab(sym("hsset")),
             elab(sym("hsrem")), elab(sym("test.standin-ht-make")), elab(sym("test.standin-hs-make")),
             elab(sym("test.standin-ht-ref")), elab(sym("test.standin-ht-set")), elab(sym("test.standin-ht-rem")),
             elab(sym("test.standin-hs-ref")), elab(sym("test.standin-hs-set")), elab(sym("test.standin-hs-rem")),
             elab(sym("make-filename")), elab(sym("filenamep")), elab(sym("internal.filename-string")),
             elab(sym("internal.posix-error")), elab(sym("internal.signal-posix-file-error")),
             elab(sym("test.standin-make-filename")), elab(sym("test.standin-filenamep")),
             elab(sym("test.standin-filename-string")), elab(sym("test.standin-posix-error")),
             elab(sym("test.standin-signal-posix-file-error")), sym("internal.posix-error-2"), sym("error"))

// One-key tables only; absent keys give ().
VLK_DEFUN(ht_make, "test.standin-ht-make", Opt arity) { return vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3); }
VLK_DEFUN(hs_make, "test.standin-hs-make") { return vlk_make_row_hash(ll_int2obj(1), 0, 0, 33, 3); }
VLK_DEFUN(ht_ref, "test.standin-ht-ref", Word table, Word key) { return vlk_get_hash_table_eq_1_fn(table, key); }

VLK_DEFUN(ht_set, "test.standin-ht-set", Word table, Word key, Word value)
{
    vlk_put_hash_table_eq_1_fn(table, key, value);
    return value;
}

// The kernel answers raw words for presence: t or () here.
inline Word truth(Word raw) { return raw ? ll_t() : 0; }

VLK_DEFUN(ht_rem, "test.standin-ht-rem", Word table, Word key) { return truth(vlk_rem_hash_table_eq(table, key)); }

VLK_DEFUN(hs_ref, "test.standin-hs-ref", Word set, Word key) { return truth(vlk_get_hash_table_eq_1_fn(set, key)); }

VLK_DEFUN(hs_set, "test.standin-hs-set", Word set, Word key)
{
    vlk_put_hash_table_eq_1_fn(set, key, ll_t());
    return 0;
}

VLK_DEFUN(hs_rem, "test.standin-hs-rem", Word set, Word key) { return truth(vlk_rem_hash_table_eq(set, key)); }

// File names: the kernel's <filename> row, whose word 0 is the name.
VLK_DEFUN(make_filename, "test.standin-make-filename", Word text)
{
    return vlk_substring_filename(ll_string_chars(text), long(ll_string_length(text)));
}
VLK_DEFUN(filenamep, "test.standin-filenamep", Word x)
{
    return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_FILENAME ? x : 0;
}
VLK_DEFUN(filename_string, "test.standin-filename-string", Word f) { return ll_row_ref(f, 0); }
VLK_DEFUN(posix_error, "test.standin-posix-error") { return vlk_system_error(); }
// A posix file error as an error of the caller: (caller message text [file]).
VLK_DEFUN(signal_posix_file_error, "test.standin-signal-posix-file-error", Word caller, Word text, Word file,
          Word arguments)
{
    if (!file) return call(SYM("error"), caller, SYM("internal.posix-error-2"), text);
    return call(SYM("error"), caller, SYM("internal.posix-error"), text, file);
}

// The name of a new empty file of this process's own, for tests that write
// files while others run beside them.
VLK_DEFUN(temporary_file, "test.temporary-file")
{
    const char *dir = getenv("TMPDIR");
    char path[4096];
    snprintf(path, sizeof path, "%s/vlktestXXXXXX", dir && *dir ? dir : "/tmp");
    int fd = mkstemp(path);
    if (fd < 0) return 0;
    close(fd);
    return ll_make_string_copying_c(path);
}

// A pipe's two descriptors: (read . write).
VLK_DEFUN(pipe, "test.pipe") { return vlk_pipe(); }

void stand_in(Word symbol, Word standin)
{
    if (ll_row_clan_word(ll_symbol_function(symbol)) == LL_CW_UNDEFINED_FUNCTION)
        ll_set_symbol_function(symbol, ll_symbol_function(standin));
}

void top_level()
{
    stand_in(SYM("make-hash-table"), SYM("test.standin-ht-make"));
    stand_in(SYM("make-hash-set"), SYM("test.standin-hs-make"));
    stand_in(SYM("htref"), SYM("test.standin-ht-ref"));
    stand_in(SYM("internal.htref-set"), SYM("test.standin-ht-set"));
    stand_in(SYM("htrem"), SYM("test.standin-ht-rem"));
    stand_in(SYM("hsref"), SYM("test.standin-hs-ref"));
    stand_in(SYM("hsset"), SYM("test.standin-hs-set"));
    stand_in(SYM("hsrem"), SYM("test.standin-hs-rem"));
    stand_in(SYM("make-filename"), SYM("test.standin-make-filename"));
    stand_in(SYM("filenamep"), SYM("test.standin-filenamep"));
    stand_in(SYM("internal.filename-string"), SYM("test.standin-filename-string"));
    stand_in(SYM("internal.posix-error"), SYM("test.standin-posix-error"));
    stand_in(SYM("internal.signal-posix-file-error"), SYM("test.standin-signal-posix-file-error"));
}

}  // namespace

VLK_MODULE(vtstandins, "test", top_level)
