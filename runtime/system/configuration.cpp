// Module vlkconfige: the process's configuration seen from Velk: the flags of
// the command line, the environment, the addresses of C globals, the version
// line and the names of the port and of the operating-system family; debug
// mode switched on at elaboration by the flag "debug"; initialize-velk, the
// standard initialisation a program runs once its libraries are elaborated or
// restored; and the module's three messages.
//
// The product registry, formatted output and the home directory belong to
// later modules: until they are elaborated, version and herald answer from
// the system's own product values kept here, herald writes its line on the
// kernel's standard output, and getenv of "HOME" asks the kernel for the
// password entry's home directory, as internal.home does.
#include <cstdio>
#include <cstring>

#include "system/keyword_args.h"
#include "vlk/module_kit.h"
#include "vlk/signals.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(
    // Types and argument names of the checks, and messages.
    sym("<string>"), sym("name"), sym("internal.<string>12"), sym("internal.<string>8"), sym("errnsa"),
    sym("errnyi"),
    // Functions of other modules, called through their symbols.
    sym("ptr-address"), sym("internal.home"), sym("internal.find-product"), sym("internal.product-version"),
    sym("internal.product-version-string"), sym("printf"), sym("sprintf"), sym("string"),
    // This module's own functions, called through their symbols.
    sym("version"), sym("port-name"),
    // Names and fixed texts.
    sym("korvel-velk"), str("PORTNAME"), str("HOME"), str(";;; Korvel Velk version %s [%s]\n"), str("%.1f"),
    // The system's own product values, until the product registry holds them.
    flt(3.32), str("3.32"),
    // initialize-velk: its keywords, the functions and variables it reaches.
    sym("initialize-velk"), sym("getenv"), kw("silentp"), kw("no-init-file-p"), kw("init-file"), kw("form-input-mode-p"),
    kw("welcome-message"), kw("handle-signals-p"), str("Welcome to Korvel Velk"), sym("herald"),
    sym("internal.initialize-std-streams"), sym("internal.path-set"), sym("internal.languages-set"),
    sym("find-message"), sym("internal.emacs-init"), sym("internal.workspaces-init"), sym("load-file"),
    sym("make-filename"), sym("merge-filenames"), sym("home"), sym("access"), sym("R_OK"),
    sym("internal.trap-error-handler"), sym("internal.*trap-error-tag*"), str("languages"), str("image-date"),
    str(";;; %s%s\n"), str(";;; %s\n"), str("VLK_DIR"), str("${VLK_DIR}/velk/src/velkrc"), str(".velkrc"),
    sym("internal.image-saved-on"), sym("internal.missing-environment-var"),
    // Elaboration only: the static variables, the debug flag and the messages.
    elab(sym("internal.line-mode-p")), elab(sym("internal.*current-handlers*")), elab(sym("internal.system-symbol")),
    elab(sym("internal.operating-system-family-symbol")), elab(str("debug")), elab(sym("debug")),
    elab(sym("internal.add-message")), elab(sym("internal.incorrect-flag-value")),
    elab(str("configuration flag %A has incorrect value: %A")),
    elab(str("valeur incorrecte pour le paramètre de configuration %A: %A")),
    elab(str("Image saved on ")), elab(str("Image sauvée le ")),
    elab(str("the environment variable %s must be defined")),
    elab(str("la variable d'environnement %s doit être définie")))

// The module's state, from a registered root: the port name (the kernel's
// system name, taken once at elaboration and kept with the heap image), the
// cells of the two static variables that hold the port and family symbols,
// and those of the variables initialize-velk sets and binds.
struct State {
    Word port_name, system_symbol_cell, family_symbol_cell, line_mode_cell, handlers_cell;
} st;

bool is_string(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_STRING; }
bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
bool is_float(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_FLOAT; }

