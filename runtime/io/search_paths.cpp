// Module vlkpathe: finding files along search paths by file type. The
// program-unit path and its directory list, the table of file types (type key
// -> extension or extensions and search path), and which, which tries every
// extension of the type in each directory of its path in turn.
#include <climits>
#include <cstring>

#include "io/io_kit.h"
#include "vlk/dbm.h"
#include "vlk/files.h"
#include "vlk/load.h"

namespace {
using namespace vlk::kit;
using vlk::io::is_cons;
using vlk::io::is_string;
using vlk::io::is_symbol;

VLK_LITERALS(
    // Functions of other modules, called through their symbols.
    sym("make-hash-table"), sym("htref"), sym("internal.htref-set"), sym("make-filename"), sym("filenamep"),
    sym("internal.filename-string"), sym("internal.file-search-path-p"),
    sym("internal.file-search-path-getter-fn"),
    // Names in reports.
    sym("which"), sym("internal.path-which"), sym("internal.which-probe"), sym("setf"), sym("path"),
    sym("errtype"), sym("errnla"), sym("internal.errnfila"), sym("internal.bad-type"),
    sym("internal.verification-failed-1"), sym("<string>"), sym("<symbol>"), sym("<null>"),
    sym("internal.<file-search-path>"), sym("directory"), sym("name"),
    sym("internal.vlk_obj_extension"), sym("internal.vlk_library_obj_extension"),
    sym("internal.vlk_executable_extension"),
    // Made at elaboration.
    elab(sym("internal.the-prunit-path")), elab(sym("internal.cpp-extension")), elab(str(".cc")),
    elab(sym("internal.<prunit-path>")), elab(sym("make-instance")),
    elab(kw("getter-fn")), elab(kw("getter-string")), elab(kw("setter-fn")), elab(str("(path)")),
    elab(sym("internal.path-set")), elab(sym("internal.add-file-type-ext")), elab(sym("v")), elab(str(".v")),
    elab(sym("vt")), elab(str(".vt")), elab(sym("vd")), elab(str(".vd")), elab(sym("o")), elab(sym("so")),
    elab(sym("vx")), elab(sym("c")), elab(str(".c")), elab(sym("h")), elab(str(".h")), elab(str(".H")),
    elab(sym("cpp")), elab(str(".cpp")), elab(str(".C")), elab(sym("db")), elab(sym("pag")))

struct State {
    Word directories;     // the program-unit directory list
    Word file_types;      // type key -> (extension-or-extensions search-path)
    Word the_prunit_path; // the program-unit path
} st;

constexpr vlk::io::Message messages[] = {
    {"internal.bad-type", "`%A' is not a known file type", "`%A' n'est pas un type de fichier connu"},
};

Word list2(Word a, Word b) { return ll_make_cons(a, ll_make_cons(b, 0)); }
Word list3(Word a, Word b, Word c) { return ll_make_cons(a, list2(b, c)); }

// ---- the program-unit path

VLK_DEFUN(path, "path") { return st.directories; }

// Errors name the place (setf path); the list is stored only when every
// element is a file name.
VLK_DEFUN(path_set, "internal.path-set", Word directories)
{
    Word caller = list2(SYM("setf"), SYM("path"));
    if (directories && !is_cons(directories)) return raise(caller, SYM("errnla"), directories);
    Word x = directories;
    for (; is_cons(x); x = ll_cdr(x))
        if (!call(SYM("filenamep"), ll_car(x))) return raise(caller, SYM("internal.errnfila"), ll_car(x));
    if (x) return raise(caller, SYM("errnla"), directories);
    st.directories = directories;
    return directories;
}

// ---- file types

// The kernel's extensions, as new strings.
Word extension_string(Word caller, const char *text)
{
    Word s = text ? ll_make_string_copying_c(text) : 0;
    if (!is_string(s)) return not_a(caller, SYM("<string>"), SYM("name"), s);
    return s;
}
VLK_DEFUN(obj_extension, "internal.vlk_obj_extension") { return extension_string(SELF, vlk_obj_extension()); }
VLK_DEFUN(library_obj_extension, "internal.vlk_library_obj_extension")
{
    return extension_string(SELF, vlk_library_obj_extension());
}
VLK_DEFUN(executable_extension, "internal.vlk_executable_extension")
{
    return extension_string(SELF, vlk_executable_extension());
}

// The file-type table's answer for a key it does not hold.
VLK_ENTRY(unknown_type, "internal.file-types-default", Word table, Word key)
{
    return raise(SYM("which"), SYM("internal.bad-type"), key);
}

VLK_DEFUN(add_file_type_ext, "internal.add-file-type-ext", Word key, Word extensions, Word search_path)
{
    call(SYM("internal.htref-set"), st.file_types, key, list2(extensions, search_path));
    return key;
}

// The type's entry: (extension-or-extensions search-path).
Word file_type(Word key) { return call(SYM("htref"), st.file_types, key); }

VLK_DEFUN(file_type_ext, "internal.file-type-ext", Word key)
{
    Word extensions = ll_car(file_type(key));
    return is_cons(extensions) ? ll_car(extensions) : extensions;
}

// ---- probing and searching

// A path longer than the system takes names no file.
constexpr long kLongestPath = PATH_MAX - 1;

VLK_DEFUN(which_probe, "internal.which-probe", Word directory, Word file_name, Word extension)
{
    if (!is_string(directory)) return not_a(SELF, SYM("<string>"), SYM("directory"), directory);
    if (!is_string(file_name)) return not_a(SELF, SYM("<string>"), SYM("name"), file_name);
    const char *ext = is_string(extension) ? ll_string_chars(extension) : nullptr;
    long n = long(ll_string_length(directory)) + 1 + long(ll_string_length(file_name)) + (ext ? long(strlen(ext)) : 0);
    if (n > kLongestPath) return 0;
    // The kernel's probe puts "/" after the directory: "." for the current
    // directory, which an empty directory stands for.
    Word where = ll_string_length(directory) ? directory : ll_make_string_copying_c(".");
    return vlk_which_probe(where, file_name, ext) ? ll_t() : 0;
}

// directory "/" name extension, or name extension for an empty directory;
// an extension that is not a string (as the probe takes it) adds nothing.
Word joined(Word directory, Word name, Word extension)
{
    long nd = long(ll_string_length(directory)), nn = long(ll_string_length(name));
    long ne = is_string(extension) ? long(ll_string_length(extension)) : 0, slash = nd > 0;
    Word s = lli_make_raw_string(nd + slash + nn + ne);
    char *p = ll_string_chars(s);
    memcpy(p, ll_string_chars(directory), size_t(nd));
    if (slash) p[nd] = '/';
    memcpy(p + nd + slash, ll_string_chars(name), size_t(nn));
    if (ne) memcpy(p + nd + slash + nn, ll_string_chars(extension), size_t(ne));
    p[nd + slash + nn + ne] = 0;
    return s;
}

// The name and type checks of which and internal.path-which; the report, or
// 0 when they pass (*failed tells).
Word check_name_and_type(Word caller, Word name, Word type, bool *failed)
{
    *failed = true;
    if (!is_symbol(name) && !is_string(name))
        return raise(caller, SYM("errtype"), name, list2(SYM("<symbol>"), SYM("<string>")));
    if (type && !is_symbol(type) && !is_string(type))
        return raise(caller, SYM("errtype"), type, list3(SYM("<null>"), SYM("<symbol>"), SYM("<string>")));
    *failed = false;
    return 0;
}

// The extensions to try, as a list of strings.
Word extensions_of(Word type)
{
    if (!type) return ll_make_cons(ll_make_string_copying_c(""), 0);
    if (is_string(type)) return ll_make_cons(type, 0);
    Word extensions = ll_car(file_type(type));
    return is_cons(extensions) || !extensions ? extensions : ll_make_cons(extensions, 0);
}

VLK_DEFUN(path_which, "internal.path-which", Word search_path, Word file_name, Word type)
{
    if (!call(SYM("internal.file-search-path-p"), search_path))
        return raise(SELF, SYM("errtype"), search_path, ll_make_cons(SYM("internal.<file-search-path>"), 0));
    bool failed;
    Word report = check_name_and_type(SELF, file_name, type, &failed);
    if (failed) return report;
    Word extensions = extensions_of(type);
    Word name = is_symbol(file_name) ? vlk_id_name(file_name) : file_name;
    Word directories = funcall(call(SYM("internal.file-search-path-getter-fn"), search_path));
    for (Word d = directories; is_cons(d); d = ll_cdr(d)) {
        Word directory = call(SYM("internal.filename-string"), ll_car(d));
        for (Word e = extensions; is_cons(e); e = ll_cdr(e))
            if (call(SYM("internal.which-probe"), directory, name, ll_car(e)))
                return call(SYM("make-filename"), joined(directory, name, ll_car(e)));
    }
    return 0;
}

VLK_DEFUN(which, "which", Word file_name, Opt type_arg)
{
    Word type = type_arg.or_else(0);
    bool failed;
    Word report = check_name_and_type(SELF, file_name, type, &failed);
    if (failed) return report;
    Word search_path = is_symbol(type) ? ll_car(ll_cdr(file_type(type))) : st.the_prunit_path;
    return call(SYM("internal.path-which"), search_path, file_name, type);
}

// ---- elaboration

Word make_the_prunit_path()
{
    return call(SYM("make-instance"), SYM("internal.<prunit-path>"), KEY("getter-fn"), ll_symbol_function(SYM("path")),
                KEY("getter-string"), STR("(path)"), KEY("setter-fn"), ll_symbol_function(SYM("internal.path-set")));
}

void add_type(Word key, Word extensions) { call(SYM("internal.add-file-type-ext"), key, extensions, st.the_prunit_path); }

void top_level()
{
    ll_check_in_roots(&st.directories, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.directories = 0;
    st.the_prunit_path = make_the_prunit_path();
    set_static_value(ll_static_addr(SYM("internal.the-prunit-path")), st.the_prunit_path);
    set_static_value(ll_static_addr(SYM("internal.cpp-extension")), STR(".cc"));
    st.file_types = call(SYM("make-hash-table"), ll_int2obj(1), closure(&entry<unknown_type>));
    Word db = ll_make_string_copying_c(vlk_dbm_pag_extension());
    add_type(SYM("v"), STR(".v"));
    add_type(SYM("vt"), STR(".vt"));
    add_type(SYM("vd"), STR(".vd"));
    add_type(SYM("o"), call(SYM("internal.vlk_obj_extension")));
    add_type(SYM("so"), call(SYM("internal.vlk_library_obj_extension")));
    add_type(SYM("vx"), call(SYM("internal.vlk_executable_extension")));
    add_type(SYM("c"), STR(".c"));
    add_type(SYM("h"), list2(STR(".h"), STR(".H")));
    add_type(SYM("cpp"), call(VLK_NAMED("list"), STR(".cc"), STR(".cpp"), STR(".C"), STR(".c")));
    add_type(SYM("db"), db);
    add_type(SYM("pag"), db);
    vlk::io::add_messages(messages);
}

}  // namespace

VLK_MODULE(vlkpathe, "standard", top_level)
