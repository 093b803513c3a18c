// Module vlkaddresse: address objects: raw machine words boxed in rows.
//
// An <address> is a row whose 8-byte body holds one raw word, so that a C
// address can live in Velk data. Every boxing makes a new row. The module
// does not hard-wire the address clan for its test: it reads the clan word of
// a sample address made at elaboration and keeps it in a root.
#include <cstring>

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("rowp"), sym("addressp"), sym("errnoa"), sym("<address>"), sym("address"), sym("memory"),
             sym("contents"))

// The clan word of addresses (a fixnum word), set at elaboration.
Word address_clan_word;

Word box(Word word)
{
    Word a = lli_make_array(VLK_WORD_BYTES, LL_CW_ADDRESS);
    ll_row_set(a, 0, word);
    return a;
}

Word unbox(Word address) { return ll_row_ref(address, 0); }

// Memory at a raw address, copied bytewise: it need not be aligned.
Word peek(Word p)
{
    Word w;
    memcpy(&w, reinterpret_cast<const void *>(p), sizeof w);
    return w;
}
void poke(Word p, Word w) { memcpy(reinterpret_cast<void *>(p), &w, sizeof w); }

// The accessors' test: a row that addressp (through its symbol) accepts.
bool is_address(Word x) { return ll_pred_arrayp(x) && call(SYM("addressp"), x); }

// A word that is not a Velk value is reported rather than answered ().
VLK_DEFUN(addressp, "addressp", Word object)
{
    if (!ll_pred_objectp(object)) return raise_symbol(SYM("addressp"), SYM("errnoa"), object);
    if (call(SYM("rowp"), object) && Word(ll_row_clan_word(object)) == address_clan_word) return object;
    return 0;
}

VLK_DEFUN(ptr_address, "ptr-address", Word word) { return box(word); }

VLK_DEFUN(address_ptr, "address-ptr", Word address)
{
    if (!is_address(address)) return not_a(SELF, SYM("<address>"), SYM("address"), address);
    return unbox(address);
}

// The caller guarantees that the address held is readable (writable for the
// poke); a fault is the kernel's machine error.
VLK_DEFUN(address_peek, "address-peek", Word memory)
{
    if (!is_address(memory)) return not_a(SELF, SYM("<address>"), SYM("memory"), memory);
    return box(peek(unbox(memory)));
}

VLK_DEFUN(address_poke, "internal.address-poke", Word memory, Word contents)
{
    if (!is_address(memory)) return not_a(SELF, SYM("<address>"), SYM("memory"), memory);
    if (!is_address(contents)) return not_a(SELF, SYM("<address>"), SYM("contents"), contents);
    poke(unbox(memory), unbox(contents));
    return memory;
}

void top_level()
{
    ll_check_in_roots(&address_clan_word, 1, VLK_SEG_PRIVATE_BSS);
    address_clan_word = Word(ll_row_clan_word(box(0)));
}

}  // namespace

VLK_MODULE(vlkaddresse, "standard", top_level)
