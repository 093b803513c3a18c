// Module vlkinttypse: the type registry itself: its three globals, the
// operations that write it (a new clan for a type name, the clan of a name or
// an error) and fatal-error, then the type names of the kernel's clans.
//
// Every registration writes both sides: element c of internal.typename is the
// name s, and internal.type-table maps s to c. A clan is free exactly when its
// element is (); kernel clans left without a name (36, 48, 70, 71, 73) are
// free like any other. Clans are never given back: the registry only grows,
// doubling its vector when every clan below internal.maxtype is taken.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.maxtype"), sym("internal.typename"), sym("internal.type-table"), sym("errnta"),
             str("** fatal-error: "), str(" : "), sym("efprintf"), sym("stderr"),
             str(";;; INITTYPES: redefining clan %A from %A to %A.\n"), elab(sym("make-hash-table")),
             elab(sym("ptr-address")), elab(sym("internal.<loner-handle>")), elab(sym("internal.<chunk-handle>")),
             elab(sym("internal.<free-row>")), elab(sym("internal.<stream-region>")),
             elab(sym("internal.<htvector>")), elab(sym("<null>")), elab(sym("<undef>")), elab(sym("<symbol>")),
             elab(sym("<keyword>")), elab(sym("<filename>")), elab(sym("<int>")), elab(sym("<char>")),
             elab(sym("<string>")), elab(sym("<vector>")), elab(sym("internal.<codeptr-vector>")),
             elab(sym("<cons>")), elab(sym("<module>")), elab(sym("<function>")),
             elab(sym("internal.<small-function>")), elab(sym("<undefined-function>")),
             elab(sym("<pattern-table>")), elab(sym("<hash-table>")), elab(sym("<hash-set>")),
             elab(sym("<big-int>")), elab(sym("<ratio>")), elab(sym("<float>")), elab(sym("<address>")))

// Clans the registry holds at first.
constexpr long kInitialMaxtype = 512;

// The registry's static cells, from a root.
enum { MAXTYPE, TYPENAME, TYPE_TABLE, REGISTRY_CELLS };
Word cells[REGISTRY_CELLS];

long maxtype() { return long(ll_obj2int(static_value(cells[MAXTYPE]))); }
Word names() { return static_value(cells[TYPENAME]); }
Word table() { return static_value(cells[TYPE_TABLE]); }

// Writes both sides of a registration.
void enter(long c, Word type)
{
    vlk_put_hash_table_eq_1_fn(table(), type, ll_int2obj(c));
    ll_row_set(names(), size_t(c), type);
}

// Doubles the name vector, the old names in its low half; answers the first
// clan of the new half.
long grow()
{
    long old = maxtype();
    Word bigger = llv_make_vector(2 * old * VLK_WORD_BYTES, 0);
    Word current = names();
    for (long c = 0; c < old; c++) ll_row_set(bigger, size_t(c), ll_row_ref(current, size_t(c)));
    set_static_value(cells[TYPENAME], bigger);
    set_static_value(cells[MAXTYPE], ll_int2obj(2 * old));
    return old;
}

// The lowest free clan, the vector grown when there is none.
long free_clan()
{
    Word v = names();
    for (long c = 0, n = maxtype(); c < n; c++)
        if (!ll_row_ref(v, size_t(c))) return c;
    return grow();
}

// The registration of a kernel clan at elaboration: a clan named already is
// renamed, with a warning on the error stream.
void register_type(long c, Word type)
{
    Word old = ll_row_ref(names(), size_t(c));
    if (old)
        call(SYM("efprintf"), call(SYM("stderr")), STR(";;; INITTYPES: redefining clan %A from %A to %A.\n"),
             ll_int2obj(c), old, type);
    enter(c, type);
}

// The name is not looked up first: a name registered already gets a second
// clan, and the table then maps it to the new one.
VLK_DEFUN(create_new_type, "internal.create-new-type", Word type)
{
    long c = free_clan();
    enter(c, type);
    return ll_int2obj(c);
}

// errnta goes to error as the message symbol itself.
VLK_DEFUN(type_clan, "internal.type-clan", Word type)
{
    Word clan = vlk_get_hash_table_eq_1_fn(table(), type);
    return clan ? clan : raise_symbol(SELF, SYM("errnta"), type);
}

