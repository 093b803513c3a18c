// Module vlkmrowe: rows, the untyped views of heap objects by words (ptr rows),
// by characters (the last byte being a string's NUL) and by bytes; making,
// copying, finding and freeing rows; and the boot internal.find-message-error.
#include <cstring>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("row"), sym("<int>"), sym("vect"), sym("string"), sym("v"), sym("index"), sym("length"),
             sym("clan"), sym("internal.verification-failed"), sym("ptr-row-index"), sym("character-row-index"),
             sym("byte-row-index"), sym("errrow"), sym("errnia"), sym("internal.errnpl"),
             sym("internal.not-same-length"), sym("internal.row-not-found"), sym("internal.row-containing-ptr"),
             sym("copy-row"), sym("proper-list-p"), sym("ptr-address"), sym("setf"),
             sym("internal.ptr-row-ref"), sym("internal.character-row-ref"), sym("internal.byte-row-ref"),
             sym("<address>"), sym("address"), elab(sym("internal.rowp")), elab(sym("rowp")))

// Searches for the row containing an address look at most this many
// candidates by default, stepping back by the row alignment.
constexpr long kDefaultSearchLimit = 1000;

bool is_row(Word x) { return ll_pred_arrayp(x); }
long word_length(Word r) { return long(ll_row_length(r) >> VLK_WORD_SHIFT); }
long char_length(Word r) { return long(ll_row_length(r)) - 1; }
long byte_length(Word r) { return long(ll_row_length(r)); }

// The caller of a setter's errors: the list (setf reader).
Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// The checks of the accessors of one view: the row, then the index, then its
// bound; the report of the first that fails, or 0 when all pass.
struct View {
    long (*length)(Word);
    Word row_name;
    Word index_type;
};

Word check_access(Word caller, const View &view, Word row, Word index, bool *failed)
{
    *failed = true;
    if (!is_row(row)) return not_a(caller, SYM("row"), view.row_name, row);
    if (!ll_fixnump(index)) return not_int(caller, SYM("index"), index);
    long i = ll_obj2int(index);
    if (i < 0 || i >= view.length(row))
        return raise(caller, SYM("internal.verification-failed"), view.index_type, view.row_name, row,
                     SYM("index"), index);
    *failed = false;
    return 0;
}

View ptr_view() { return {word_length, SYM("vect"), SYM("ptr-row-index")}; }
View char_view() { return {char_length, SYM("string"), SYM("character-row-index")}; }
View byte_view() { return {byte_length, SYM("string"), SYM("byte-row-index")}; }

// The index predicates: errrow and errnia rather than verification errors.
Word index_p(Word caller, long (*length)(Word), Word row, Word index)
{
    if (!is_row(row)) return raise(caller, SYM("errrow"), row);
    if (!ll_fixnump(index)) return raise(caller, SYM("errnia"), index);
    long i = ll_obj2int(index);
    return i >= 0 && i < length(row) ? ll_t() : 0;
}

Word length_of(Word caller, long (*length)(Word), Word row)
{
    if (!is_row(row)) return not_a(caller, SYM("row"), SYM("v"), row);
    return ll_int2obj(length(row));
}

// Copies every body word that holds a body byte, and the clan word.
void copy_body(Word from, Word to)
{
    memcpy(ll_row_words(to), ll_row_words(from), ll_words_for_bytes(ll_row_length(from)) * VLK_WORD_BYTES);
    ll_set_row_header(to, ll_row_length(to), ll_row_clan_word(from));
}

VLK_DEFUN(rowp, "internal.rowp", Word x) { return is_row(x) ? ll_t() : 0; }

VLK_DEFUN(make_row, "internal.make-row", Word length, Word clan)
{
    if (!ll_fixnump(length)) return not_int(SELF, SYM("length"), length);
    // The clan argument is stored as the clan word itself, untested.
    return lli_make_array(ll_obj2int(length), Word(uint32_t(clan)));
}

VLK_DEFUN(make_ptr_row, "internal.make-ptr-row", Word length, Word clan)
{
    if (!ll_fixnump(length)) return not_int(SELF, SYM("length"), length);
    if (!ll_fixnump(clan)) return not_int(SELF, SYM("clan"), clan);
    return lli_make_array(ll_obj2int(length) * VLK_WORD_BYTES, Word(uint32_t(clan)));
}

VLK_DEFUN(ptr_row_ref, "internal.ptr-row-ref", Word row, Word index)
{
    bool failed;
    Word report = check_access(SELF, ptr_view(), row, index, &failed);
    return failed ? report : ll_row_ref(row, size_t(ll_obj2int(index)));
}

VLK_DEFUN(ptr_row_ref_set, "internal.ptr-row-ref-set", Word row, Word index, Word value)
{
    bool failed;
    Word report = check_access(setter_caller(SYM("internal.ptr-row-ref")), ptr_view(), row, index, &failed);
    if (failed) return report;
    ll_row_set(row, size_t(ll_obj2int(index)), value);
    return value;
}

VLK_DEFUN(ptr_row_ref_set_sane, "internal.ptr-row-ref-set-sane", Word row, Word index, Word value)
{
    ll_row_set(row, size_t(ll_obj2int(index)), value);
    return value;
}

VLK_DEFUN(ptr_row_length, "internal.ptr-row-length", Word row) { return length_of(SELF, word_length, row); }
VLK_DEFUN(ptr_row_index_p, "internal.ptr-row-index-p", Word row, Word index)
{
    return index_p(SELF, word_length, row, index);
}

