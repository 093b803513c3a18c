// A small printer for test output: every kind of object the reader builds.
#include "test_printer.h"

#include <cstdio>

namespace {

// Declared ahead because print_list and the vector case call back into it.
void print(std::string &out, LL_object x);

// A symbol with a package prints that package through print_id first, then a dot, so a symbol
// named x in package b that itself lies in package a prints as a.b.x.
void print_id(std::string &out, LL_object symbol)
{
    LL_object package = ll_symbol_package(symbol);
    if (package) {
        print_id(out, package);
        out += '.';
    }
    out.append(ll_symbol_name_chars(symbol), ll_symbol_name_length(symbol));
}

// Quote and backslash take a backslash, control bytes and 127 print as two hex digits (a newline,
// 10, gives \x0a), and bytes above 127 pass through unchanged.
void print_string(std::string &out, LL_object s)
{
    out += '"';
    for (size_t i = 0; i < ll_string_length(s); i++) {
        unsigned char c = ll_row_bytes(s)[i];
        char buf[8];
        if (c == '"' || c == '\\') {
            out += '\\';
            out += char(c);
        } else if (c < 32 || c == 127) {
            snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += char(c);
        }
    }
    out += '"';
}

// Walks the cdr chain, and a tail that is neither () nor a cons ends the list after " . ", so (1 2
// . 3) prints as it reads.
void print_list(std::string &out, LL_object x)
{
    out += '(';
    for (bool first = true; x; first = false) {
        if (!first) out += ' ';
        print(out, ll_car(x));
        x = ll_cdr(x);
        if (x && !ll_consp(x)) {
            out += " . ";
            print(out, x);
            break;
        }
    }
    out += ')';
}

void print_bigint(std::string &out, LL_object b)
{
    // Decimal digits, from BzToString in base 10.
    LL_object s = BzToString(b, 10);
    out.append(ll_string_chars(s), ll_string_length(s));
}

void print(std::string &out, LL_object x)
{
    char buf[128];
    // The zero word is the empty list.
    if (!x) {
        out += "()";
    } else if (ll_fixnump(x)) {
        out += std::to_string(ll_obj2int(x));
    } else if (ll_charp(x)) {
        unsigned c = ll_obj2char(x);
        // Only codes 33 to 126 print as the character itself, so a space prints as #\x20.
        if (c > 32 && c < 127) snprintf(buf, sizeof buf, "#\\%c", c);
        else snprintf(buf, sizeof buf, "#\\x%02x", c);
        out += buf;
    } else if (!ll_rowp(x)) {
        snprintf(buf, sizeof buf, "#<word %lx>", (unsigned long)x);
        out += buf;
    } else {
        switch (ll_row_clan_word(x)) {
        case LL_CW_CONS: print_list(out, x); break;
        case LL_CW_SYMBOL: print_id(out, x); break;
        // The keyword's symbol, then a trailing colon, as in message:.
        case LL_CW_KEYWORD: print_id(out, ll_keyword_symbol(x)); out += ':'; break;
        case LL_CW_STRING: print_string(out, x); break;
        case LL_CW_FLOAT: {
            double d = ll_float_value(x);
            ll_cvftoa(&d, buf);
            out += buf;
            break;
        }
        case LL_CW_BIG_INT: print_bigint(out, x); break;
        case LL_CW_RATIO:
            out += "#<ratio ";
            print_bigint(out, ll_ratio_numerator(x));
            out += '/';
            print_bigint(out, ll_ratio_denominator(x));
            out += '>';
            break;
        case LL_CW_VECTOR:
            out += "#(";
            for (size_t i = 0; i < ll_vector_length(x); i++) {
                if (i) out += ' ';
                print(out, ll_row_ref(x, i));
            }
            out += ')';
            break;
        case LL_CW_ADDRESS:
            snprintf(buf, sizeof buf, "#@%lx", (unsigned long)ll_row_ref(x, 0));
            out += buf;
            break;
        case LL_CW_STREAM_REGION:
            // Prints the first four words as fixnums in the form a:b-c:d, then the fifth word in
            // full.
            snprintf(buf, sizeof buf, "#<region %ld:%ld-%ld:%ld ", long(ll_obj2int(ll_row_ref(x, 0))),
                     long(ll_obj2int(ll_row_ref(x, 1))), long(ll_obj2int(ll_row_ref(x, 2))),
                     long(ll_obj2int(ll_row_ref(x, 3))));
            out += buf;
            print(out, ll_row_ref(x, 4));
            out += '>';
            break;
        default:
            // Clans without a case show a number derived from the clan word, not their contents.
            snprintf(buf, sizeof buf, "#<clan %d>", (ll_row_clan_word(x) - 3) / 4);
            out += buf;
        }
    }
}

}  // namespace

// Builds a fresh string on each call.
std::string vlk_test_print(LL_object x)
{
    std::string out;
    print(out, x);
    return out;
}
