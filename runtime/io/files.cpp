// Module vlkfile: POSIX files and directories, and the process environment.
// Every operation hands the kernel the system strings of its <filename>
// arguments; a failing kernel call leaves the system's error text pending,
// and the operation takes it at once and signals a <posix-file-error> naming
// itself and the file. Also: the access test, stat fields (beyond the fixnum
// range as big-ints), file kinds, copies and links, directory listing, the
// current directory, temporary names, the user's password entry, shell
// commands, processor time and sleeping.
#include <cstring>

#include "io/io_kit.h"
#include "vlk/files.h"
#include "vlk/numbers.h"
#include "vlk/signals.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(sym("internal.filename-string"), sym("internal.signal-posix-file-error"),
             sym("internal.find-message-error"), sym("internal.posix-error"), sym("internal.posix-error-2"),
             sym("signal"), sym("string"), sym("make-filename"), sym("getcwd"), sym("internal.full-user-name"),
             sym("char-index"), sym("substring"), sym("numberp"), sym("int"), sym("setf"), sym("in-directory"),
             sym("internal.errnfila"), sym("internal.not-an-access"), sym("errsym"), sym("errnsa"), sym("errnia"),
             sym("internal.err-command-status"), sym("comline"), sym("R_OK"), sym("W_OK"), sym("X_OK"),
             sym("F_OK"), sym("S_ISDIR"), sym("S_ISCHR"), sym("S_ISBLK"), sym("S_ISREG"), sym("S_ISFIFO"),
             sym("S_ISLNK"), sym("S_ISSOCK"), sym("<address>"), sym("handle"), str("Unknown error"),
             sym("internal.access"), sym("internal.mkdir2"), sym("internal.rmdir"), sym("internal.rename"),
             sym("internal.unlink"), sym("internal.file-ino"), sym("internal.file-dev"), sym("internal.file-nlink"),
             sym("internal.file-size"), sym("internal.file-atime"), sym("internal.file-mtime"),
             sym("internal.file-ctime"), sym("internal.file-type"), sym("internal.%opendir"),
             sym("internal.copy-file"), sym("internal.file-link-p"), sym("internal.readlink"), sym("internal.symlink"),
             sym("internal.getcwd"), sym("internal.chdir"), sym("internal.system"), sym("internal.sleep"),
             sym("internal.ptr2time"), sym("internal.make-posix-file-error"), sym("<string>"), sym("path"),
             sym("from"), sym("to"), sym("mode"),
             sym("append"), sym("buffer"), sym("length"), sym("command"), sym("seconds"), sym("erroob"),
             // The readers bound here: literals, so that their symbols stay.
             sym("posix-error-type"), sym("posix-error-code"), sym("posix-error-string"),
             sym("posix-file-error-filename"),
             elab(sym("telos.make-class")), elab(sym("<structure-class>")),
             elab(sym("<error>")), elab(sym("<posix-error>")), elab(sym("<posix-file-error>")),
             elab(sym("make-constructor")), elab(sym("telos.find-slot-reader")), elab(sym("false")),
             elab(sym("internal.put-setf-inverse")), elab(sym("internal.getcwd-set")), elab(kw("name")),
             elab(kw("keywords")), elab(kw("initfunction")), elab(kw("caller")), elab(kw("message")),
             elab(kw("message-arguments")))

constexpr Message kMessages[] = {
    {"internal.not-an-access", "`%A' is not an access mode", "`%A' n'est pas une mode d'acces"},
    {"internal.posix-error", "%s for file %s", "%s pour le fichier %s"},
    {"internal.posix-error-2", "%s", "%s"},
    {"internal.err-command-status", "non-null status %A", "diagnostic non-nul %A"},
};

// The module's state, from a root: the condition constructor, and the
// current-directory buffer with its length, which only grows.
struct State {
    Word make_condition;
    Word cwd_buffer;
    Word cwd_length;
} st;

constexpr long kFirstCwdBuffer = 256;

Word list1(Word a) { return ll_make_cons(a, 0); }
Word list2(Word a, Word b) { return ll_make_cons(a, list1(b)); }
Word fix(long n) { return ll_int2obj(n); }

// ---------------------------------------------------------------------------
// Failures.

// The texts of the file argument of a failure: a filename's system string, a
// list's elements each so.
Word file_text(Word x)
{
    if (filenamep(x)) return call(SYM("internal.filename-string"), x);
    return call(SYM("string"), x);
}

