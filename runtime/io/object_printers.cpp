// Module vlktlsprnte: the printed forms of the TELOS metaobjects and of the
// library's run-time objects, as methods of prin-object. Most forms are
// "#<", the type name, an identifying part and " #p" with the object's
// address, closed by ">". Each form is made as a new string, written with
// prin-string (so it obeys the stream's margin and character limit) and freed.
#include <cstring>

#include "io/io_kit.h"
#include "io/stream_layout.h"
#include "vlk/heap.h"
#include "vlk/symbols.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

// The symbols and format strings the printers use through SYM and STR. STR("") is a single shared
// literal word, so the printers compare against it by identity to mean "no piece", and
// write_pieces never frees it.
VLK_LITERALS(sym("type-of"), sym("class-of"), sym("class-slots"), sym("slot-name"), sym("slot-bound-p"),
             sym("slot-value"), sym("sprintf"), sym("catenate"), sym("prin-string"), sym("prin-object"),
             sym("name"), sym("unknown"), sym("interpreted"), sym("compiled"), sym("module"), sym("library"),
             sym("method-generic-function"), sym("generic-function-p"), sym("method-signature"), sym("class-name"),
             sym("accessor-method-slot"), sym("telos.low.slot-position"), sym("generic-function-methods"),
             sym("string"), sym("internal.message-name"), sym("file-stream-name"),
             sym("internal.stream-region-stream"), sym("internal.stream-region-start-line"),
             sym("internal.stream-region-start-position"), sym("internal.stream-region-end-line"),
             sym("internal.stream-region-end-position"), sym("module-state"), sym("module-code-size"),
             sym("module-name"), sym("<object>"),
             sym("<class>"), sym("<slot>"), sym("<direct-slot>"), sym("<effective-slot>"), sym("<method>"),
             sym("<generic-function>"), sym("<reader-generic-function>"), sym("<writer-generic-function>"),
             sym("<message>"), sym("internal.<stream-region>"), sym("<module>"), sym("<filename>"), sym("<time>"),
             sym("<file-stream>"), sym("<string-stream>"), sym("<big-int>"), sym("<ratio>"), sym("<collection>"),
             str("#<%s"), str(" %A"), str(" #p%08lp>"), str(" for slot"), str("#<message %A #p%08lp>"),
             str("#<message %A %A #p%08lp>"), str("#<region in %s [%d,%d]-[%d,%d] #p%08lp>"),
             str("#<%A %A %A #p%08lp>"), str("#f%A"), str("#<time %s #p%08lp>"),
             str("#<file-stream %s (%s%s) #p%08lp>"), str("closed "), str(""), str("#<string-stream #p%08lp>"),
             str("%s"))

struct State {
    // Set once by top_level and reused by every print. It is registered as a root there before it
    // receives its heap value.
    Word unknown;  // the list (unknown), the name of an object without one
} st;

// A symbol's name is not always followed by a zero byte: its length is bounded
// by its row.
size_t name_length(Word s) { return strnlen(ll_symbol_name_chars(s), ll_symbol_name_length(s)); }
// True only for a symbol whose bounded name length is exactly n and whose first n characters
// match. For example, "name" with n = 4 matches, while "names" fails on the length.
bool name_is(Word s, const char *text, size_t n)
{
    return is_symbol(s) && name_length(s) == n && std::memcmp(ll_symbol_name_chars(s), text, n) == 0;
}
// Matches any symbol spelled "name", whatever its package. name_printer also accepts the literal
// symbol itself by identity.
bool named_name(Word s) { return name_is(s, "name", 4); }

// Writes the catenated pieces on the stream and frees them.
Word write_pieces(Word stream, Word a, Word b, Word c, Word d = 0)
{
    // A d of 0 means there are only three pieces. The result is a new string.
    Word text = d ? call(SYM("catenate"), a, b, c, d) : call(SYM("catenate"), a, b, c);
    call(SYM("prin-string"), text, stream);
    // Frees every piece that is a string, plus the catenated text, but skips the shared empty
    // literal. A d of 0 is not a string and is skipped. Each piece must therefore be a string made
    // for this print.
    for (Word piece : {a, b, c, d, text})
        if (is_string(piece) && piece != STR("")) ll_free_row(piece);
    return 0;
}
// The text must be a string made for this print, because it is freed once written.
Word write_one(Word stream, Word text)
{
    call(SYM("prin-string"), text, stream);
    ll_free_row(text);
    return 0;
}