// Whether a Velk string holds exactly the text of another (bytes and length).
bool same_text(Word a, Word b)
{
    size_t n = ll_string_length(a);
    return n == ll_string_length(b) && memcmp(ll_string_chars(a), ll_string_chars(b), n) == 0;
}

// A C library name is a C string: a Velk string with a NUL inside names
// nothing, rather than the shorter name before its NUL.
bool names_c_text(Word s) { return memchr(ll_string_chars(s), 0, ll_string_length(s)) == nullptr; }

Word copy_string(Word s) { return ll_make_substring_copying_c(ll_string_chars(s), long(ll_string_length(s))); }

// ---- configuration flags

// The kernel compares flag names as strings; () asks it for the top
// arguments. Another value names no flag and is reported (the kernel would
// read it as a string).
VLK_DEFUN(configuration_flag, "system.configuration-flag", Word flag)
{
    if (flag && !is_string(flag)) return not_a(SELF, SYM("<string>"), SYM("name"), flag);
    return ll_get_flag(flag);
}

// The kernel keeps the name it is given as the flag's key: it gets a copy,
// so that a later change to the caller's string does not rename the flag.
VLK_DEFUN(set_configuration_flag, "system.set-configuration-flag", Word flag, Word value)
{
    if (!is_string(flag)) return not_a(SELF, SYM("<string>"), SYM("internal.<string>12"), flag);
    ll_set_flag(copy_string(flag), value);
    return value;
}

// ---- the environment

// "PORTNAME" and "HOME" never reach the environment. The port name comes as
// a new string, so that the module's own stays as it was.
VLK_DEFUN(environment_variable, "getenv", Word variable)
{
    if (!is_string(variable)) return raise(SELF, SYM("errnsa"), variable);
    if (same_text(variable, STR("PORTNAME"))) return copy_string(st.port_name);
    if (same_text(variable, STR("HOME"))) {
        if (fbound(SYM("internal.home"))) return call(SYM("internal.home"));
        Word home = vlk_home();
        return home ? copy_string(home) : 0;
    }
    return names_c_text(variable) ? vlk_getenv(ll_string_chars(variable)) : 0;
}

// ---- C globals

VLK_DEFUN(can_interpret_extern_call_p, "internal.can-interpret-extern-call-p")
{
    return has_getglobal_p() ? ll_t() : 0;
}

// The raw address, 0 when no loaded object nor the executable defines it.
Word global_address(Word name) { return names_c_text(name) ? Word(getgloba(ll_string_chars(name))) : 0; }

VLK_DEFUN(find_csym_ptr, "internal.find-csym-ptr", Word global_name)
{
    if (!is_string(global_name)) return not_a(SELF, SYM("<string>"), SYM("internal.<string>8"), global_name);
    return global_address(global_name);
}

VLK_DEFUN(getglobal, "getglobal", Word global_name)
{
    if (!is_string(global_name)) return raise(SELF, SYM("errnsa"), global_name);
    if (!has_getglobal_p()) return raise(SELF, SYM("errnyi"), global_name);
    return call(SYM("ptr-address"), global_address(global_name));
}

// ---- version, herald and names

// The system's product in the registry, or () while the registry is not
// elaborated or does not hold it yet.
Word system_product()
{
    if (!fbound(SYM("internal.find-product"))) return 0;
    return call(SYM("internal.find-product"), SYM("korvel-velk"));
}

VLK_DEFUN(product_version, "version")
{
    Word product = system_product();
    return product ? call(SYM("internal.product-version"), product) : FLT(3.32);
}

// The text of a float or fixnum version with one decimal.
Word formatted_version(Word v)
{
    if (fbound(SYM("sprintf"))) return call(SYM("sprintf"), 0, STR("%.1f"), v);
    if (!is_float(v) && !ll_fixnump(v)) return call(SYM("string"), v);
    char text[LL_CVFTOA_BUFFER_BYTES + 32];
    snprintf(text, sizeof text, "%.1f", ll_fixnump(v) ? double(ll_obj2int(v)) : ll_float_value(v));
    return ll_make_string_copying_c(text);
}