Word message_arguments(Word string, Word file, Word arguments)
{
    if (!file) return ll_make_cons(string, arguments);
    Word shown = file;
    if (ll_consp(file)) {
        Word head = ll_make_cons(0, 0), last = head;
        for (Word l = file; ll_consp(l); l = ll_cdr(l)) {
            Word cell = list1(file_text(ll_car(l)));
            ll_rplacd(last, cell);
            last = cell;
        }
        shown = ll_cdr(head);
    } else if (filenamep(file)) {
        shown = file_text(file);
    }
    return ll_make_cons(string, ll_make_cons(shown, arguments));
}

VLK_DEFUN(signal_posix_file_error, "internal.signal-posix-file-error", Word caller, Word string, Word file,
          Word arguments)
{
    Word message = call(SYM("internal.find-message-error"),
                        file ? SYM("internal.posix-error") : SYM("internal.posix-error-2"));
    Word margs = message_arguments(string, file, arguments);
    return call(SYM("signal"), funcall(st.make_condition, caller, message, margs, string, file));
}

VLK_DEFUN(posix_error, "internal.posix-error") { return vlk_system_error(); }

// The step after every kernel call: a pending error is signalled, naming the
// caller and the file. Answers whether the call succeeded.
bool checked(Word caller, Word file)
{
    Word text = vlk_system_error();
    if (!text) return true;
    call(SYM("internal.signal-posix-file-error"), caller, text, file, Word(0));
    return false;
}

// The system string of a checked filename argument, or () after reporting
// one that is not a filename.
Word path_of(Word caller, Word f)
{
    if (!filenamep(f)) {
        raise(caller, SYM("internal.errnfila"), f);
        return 0;
    }
    return call(SYM("internal.filename-string"), f);
}

// ---------------------------------------------------------------------------
// The kernel's file and process calls as Velk functions on system strings and
// fixnums. Each checks the types of its own arguments; a failing call leaves
// its error pending. The public operations check first and call through them.

// The characters of a string argument, or () after reporting another object.
const char *text_of(Word caller, Word name, Word x)
{
    if (is_string(x)) return ll_string_chars(x);
    not_a(caller, SYM("<string>"), name, x);
    return nullptr;
}

Word c_int(long n) { return vlk_longtoi_gen(n); }
Word c_truth(long n) { return n ? ll_t() : 0; }

Word on_path(Word caller, Word path, long (*op)(const char *))
{
    const char *p = text_of(caller, SYM("path"), path);
    return p ? c_int(op(p)) : 0;
}

Word on_paths(Word caller, Word from, Word to, int (*op)(const char *, const char *))
{
    const char *a = text_of(caller, SYM("from"), from);
    if (!a) return 0;
    const char *b = text_of(caller, SYM("to"), to);
    return b ? c_int(op(a, b)) : 0;
}

long mkdir2(const char *p) { return vlk_mkdir2(p); }
long rmdir2(const char *p) { return vlk_rmdir(p); }
long unlink2(const char *p) { return vlk_unlink(p); }
long chdir2(const char *p) { return vlk_chdir(p); }
long file_type2(const char *p) { return vlk_file_type(p); }

VLK_DEFUN(k_access, "internal.access", Word path, Word mode)
{
    const char *p = text_of(SELF, SYM("path"), path);
    if (!p) return 0;
    if (!ll_fixnump(mode)) return not_int(SELF, SYM("mode"), mode);
    return c_int(vlk_access(p, int(ll_obj2int(mode))));
}
VLK_DEFUN(k_mkdir2, "internal.mkdir2", Word path) { return on_path(SELF, path, mkdir2); }
VLK_DEFUN(k_rmdir, "internal.rmdir", Word path) { return on_path(SELF, path, rmdir2); }
VLK_DEFUN(k_unlink, "internal.unlink", Word path) { return on_path(SELF, path, unlink2); }
VLK_DEFUN(k_rename, "internal.rename", Word from, Word to) { return on_paths(SELF, from, to, vlk_rename); }
VLK_DEFUN(k_symlink, "internal.symlink", Word from, Word to) { return on_paths(SELF, from, to, vlk_symlink); }
// Stat fields and file times: integers, big-ints beyond the fixnum range
// (sizes of 512 MB and more, large inode numbers, times past 2^29 seconds).
VLK_DEFUN(k_file_ino, "internal.file-ino", Word path) { return on_path(SELF, path, vlk_file_ino); }
VLK_DEFUN(k_file_dev, "internal.file-dev", Word path) { return on_path(SELF, path, vlk_file_dev); }
VLK_DEFUN(k_file_nlink, "internal.file-nlink", Word path) { return on_path(SELF, path, vlk_file_nlink); }
VLK_DEFUN(k_file_size, "internal.file-size", Word path) { return on_path(SELF, path, vlk_file_size); }
VLK_DEFUN(k_file_atime, "internal.file-atime", Word path) { return on_path(SELF, path, vlk_file_atime); }
VLK_DEFUN(k_file_mtime, "internal.file-mtime", Word path) { return on_path(SELF, path, vlk_file_mtime); }
VLK_DEFUN(k_file_ctime, "internal.file-ctime", Word path) { return on_path(SELF, path, vlk_file_ctime); }
VLK_DEFUN(k_file_type, "internal.file-type", Word path) { return on_path(SELF, path, file_type2); }

