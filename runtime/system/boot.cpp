// Module vlkboote: the boot printing and error functions, which print with the
// kernel's debugging printer on its standard output until the error module and
// the streams replace them.
//
// The debugging printer writes strings between double quotes, the fixed texts
// of the boot report included; every stream argument is ignored.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("<char>"), sym("char"), sym("count"), sym("_ll_an_error_occured"), sym("_ll_a_warning_occured"),
             str(""), str(" ** Boot error : "), str("#<an unknown function>"), str(" : "))

bool has_clan(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }

// One report line: " ** Boot error : ", the caller, " : ", the message, " : ",
// then the argument list and the end of line; answers the argument list.
Word boot_print_error(Word caller, Word message, Word arguments)
{
    llo_prin_object(STR(" ** Boot error : "));
    llo_prin_object(has_clan(caller, LL_CW_SYMBOL) ? caller : STR("#<an unknown function>"));
    llo_prin_object(STR(" : "));
    llo_prin_object(message);
    llo_prin_object(STR(" : "));
    return llo_print_object(arguments);
}

VLK_DEFUN(numberp, "numberp", Word x) { return ll_fixnump(x) || has_clan(x, LL_CW_FLOAT) ? x : 0; }

VLK_DEFUN(print, "print", Word x, Opt stream) { return llo_print_object(x); }

VLK_DEFUN(prin, "prin", Word x, Rest ignored) { return llo_prin_object(x); }

VLK_DEFUN(newline, "newline", Opt stream) { return llo_print_object(STR("")); }

VLK_DEFUN(flush, "flush", Opt stream) { return 0; }

// A string of count copies of the character (none when count is negative).
VLK_DEFUN(prin_char, "prin-char", Word c, Opt stream, Opt count)
{
    if (!ll_charp(c)) return not_a(SELF, SYM("<char>"), SYM("char"), c);
    Word n = count.or_else(ll_int2obj(1));
    if (!ll_fixnump(n)) return not_int(SELF, SYM("count"), n);
    long copies = ll_obj2int(n) > 0 ? long(ll_obj2int(n)) : 0;
    llo_prin_object(lli_make_string(copies, int(ll_obj2char(c))));
    return c;
}

// The format, then each argument, one per line.
VLK_DEFUN(efprintf, "efprintf", Word stream, Word format, Rest arguments)
{
    llo_print_object(format);
    for (Word a : arguments) llo_print_object(a);
    return 0;
}

VLK_DEFUN(stderr_stream, "stderr") { return 0; }

VLK_DEFUN(print_error, "internal.print-error", Word caller, Word message, Word arguments)
{
    return boot_print_error(caller, message, arguments);
}

// Before the error module there is no handler to go back to: the report ends
// the process.
VLK_DEFUN(error, "error", Word caller, Word message, Rest values)
{
    call(SYM("_ll_an_error_occured"));
    boot_print_error(caller, message, list_of(values));
    ll_out(-1);
}

VLK_DEFUN(warn, "warn", Word caller, Word message, Rest values)
{
    call(SYM("_ll_a_warning_occured"));
    return boot_print_error(caller, message, list_of(values));
}

void top_level() {}

}  // namespace

VLK_MODULE(vlkboote, "standard", top_level)