// The product's version string when it has one, else the version formatted.
Word version_string()
{
    Word product = system_product();
    Word text = product ? call(SYM("internal.product-version-string"), product) : STR("3.32");
    return text ? text : formatted_version(call(SYM("version")));
}

// The version line as printf would write it with "%s": strings as they are,
// symbols by their names, other values by the debugging printer.
void write_text(Word x)
{
    if (is_string(x)) fwrite(ll_string_chars(x), 1, ll_string_length(x), vlkstdout);
    else if (is_symbol(x)) fwrite(ll_symbol_name_chars(x), 1, ll_symbol_name_length(x), vlkstdout);
    else ll_prin_object(vlkstdout, x);
}

VLK_DEFUN(herald, "herald")
{
    Word text = version_string();
    Word port = call(SYM("port-name"));
    if (fbound(SYM("printf"))) {
        call(SYM("printf"), STR(";;; Korvel Velk version %s [%s]\n"), text, port);
        return 0;
    }
    fputs(";;; Korvel Velk version ", vlkstdout);
    write_text(text);
    fputs(" [", vlkstdout);
    write_text(port);
    fputs("]\n", vlkstdout);
    fflush(vlkstdout);
    return 0;
}

VLK_DEFUN(system_name, "internal.system-name") { return copy_string(st.port_name); }

VLK_DEFUN(operating_system_family_name, "internal.operating-system-family-name")
{
    return ll_make_string_copying_c(ll_operating_system_family_name());
}

VLK_DEFUN(port_name, "port-name") { return static_value(st.system_symbol_cell); }

VLK_DEFUN(operating_system_family, "internal.operating-system-family")
{
    return static_value(st.family_symbol_cell);
}

// A symbol without package: the name may hold periods, which are no package
// separators here.
Word plain_symbol(Word name) { return vlk_symbol(0, name); }

// ---- initialize-velk

// Loads a file under the trap of errors: an error inside it is reported and
// abandons that file only.
void load_trapped(Word file)
{
    catch_throw(SYM("internal.*trap-error-tag*"), [file] {
        Word cell = ll_make_cons(ll_symbol_function(SYM("internal.trap-error-handler")), static_value(st.handlers_cell));
        ll_push_dynamic_binding(st.handlers_cell, cell);
        call(SYM("load-file"), file);
        ll_pop_dynamic_binding();
        ll_free_row(cell);
        return Word(0);
    });
}

// Loads the file when it can be read; any other file is skipped silently.
void load_if_readable(Word file)
{
    if (call(SYM("access"), file, SYM("R_OK"))) load_trapped(file);
}

// The system's init file (under VLK_DIR, which must be set), then the user's.
void load_standard_init_files()
{
    if (!call(SYM("getenv"), STR("VLK_DIR")))
        raise(SYM("initialize-velk"), SYM("internal.missing-environment-var"), STR("VLK_DIR"));
    load_if_readable(call(SYM("make-filename"), STR("${VLK_DIR}/velk/src/velkrc")));
    load_if_readable(call(SYM("merge-filenames"), call(SYM("home")), call(SYM("make-filename"), STR(".velkrc"))));
}

// The languages named by the flag "languages", first preferred first. Given
// without a value (t), the flag leaves the preference as it is.
void prefer_flagged_languages()
{
    Word names = ll_get_flag(STR("languages"));
    if (!names || names == ll_t()) return;
    if (is_string(names)) names = ll_make_cons(names, 0);
    Word symbols = 0, last = 0;
    for (Word l = names; ll_consp(l); l = ll_cdr(l)) {
        Word cell = ll_make_cons(plain_symbol(ll_car(l)), 0);
        if (last) ll_rplacd(last, cell);
        else symbols = cell;
        last = cell;
    }
    call(SYM("internal.languages-set"), symbols);
}