VLK_DEFUN(k_file_link_p, "internal.file-link-p", Word path)
{
    const char *p = text_of(SELF, SYM("path"), path);
    return p ? c_truth(vlk_file_link_p(p)) : 0;
}

VLK_DEFUN(k_readlink, "internal.readlink", Word path)
{
    const char *p = text_of(SELF, SYM("path"), path);
    return p ? vlk_readlink(p) : 0;
}

VLK_DEFUN(k_copy_file, "internal.copy-file", Word from, Word to, Word append)
{
    const char *a = text_of(SELF, SYM("from"), from);
    if (!a) return 0;
    const char *b = text_of(SELF, SYM("to"), to);
    if (!b) return 0;
    if (!ll_fixnump(append)) return not_int(SELF, SYM("append"), append);
    return c_int(vlk_copy_file(a, b, ll_obj2int(append) != 0));
}

// Directory handles: the C library's directory stream boxed in an address
// row, emptied when the handle is closed, so that a closed handle reads as
// an ended listing and is never closed twice. () when the directory does not
// open.
VLK_DEFUN(k_opendir, "internal.%opendir", Word path)
{
    const char *p = text_of(SELF, SYM("path"), path);
    if (!p) return 0;
    void *dir = vlk_opendir(p);
    if (!dir) return 0;
    Word h = lli_make_array(VLK_WORD_BYTES, LL_CW_ADDRESS);
    ll_row_set(h, 0, reinterpret_cast<Word>(dir));
    return h;
}

// getcwd(3) into the buffer string: the directory's length, 0 when it does
// not fit, -1 after another failure. The length may not exceed the string's,
// which the call would write past.
VLK_DEFUN(k_getcwd, "internal.getcwd", Word buffer, Word length)
{
    if (!is_string(buffer)) return not_a(SELF, SYM("<string>"), SYM("buffer"), buffer);
    if (!ll_fixnump(length)) return not_int(SELF, SYM("length"), length);
    long n = long(ll_obj2int(length));
    if (n < 0 || size_t(n) > ll_string_length(buffer)) return raise(SELF, SYM("erroob"), length);
    return c_int(vlk_getcwd(ll_string_chars(buffer), n));
}

VLK_DEFUN(k_chdir, "internal.chdir", Word path) { return on_path(SELF, path, chdir2); }
VLK_DEFUN(k_system, "internal.system", Word command)
{
    const char *c = text_of(SELF, SYM("command"), command);
    return c ? c_int(vlk_system(c)) : 0;
}

// Sleeps for a positive count of seconds (a count below 1 returns at once,
// where sleep(3) would take it for some 136 years); answers the seconds left.
VLK_DEFUN(k_sleep, "internal.sleep", Word seconds)
{
    if (!ll_fixnump(seconds)) return not_int(SELF, SYM("seconds"), seconds);
    long n = long(ll_obj2int(seconds));
    return c_int(n > 0 ? long(vlk_sleep(unsigned(n))) : 0);
}

// ---------------------------------------------------------------------------
// Files and directories.

struct AccessMode {
    const char *name;
    int bit;
};
constexpr AccessMode kModes[] = {{"R_OK", 4}, {"W_OK", 2}, {"X_OK", 1}, {"F_OK", 0}};

// The bit of a mode symbol, -1 after reporting another object.
int mode_bit(Word caller, Word mode, Word reported)
{
    if (ll_row_candidate(mode) && ll_row_clan_word(mode) == LL_CW_SYMBOL)
        for (const AccessMode &m : kModes)
            if (mode == vlk_string2symbol(m.name)) return m.bit;
    raise(caller, reported, mode);
    return -1;
}