VLK_DEFUN(character_row_ref, "internal.character-row-ref", Word row, Word index)
{
    bool failed;
    Word report = check_access(SELF, char_view(), row, index, &failed);
    return failed ? report : ll_char2obj(ll_row_bytes(row)[ll_obj2int(index)]);
}

// The setters store the low byte of the value's payload (word >> 2): a
// character's code or a fixnum's value, untested.
VLK_DEFUN(character_row_ref_set, "internal.character-row-ref-set", Word row, Word index, Word value)
{
    bool failed;
    Word report =
        check_access(setter_caller(SYM("internal.character-row-ref")), char_view(), row, index, &failed);
    if (failed) return report;
    lli_sset(row, ll_obj2int(index), long(value >> 2));
    return value;
}

VLK_DEFUN(character_row_ref_set_sane, "internal.character-row-ref-set-sane", Word row, Word index, Word value)
{
    lli_sset(row, ll_obj2int(index), long(value >> 2));
    return value;
}

VLK_DEFUN(character_row_length, "internal.character-row-length", Word row)
{
    return length_of(SELF, char_length, row);
}
VLK_DEFUN(character_row_index_p, "internal.character-row-index-p", Word row, Word index)
{
    return index_p(SELF, char_length, row, index);
}

VLK_DEFUN(byte_row_ref, "internal.byte-row-ref", Word row, Word index)
{
    bool failed;
    Word report = check_access(SELF, byte_view(), row, index, &failed);
    return failed ? report : ll_int2obj(ll_row_bytes(row)[ll_obj2int(index)]);
}

VLK_DEFUN(byte_row_ref_set, "internal.byte-row-ref-set", Word row, Word index, Word value)
{
    bool failed;
    Word report = check_access(setter_caller(SYM("internal.byte-row-ref")), byte_view(), row, index, &failed);
    if (failed) return report;
    lli_bset(row, ll_obj2int(index), long(value >> 2));
    return value;
}

VLK_DEFUN(byte_row_ref_set_sane, "internal.byte-row-ref-set-sane", Word row, Word index, Word value)
{
    lli_bset(row, ll_obj2int(index), long(value >> 2));
    return value;
}

VLK_DEFUN(byte_row_length, "internal.byte-row-length", Word row) { return length_of(SELF, byte_length, row); }
VLK_DEFUN(byte_row_index_p, "internal.byte-row-index-p", Word row, Word index)
{
    return index_p(SELF, byte_length, row, index);
}

// The copy is made with the string clan, then given the source's clan word.
VLK_DEFUN(copy_row, "internal.copy-row", Word row)
{
    if (!is_row(row)) return raise(SYM("copy-row"), SYM("errrow"), row);
    Word copy = lli_make_array(long(ll_row_length(row)), LL_CW_STRING);
    copy_body(row, copy);
    return copy;
}

VLK_DEFUN(copy_row_into, "internal.copy-row-into", Word row, Word target)
{
    if (!is_row(row)) return raise(SELF, SYM("errrow"), row);
    if (!is_row(target)) return raise(SELF, SYM("errrow"), target);
    if (ll_row_length(row) != ll_row_length(target)) return raise(SELF, SYM("internal.not-same-length"), row, target);
    copy_body(row, target);
    return target;
}

// Steps back from the address by the row alignment until an object starts;
// the limit counts down to exactly 0, so a limit of 0 or less, or one that is
// not a fixnum, does not bound the search. The raw word is read from an
// <address> only: any other value is reported rather than read as one.
VLK_DEFUN(row_containing_address, "internal.row-containing-address", Word address, Opt limit)
{
    if (!ll_pred_arrayp(address) || ll_row_clan_word(address) != LL_CW_ADDRESS)
        return not_a(SELF, SYM("<address>"), SYM("address"), address);
    uintptr_t p = ll_row_ref(address, 0);
    Word n = limit.or_else(ll_int2obj(kDefaultSearchLimit));
    long count = ll_fixnump(n) ? ll_obj2int(n) : 0;
    uintptr_t c = p & ~uintptr_t(VLK_QUANTUM - 1);
    bool exhausted = false;
    for (;;) {
        if (--count == 0) {
            exhausted = true;
            break;
        }
        if (ll_pred_objectp(c) || c < VLK_QUANTUM) break;
        c -= VLK_QUANTUM;
    }
    if (!exhausted && ll_pred_arrayp(c) && c + ll_row_length(c) > p) return c;
    return raise(SYM("internal.row-containing-ptr"), SYM("internal.row-not-found"),
                 call(SYM("ptr-address"), p));
}

// Both act only in free-row mode; the caller holds the only reference.
VLK_DEFUN(free_row, "free-row", Word row)
{
    if (!is_row(row)) return raise(SELF, SYM("errrow"), row);
    if (ll_free_row_mode()) ll_free_row(row);
    return 0;
}

VLK_DEFUN(free_list, "free-list", Word list)
{
    if (!call(SYM("proper-list-p"), list)) return raise(SELF, SYM("internal.errnpl"), list);
    if (ll_free_row_mode()) ll_free_list(list);
    return 0;
}

// Until the message modules replace it: the message's name as a new string.
VLK_DEFUN(boot_find_message_error, "internal.find-message-error", Word name) { return vlk_id_name(name); }

void top_level() { ll_set_symbol_function(SYM("rowp"), ll_symbol_function(SYM("internal.rowp"))); }

}  // namespace

VLK_MODULE(vlkmrowe, "standard", top_level)