void call_if_bound(Word name)
{
    if (fbound(name)) call(name);
}

enum InitKey { SILENTP, NO_INIT_FILE_P, INIT_FILE, FORM_INPUT_MODE_P, WELCOME_MESSAGE, HANDLE_SIGNALS_P, KEYS };

VLK_DEFUN(initialize_velk, "initialize-velk", Rest keywords)
{
    const Word known[KEYS] = {KEY("silentp"),           KEY("no-init-file-p"),  KEY("init-file"),
                              KEY("form-input-mode-p"), KEY("welcome-message"), KEY("handle-signals-p")};
    Word v[KEYS], report;
    bool given[KEYS];
    if (!vlk::keywords::parse(SELF, keywords, 0, known, KEYS, v, given, &report)) return report;
    Word welcome = given[WELCOME_MESSAGE] ? v[WELCOME_MESSAGE] : STR("Welcome to Korvel Velk");
    call(SYM("internal.initialize-std-streams"));
    if (v[HANDLE_SIGNALS_P]) {
        ll_init_signal();
        ll_inton();
    }
    call(SYM("internal.path-set"), Word(0));
    set_static_value(st.line_mode_cell, v[FORM_INPUT_MODE_P] ? Word(0) : ll_t());
    prefer_flagged_languages();
    if (!v[SILENTP]) {
        call(SYM("herald"));
        if (Word date = ll_get_flag(STR("image-date")))
            call(SYM("printf"), STR(";;; %s%s\n"), call(SYM("find-message"), SYM("internal.image-saved-on")), date);
    }
    call_if_bound(SYM("internal.emacs-init"));
    call_if_bound(SYM("internal.workspaces-init"));
    if (fbound(SYM("load-file"))) {
        if (!v[NO_INIT_FILE_P]) load_standard_init_files();
        Word files = v[INIT_FILE];
        for (Word l = ll_consp(files) || !files ? files : ll_make_cons(files, 0); ll_consp(l); l = ll_cdr(l))
            load_if_readable(call(SYM("make-filename"), ll_car(l)));
    }
    if (v[SILENTP] || !welcome) return 0;
    return call(SYM("printf"), STR(";;; %s\n"), welcome);
}

// ---- elaboration

// Messages are registered once the message modules are elaborated.
void add_message(Word name, Word english, Word french)
{
    if (fbound(SYM("internal.add-message"))) call(SYM("internal.add-message"), name, english, french);
}

void top_level()
{
    ll_check_in_roots(&st.port_name, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    // Set by initialize-velk; () until then.
    st.line_mode_cell = ll_static_addr(SYM("internal.line-mode-p"));
    set_static_value(st.line_mode_cell, 0);
    st.handlers_cell = SYM("internal.*current-handlers*");
    // Debug mode belongs to the error module, which may be absent.
    if (ll_get_flag(STR("debug")) && fbound(SYM("debug"))) call(SYM("debug"), ll_t());
    st.port_name = ll_make_string_copying_c(ll_system_name());
    st.system_symbol_cell = ll_static_addr(SYM("internal.system-symbol"));
    set_static_value(st.system_symbol_cell, plain_symbol(st.port_name));
    st.family_symbol_cell = ll_static_addr(SYM("internal.operating-system-family-symbol"));
    set_static_value(st.family_symbol_cell, plain_symbol(ll_make_string_copying_c(ll_operating_system_family_name())));
    add_message(SYM("internal.incorrect-flag-value"), STR("configuration flag %A has incorrect value: %A"),
                STR("valeur incorrecte pour le paramètre de configuration %A: %A"));
    add_message(SYM("internal.image-saved-on"), STR("Image saved on "), STR("Image sauvée le "));
    add_message(SYM("internal.missing-environment-var"), STR("the environment variable %s must be defined"),
                STR("la variable d'environnement %s doit être définie"));
}

}  // namespace

VLK_MODULE(vlkconfige, "standard", top_level)