VLK_DEFUN(access_, "access", Word f, Opt mode_arg)
{
    Word path = path_of(SELF, f);
    if (!path) return 0;
    Word mode = mode_arg.or_else(SYM("F_OK"));
    int bits = 0;
    if (!mode || ll_consp(mode)) {
        if (!proper_list_p(mode)) return raise(SELF, SYM("internal.not-an-access"), mode);
        for (Word l = mode; l; l = ll_cdr(l)) {
            Word m = ll_car(l);
            if (!(ll_row_candidate(m) && ll_row_clan_word(m) == LL_CW_SYMBOL)) return raise(SELF, SYM("errsym"), m);
            int bit = mode_bit(SELF, m, SYM("internal.not-an-access"));
            if (bit < 0) return 0;
            bits |= bit;
        }
    } else {
        bits = mode_bit(SELF, mode, SYM("internal.not-an-access"));
        if (bits < 0) return 0;
    }
    Word granted = call(SYM("internal.access"), path, fix(bits));
    if (!checked(SELF, f)) return 0;
    return ll_fixnump(granted) && ll_obj2int(granted) > 0 ? f : 0;
}

VLK_DEFUN(access_symbols, "internal.access-symbols", Word mask)
{
    long m = ll_fixnump(mask) ? long(ll_obj2int(mask)) : 0;
    Word head = ll_make_cons(0, 0), last = head;
    for (const AccessMode &a : kModes)
        if (m & a.bit) {
            Word cell = list1(vlk_string2symbol(a.name));
            ll_rplacd(last, cell);
            last = cell;
        }
    return ll_cdr(head);
}

// A call on one file that answers the file when it succeeds.
Word on_file(Word caller, Word f, Word primitive)
{
    Word path = path_of(caller, f);
    if (!path) return 0;
    call(primitive, path);
    checked(caller, f);
    return f;
}

VLK_DEFUN(mkdir_, "mkdir", Word f) { return on_file(SELF, f, SYM("internal.mkdir2")); }
VLK_DEFUN(rmdir_, "rmdir", Word f) { return on_file(SELF, f, SYM("internal.rmdir")); }
VLK_DEFUN(unlink_, "unlink", Word f) { return on_file(SELF, f, SYM("internal.unlink")); }

// A call on two files that answers the second; its failures name both.
Word on_files(Word caller, Word from, Word to, Word primitive, Word extra = 0)
{
    Word a = path_of(caller, from);
    if (!a) return 0;
    Word b = path_of(caller, to);
    if (!b) return 0;
    if (extra)
        call(primitive, a, b, extra);
    else
        call(primitive, a, b);
    checked(caller, list2(from, to));
    return to;
}

VLK_DEFUN(rename_, "rename", Word from, Word to) { return on_files(SELF, from, to, SYM("internal.rename")); }
VLK_DEFUN(symlink_, "symlink", Word from, Word to) { return on_files(SELF, from, to, SYM("internal.symlink")); }

VLK_DEFUN(copy_file, "copy-file", Word from, Word to, Opt append_p)
{
    return on_files(SELF, from, to, SYM("internal.copy-file"), fix(append_p.or_else(0) ? 1 : 0));
}

// A stat field as an integer: a big-int beyond the fixnum range (sizes above
// 512 MB, large inode numbers), -1 after a failure a handler returned from.
Word stat_field(Word caller, Word f, Word primitive)
{
    Word path = path_of(caller, f);
    if (!path) return 0;
    Word value = call(primitive, path);
    checked(caller, f);
    return value;
}

VLK_DEFUN(file_ino, "file-ino", Word f) { return stat_field(SELF, f, SYM("internal.file-ino")); }
VLK_DEFUN(file_dev, "file-dev", Word f) { return stat_field(SELF, f, SYM("internal.file-dev")); }
VLK_DEFUN(file_nlink, "file-nlink", Word f) { return stat_field(SELF, f, SYM("internal.file-nlink")); }
VLK_DEFUN(file_size, "file-size", Word f) { return stat_field(SELF, f, SYM("internal.file-size")); }

Word file_time(Word caller, Word f, Word primitive)
{
    Word seconds = stat_field(caller, f, primitive);
    return call(SYM("internal.ptr2time"), seconds);
}