// ---------------------------------------------------------------------------
// The printing functions.

// "#<" and the type name: a package-less <name> loses its brackets.
VLK_DEFUN(header_printer, "telos.header-printer", Word object)
{
    Word type = call(SYM("type-of"), object);
    // n and from select the part of the type's name that is copied into the header.
    long n = long(name_length(type)), from = 0;
    // Only a symbol with no package loses its brackets. For example, <class> (n = 7) gives from =
    // 1 and n = 5, which copies "class". A packaged name such as internal.<stream-region> keeps
    // its brackets.
    if (!ll_symbol_package(type) && n >= 2 && ll_symbol_name_chars(type)[0] == '<' &&
        ll_symbol_name_chars(type)[n - 1] == '>') {
        from = 1;
        n -= 2;
    }
    // A temporary string to hold the copied part. sprintf builds a new header from it, and then it
    // is freed.
    Word name = lli_make_string(n, ' ');
    std::memcpy(ll_string_chars(name), ll_symbol_name_chars(type) + from, size_t(n));
    Word header = call(SYM("sprintf"), Word(0), STR("#<%s"), name);
    ll_free_row(name);
    return header;
}

// A space and the value of the object's name slot, or (unknown).
VLK_DEFUN(name_printer, "telos.name-printer", Word object)
{
    // Stays (unknown) when no slot is called name, or when that slot is unbound.
    Word value = st.unknown;
    // Walks the slots of the object's class. The first slot called name settles the result, and
    // the break means later slots are never looked at.
    for (Word l = call(SYM("class-slots"), call(SYM("class-of"), object)); is_cons(l); l = ll_cdr(l)) {
        Word name = call(SYM("slot-name"), ll_car(l));
        if (name != SYM("name") && !named_name(name)) continue;
        if (call(SYM("slot-bound-p"), object, name)) value = call(SYM("slot-value"), object, name);
        break;
    }
    // A new string: a space, then the value written with %A.
    return call(SYM("sprintf"), Word(0), STR(" %A"), value);
}

// A new string: " #p", the object's address with at least 8 digits, then the closing ">".
VLK_DEFUN(tail_printer, "telos.tail-printer", Word object) { return call(SYM("sprintf"), Word(0), STR(" #p%08lp>"), object); }

VLK_DEFUN(named_object_printer, "telos.named-object-printer", Word object, Word stream)
{
    // The three pieces are made in this order, and all three are freed after they are written.
    write_pieces(stream, header_printer::body(object), name_printer::body(object), tail_printer::body(object));
    return object;
}

VLK_DEFUN(default_printer, "telos.default-printer", Word object, Word stream)
{
    // The same form as a named object: header, name, tail.
    return named_object_printer::body(object, stream);
}

// Header, the name of the generic function when there is one, the class
// names of the signature, tail.
VLK_DEFUN(method_printer, "telos.method-printer", Word method, Word stream)
{
    Word header = header_printer::body(method);
    Word gf = call(SYM("method-generic-function"), method);
    // A name is given only when the method has a generic function that generic-function-p accepts.
    // Otherwise the empty literal marks that there is no name, and the three-piece form is chosen
    // below.
    Word name = gf && call(SYM("generic-function-p"), gf) ? name_printer::body(gf) : STR("");
    Word head = 0, tail = 0;
    // Builds a new list of the class names in signature order, appending at the tail by setting
    // the cdr word (row index 1) of the last cell. For example, a signature on <string> and
    // <object> gives (<string> <object>).
    for (Word l = call(SYM("method-signature"), method); is_cons(l); l = ll_cdr(l)) {
        Word cell = ll_make_cons(call(SYM("class-name"), ll_car(l)), 0);
        if (tail) ll_row_set(tail, 1, cell);
        else head = cell;
        tail = cell;
    }
    Word signature = call(SYM("sprintf"), Word(0), STR(" %A"), head);
    // The list is only needed to make the signature text, so it is freed straight after sprintf.
    ll_free_list(head);
    if (name == STR("")) write_pieces(stream, header, signature, tail_printer::body(method));
    else write_pieces(stream, header, name, signature, tail_printer::body(method));
    return method;
}