// Printed with the kernel's debugging printer (strings between double
// quotes), no line end, then the process ends with status 1.
VLK_DEFUN(fatal_error, "fatal-error", Word a, Word b, Word c)
{
    llo_prin_object(STR("** fatal-error: "));
    llo_prin_object(a);
    llo_prin_object(STR(" : "));
    llo_prin_object(b);
    llo_prin_object(STR(" : "));
    llo_prin_object(c);
    ll_out(1);
}

// A one-key table whose missing keys give (): make-hash-table's, or while
// the hash-table module is absent the kernel's table with the same tuning.
Word make_type_table()
{
    if (fbound(SYM("make-hash-table"))) return call(SYM("make-hash-table"));
    constexpr long kDensity = 33, kSecondWord = 3;
    return vlk_make_row_hash(ll_int2obj(1), 0, 1, kDensity, kSecondWord);
}

void top_level()
{
    ll_check_in_roots(cells, REGISTRY_CELLS, VLK_SEG_PRIVATE_BSS);
    cells[MAXTYPE] = ll_static_addr(SYM("internal.maxtype"));
    cells[TYPENAME] = ll_static_addr(SYM("internal.typename"));
    cells[TYPE_TABLE] = ll_static_addr(SYM("internal.type-table"));
    set_static_value(cells[MAXTYPE], ll_int2obj(kInitialMaxtype));
    set_static_value(cells[TYPENAME], llv_make_vector(kInitialMaxtype * VLK_WORD_BYTES, 0));
    set_static_value(cells[TYPE_TABLE], make_type_table());

    // The clans of characters and addresses are those of a sample of each.
    long char_clan = long(ll_object_clan(ll_char2obj('a')) >> 2);
    long address_clan = long(ll_object_clan(call(SYM("ptr-address"), 0)) >> 2);
    const struct {
        long clan;
        Word type;
    } initial[] = {
        {LL_CLAN_LONER_HANDLE, SYM("internal.<loner-handle>")},
        {LL_CLAN_CHUNK_HANDLE, SYM("internal.<chunk-handle>")},
        {LL_CLAN_FREE_ROW, SYM("internal.<free-row>")},
        {LL_CLAN_STREAM_REGION, SYM("internal.<stream-region>")},
        {LL_CLAN_HTVECTOR, SYM("internal.<htvector>")},
        {LL_CLAN_NULL, SYM("<null>")},
        {LL_CLAN_UNDEF, SYM("<undef>")},
        {LL_CLAN_SYMBOL, SYM("<symbol>")},
        {LL_CLAN_KEYWORD, SYM("<keyword>")},
        {LL_CLAN_FILENAME, SYM("<filename>")},
        {LL_CLAN_INT, SYM("<int>")},
        {char_clan, SYM("<char>")},
        {LL_CLAN_STRING, SYM("<string>")},
        {LL_CLAN_VECTOR, SYM("<vector>")},
        {LL_CLAN_CODEPTR_VECTOR, SYM("internal.<codeptr-vector>")},
        {LL_CLAN_CONS, SYM("<cons>")},
        {LL_CLAN_MODULE, SYM("<module>")},
        {LL_CLAN_FUNCTION, SYM("<function>")},
        {LL_CLAN_SMALL_FUNCTION, SYM("internal.<small-function>")},
        {LL_CLAN_UNDEFINED_FUNCTION, SYM("<undefined-function>")},
        {LL_CLAN_GENERAL_TABLE, SYM("<pattern-table>")},
        {LL_CLAN_HASH_TABLE, SYM("<hash-table>")},
        {LL_CLAN_HASH_SET, SYM("<hash-set>")},
        {LL_CLAN_BIG_INT, SYM("<big-int>")},
        {LL_CLAN_RATIO, SYM("<ratio>")},
        {LL_CLAN_FLOAT, SYM("<float>")},
        {address_clan, SYM("<address>")},
    };
    for (const auto &r : initial) register_type(r.clan, r.type);
}

}  // namespace

VLK_MODULE(vlkinttypse, "standard", top_level)