VLK_DEFUN(file_atime, "file-atime", Word f) { return file_time(SELF, f, SYM("internal.file-atime")); }
VLK_DEFUN(file_mtime, "file-mtime", Word f) { return file_time(SELF, f, SYM("internal.file-mtime")); }
VLK_DEFUN(file_ctime, "file-ctime", Word f) { return file_time(SELF, f, SYM("internal.file-ctime")); }

// The kind of file, by the kernel's code; () for another kind, and after a
// failure a handler returned from.
VLK_DEFUN(file_type, "file-type", Word f)
{
    Word path = path_of(SELF, f);
    if (!path) return 0;
    Word kind = call(SYM("internal.file-type"), path);
    checked(SELF, f);
    long code = ll_fixnump(kind) ? long(ll_obj2int(kind)) : -1;
    const Word kinds[] = {SYM("S_ISDIR"), SYM("S_ISCHR"), SYM("S_ISBLK"), SYM("S_ISREG"),
                          SYM("S_ISFIFO"), SYM("S_ISLNK"), SYM("S_ISSOCK")};
    return code >= 0 && code < long(sizeof kinds / sizeof *kinds) ? kinds[code] : 0;
}

VLK_DEFUN(file_link_p, "file-link-p", Word f)
{
    Word path = path_of(SELF, f);
    if (!path) return 0;
    Word link = call(SYM("internal.file-link-p"), path);
    return checked(SELF, f) && link ? f : 0;
}

VLK_DEFUN(readlink_, "readlink", Word f)
{
    Word path = path_of(SELF, f);
    if (!path) return 0;
    Word contents = call(SYM("internal.readlink"), path);
    checked(SELF, f);
    return call(SYM("make-filename"), contents);
}

bool handle_p(Word h) { return ll_row_candidate(h) && ll_row_clan_word(h) == LL_CW_ADDRESS; }

VLK_DEFUN(opendir_, "internal.opendir", Word f)
{
    Word path = path_of(SYM("in-directory"), f);
    if (!path) return 0;
    Word h = call(SYM("internal.%opendir"), path);
    return checked(SYM("in-directory"), f) ? h : 0;
}

VLK_DEFUN(readdir_, "internal.readdir", Word h)
{
    if (!handle_p(h)) return not_a(SELF, SYM("<address>"), SYM("handle"), h);
    void *dir = reinterpret_cast<void *>(ll_row_ref(h, 0));
    return dir ? vlk_readdir(dir) : 0;
}

VLK_DEFUN(closedir_, "internal.closedir", Word h)
{
    if (!handle_p(h)) return not_a(SELF, SYM("<address>"), SYM("handle"), h);
    void *dir = reinterpret_cast<void *>(ll_row_ref(h, 0));
    if (!dir) return 0;
    ll_row_set(h, 0, 0);
    vlk_closedir(dir);
    checked(SYM("in-directory"), 0);
    return 0;
}

// ---------------------------------------------------------------------------
// The process environment.

Word make_buffer(long length)
{
    st.cwd_length = fix(length);
    st.cwd_buffer = lli_make_string(length, ' ');
    return st.cwd_buffer;
}

VLK_DEFUN(getcwd_, "getcwd")
{
    Word length = call(SYM("internal.getcwd"), st.cwd_buffer, st.cwd_length);
    if (!checked(SELF, 0)) return 0;
    long n = ll_fixnump(length) ? long(ll_obj2int(length)) : -1;
    if (n < 0) return 0;
    if (n == 0) {
        make_buffer(2 * long(ll_obj2int(st.cwd_length)));
        return call(SYM("getcwd"));
    }
    return call(SYM("make-filename"), ll_make_substring_copying_c(ll_string_chars(st.cwd_buffer), n));
}

VLK_DEFUN(getcwd_set, "internal.getcwd-set", Word f)
{
    Word caller = list2(SYM("setf"), SYM("getcwd"));
    Word path = path_of(caller, f);
    if (!path) return 0;
    call(SYM("internal.chdir"), path);
    checked(caller, f);
    return f;
}

// A fresh name in this process's private temporary directory.
VLK_DEFUN(tmpnam_, "tmpnam")
{
    Word text = vlk_tmpnam();
    Word f = text ? call(SYM("make-filename"), text) : 0;
    checked(SELF, 0);
    return f;
}

VLK_DEFUN(ctermid_, "ctermid")
{
    Word text = vlk_ctermid();
    if (!checked(SELF, 0)) return 0;
    return call(SYM("make-filename"), text);
}