// Header, " for slot" and the name of the slot its first method reads or
// writes, tail.
VLK_DEFUN(accessor_printer, "telos.accessor-printer", Word gf, Word stream)
{
    Word header = header_printer::body(gf);
    Word methods = call(SYM("generic-function-methods"), gf);
    // Reads the slot of the first method and prints it through name_printer. When there are no
    // methods, the text is a space and (unknown), as name_printer would give.
    Word name = is_cons(methods) ? name_printer::body(call(SYM("accessor-method-slot"), ll_car(methods)))
                                 : call(SYM("sprintf"), Word(0), STR(" %A"), st.unknown);
    // Joins header, " for slot" and the name into one new string. The header and the name are
    // freed here, but the literal is not.
    Word text = call(SYM("catenate"), header, STR(" for slot"), name);
    ll_free_row(header);
    ll_free_row(name);
    // The empty literal fills the third piece and is not freed, while text and the tail are.
    write_pieces(stream, text, STR(""), tail_printer::body(gf));
    return gf;
}

// Header, name, the slot's position when it has one, tail.
VLK_DEFUN(slotd_printer, "telos.slotd-printer", Word slot_, Word stream)
{
    // A position of 0 (false) prints no position part at all.
    Word position = call(SYM("telos.low.slot-position"), slot_);
    Word where = position ? call(SYM("sprintf"), Word(0), STR(" %A"), position) : STR("");
    write_pieces(stream, header_printer::body(slot_), name_printer::body(slot_), where, tail_printer::body(slot_));
    return slot_;
}

// ---------------------------------------------------------------------------
// Methods of prin-object.

VLK_ENTRY(prin_named, "prin-object", Word next, Word zero, Word x, Word stream)
{
    // The prin-object methods ignore next and zero, and each one answers the object it printed.
    return named_object_printer::body(x, stream);
}
VLK_ENTRY(prin_anonymous, "prin-object", Word next, Word zero, Word x, Word stream)
{
    // Header and tail only. For example, a <slot> prints as "#<slot #p...>".
    write_pieces(stream, header_printer::body(x), STR(""), tail_printer::body(x));
    return x;
}
VLK_ENTRY(prin_effective_slot, "prin-object", Word next, Word zero, Word x, Word stream)
{
    return slotd_printer::body(x, stream);
}
VLK_ENTRY(prin_method, "prin-object", Word next, Word zero, Word x, Word stream)
{
    return method_printer::body(x, stream);
}
VLK_ENTRY(prin_accessor, "prin-object", Word next, Word zero, Word x, Word stream)
{
    return accessor_printer::body(x, stream);
}

// The name alone when the message's text is its name, else the name and the
// quoted text.
VLK_ENTRY(prin_message, "prin-object", Word next, Word zero, Word m, Word stream)
{
    Word name = call(SYM("internal.message-name"), m), text = call(SYM("string"), m);
    // The texts count as the same only when the text is a string whose characters exactly equal
    // the message's name. For example, a message whose name is hello with the text "hello" prints
    // the name once.
    bool same = is_string(text) && name_is(name, ll_string_chars(text), ll_string_length(text));
    write_one(stream, same ? call(SYM("sprintf"), Word(0), STR("#<message %A #p%08lp>"), name, m)
                           : call(SYM("sprintf"), Word(0), STR("#<message %A %A #p%08lp>"), name, text, m));
    return m;
}

VLK_ENTRY(prin_region, "prin-object", Word next, Word zero, Word r, Word stream)
{
    // The region's file is the string of the file-stream-name of the stream the region belongs to.
    Word file = call(SYM("string"), call(SYM("file-stream-name"), call(SYM("internal.stream-region-stream"), r)));
    write_one(stream, call(SYM("sprintf"), Word(0), STR("#<region in %s [%d,%d]-[%d,%d] #p%08lp>"), file,
                           call(SYM("internal.stream-region-start-line"), r),
                           call(SYM("internal.stream-region-start-position"), r),
                           call(SYM("internal.stream-region-end-line"), r),
                           call(SYM("internal.stream-region-end-position"), r), r));
    return r;
}

// An interpreted module, or a compiled one with code, is a module; anything
// else is a library.
VLK_ENTRY(prin_module, "prin-object", Word next, Word zero, Word m, Word stream)
{
    Word state = call(SYM("module-state"), m);
    Word kind = SYM("library");
    // Interpreted modules are always modules. Compiled ones count as modules only when their code
    // size is not 0. Any other state, including compiled with size 0, prints as library.
    if (state == SYM("interpreted") || (state == SYM("compiled") && call(SYM("module-code-size"), m) != ll_int2obj(0)))
        kind = SYM("module");
    write_one(stream, call(SYM("sprintf"), Word(0), STR("#<%A %A %A #p%08lp>"), state, kind, call(SYM("module-name"), m), m));
    return m;
}

VLK_ENTRY(prin_filename, "prin-object", Word next, Word zero, Word f, Word stream)
{
    // Only the external string is printed; the expanded and system caches are never read.
    write_one(stream, call(SYM("sprintf"), Word(0), STR("#f%A"), ll_row_ref(f, FILENAME_EXTERNAL)));
    return f;
}

VLK_ENTRY(prin_time, "prin-object", Word next, Word zero, Word t, Word stream)
{
    // The time object itself is passed to %s, and then again for the address.
    write_one(stream, call(SYM("sprintf"), Word(0), STR("#<time %s #p%08lp>"), t, t));
    return t;
}

VLK_ENTRY(prin_file_stream, "prin-object", Word next, Word zero, Word s, Word stream)
{
    // A stream counts as closed when neither its input nor its output descriptor slot is set;
    // "closed " then goes in front of the mode.
    bool closed = !slot(s, PS_INPUT_FD) && !slot(s, PS_OUTPUT_FD);
    write_one(stream, call(SYM("sprintf"), Word(0), STR("#<file-stream %s (%s%s) #p%08lp>"),
                           slot(s, FS_NAME), closed ? STR("closed ") : STR(""), slot(s, FS_MODE), s));
    return s;
}

VLK_ENTRY(prin_string_stream, "prin-object", Word next, Word zero, Word s, Word stream)
{
    write_one(stream, call(SYM("sprintf"), Word(0), STR("#<string-stream #p%08lp>"), s));
    return s;
}

// Big integers and ratios in decimal.
VLK_ENTRY(prin_decimal, "prin-object", Word next, Word zero, Word n, Word stream)
{
    // sprintf's %s gives the decimal text of the number.
    write_one(stream, call(SYM("sprintf"), Word(0), STR("%s"), n));
    return n;
}

// ---------------------------------------------------------------------------
// Elaboration.

void top_level()
{
    // Registers st's words as roots before st.unknown receives a heap value, so the list survives
    // collections.
    ll_check_in_roots(&st.unknown, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.unknown = ll_make_cons(SYM("unknown"), 0);
    // Maps class names to method code. Several classes share the same code: prin_named,
    // prin_anonymous, prin_accessor and prin_decimal each appear twice.
    const std::pair<const char *, LL_code> methods[] = {
        {"<class>", &entry<prin_named>},
        {"<slot>", &entry<prin_anonymous>},
        {"<direct-slot>", &entry<prin_named>},
        {"<effective-slot>", &entry<prin_effective_slot>},
        {"<method>", &entry<prin_method>},
        {"<generic-function>", &entry<prin_named>},
        {"<reader-generic-function>", &entry<prin_accessor>},
        {"<writer-generic-function>", &entry<prin_accessor>},
        {"<message>", &entry<prin_message>},
        {"internal.<stream-region>", &entry<prin_region>},
        {"<module>", &entry<prin_module>},
        {"<filename>", &entry<prin_filename>},
        {"<time>", &entry<prin_time>},
        {"<file-stream>", &entry<prin_file_stream>},
        {"<string-stream>", &entry<prin_string_stream>},
        {"<big-int>", &entry<prin_decimal>},
        {"<ratio>", &entry<prin_decimal>},
        {"<collection>", &entry<prin_anonymous>},
    };
    // Each method specialises prin-object on (class <object>) with 2 required arguments, which
    // becomes the argument word 2 × 257 = 514. Methods are left out while prin-object, or any
    // class they name, does not yet exist.
    for (const auto &m : methods)
        add_method_when_generic(SYM("prin-object"), 2, ll_make_cons(vlk_string2symbol(m.first), ll_make_cons(SYM("<object>"), 0)),
                                closure(m.second));
}

}  // namespace

VLK_MODULE(vlktlsprnte, "standard", top_level)