VLK_DEFUN(full_user_name, "internal.full-user-name")
{
    Word full = vlk_full_name();
    checked(SELF, 0);
    return full;
}

VLK_DEFUN(user_first_name, "internal.user-first-name")
{
    Word full = call(SYM("internal.full-user-name"));
    if (!full) return 0;
    Word space = call(SYM("char-index"), ll_char2obj(' '), full);
    return space ? call(SYM("substring"), full, fix(0), space) : full;
}

VLK_DEFUN(internal_home, "internal.home") { return vlk_home(); }

VLK_DEFUN(home, "home")
{
    Word dir = vlk_home();
    checked(SELF, 0);
    return call(SYM("make-filename"), dir);
}

VLK_DEFUN(system_, "system", Word command, Opt error_p)
{
    if (!is_string(command)) return raise(SYM("comline"), SYM("errnsa"), command);
    Word status = call(SYM("internal.system"), command);
    if (status == fix(0)) return 0;
    if (error_p.or_else(ll_t())) return raise(SELF, SYM("internal.err-command-status"), status);
    return status;
}

// User processor time in milliseconds; a big-int past the fixnum range.
VLK_DEFUN(runtime, "runtime") { return vlk_longtoi_gen(vlk_runtime()); }

VLK_DEFUN(sleep_, "sleep", Word seconds)
{
    if (!call(SYM("numberp"), seconds)) return raise(SELF, SYM("errnia"), seconds);
    Word n = ll_fixnump(seconds) ? seconds : call(SYM("int"), seconds);
    if (ll_fixnump(n) && ll_obj2int(n) > 0) call(SYM("internal.sleep"), n);
    return seconds;
}

// ---------------------------------------------------------------------------
// The condition classes.

VLK_ENTRY(constant, "constant", Self self) { return self.system_field(0); }

Word slot_spec(const char *name, const char *keyword, Word initfunction)
{
    Word spec = list2(KEY("keywords"), list1(vlk_keyword(0, ll_make_string_copying_c(keyword))));
    if (initfunction) spec = ll_make_cons(KEY("initfunction"), ll_make_cons(initfunction, spec));
    return ll_make_cons(KEY("name"), ll_make_cons(vlk_string2symbol(name), spec));
}

void bind_reader(Word class_name, const char *slot, const char *reader)
{
    Word name = vlk_string2symbol(reader);
    ll_set_symbol_function(name, call(SYM("telos.find-slot-reader"), class_name, vlk_string2symbol(slot), name));
}

void make_condition_classes()
{
    Word specs = list1(slot_spec("internal.type", "type", ll_symbol_function(SYM("false"))));
    specs = ll_make_cons(ll_car(specs), list2(slot_spec("internal.code", "code", closure(&entry<constant>, fix(-1))),
                                              slot_spec("internal.string", "string",
                                                        closure(&entry<constant>, STR("Unknown error")))));
    call(SYM("telos.make-class"), SYM("<structure-class>"), SYM("<posix-error>"), list1(SYM("<error>")), specs, 0);
    Word file_error = call(SYM("telos.make-class"), SYM("<structure-class>"), SYM("<posix-file-error>"),
                           list1(SYM("<posix-error>")), list1(slot_spec("internal.filename", "filename", 0)), 0);
    Word keywords = ll_make_cons(KEY("caller"), ll_make_cons(KEY("message"), ll_make_cons(KEY("message-arguments"),
                                 list2(vlk_keyword(0, ll_make_string_copying_c("string")),
                                       vlk_keyword(0, ll_make_string_copying_c("filename"))))));
    st.make_condition = call(SYM("make-constructor"), file_error, keywords, SYM("internal.make-posix-file-error"));
    bind_reader(SYM("<posix-error>"), "internal.type", "posix-error-type");
    bind_reader(SYM("<posix-error>"), "internal.code", "posix-error-code");
    bind_reader(SYM("<posix-error>"), "internal.string", "posix-error-string");
    bind_reader(SYM("<posix-file-error>"), "internal.filename", "posix-file-error-filename");
}

void top_level()
{
    ll_check_in_roots(&st.make_condition, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.make_condition = 0;
    make_buffer(kFirstCwdBuffer);
    add_messages(kMessages);
    make_condition_classes();
    if (fbound(SYM("internal.put-setf-inverse")))
        call(SYM("internal.put-setf-inverse"), SYM("getcwd"), SYM("internal.getcwd-set"));
}

}  // namespace

VLK_MODULE(vlkfile, "standard", top_level)
