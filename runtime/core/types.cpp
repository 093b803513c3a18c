// Module vlktype: the type registry's operations: the clan of a type name and
// the type name of a clan, the clan and type of any object, new types, and
// the header clan of rows.
//
// The registry is three global variables that module vlkinttypse, elaborated
// later, makes and fills: internal.maxtype (how many clans the name vector
// holds), internal.typename (the vector of type symbols indexed by clan, ()
// for a free clan) and internal.type-table (a hash table from type symbol to
// fixnum clan). This module only fetches their static cells; until they are
// bound, its operations report the unbound global as compiled code does.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("internal.maxtype"), sym("internal.typename"), sym("internal.type-table"), sym("erroob"),
             sym("internal.max"), sym("<object>"), sym("object"), sym("errnoa"), sym("errsym"), sym("create-type"),
             sym("internal.create-new-type"), sym("internal.new-function-clan"), sym("rowp"), sym("setf"),
             sym("type-of"), sym("errrow"), sym("errtype"), sym("type"), sym("row"), sym("clan"))

// The registry's static cells, from a root: fetched at elaboration, filled
// by vlkinttypse.
enum { MAXTYPE, TYPENAME, TYPE_TABLE, REGISTRY_CELLS };
Word cells[REGISTRY_CELLS];

struct Registry {
    long max;    // internal.maxtype, raw
    Word names;  // internal.typename
    Word table;  // internal.type-table
};

// Reads the registry into *r; when a cell is still unbound, answers false
// with the unbound-global report in *report.
bool load(Registry *r, Word *report)
{
    for (Word cell : cells) {
        Word checked = vlk_check_static(cell);
        if (checked != cell) {
            *report = checked;
            return false;
        }
    }
    *r = {long(ll_obj2int(static_value(cells[MAXTYPE]))), static_value(cells[TYPENAME]),
          static_value(cells[TYPE_TABLE])};
    return true;
}

// The clan registered for a type name (a fixnum), or ().
Word clan_of_type(const Registry &r, Word type) { return vlk_get_hash_table_eq_1_fn(r.table, type); }

// The type name of clan c, () when it has none or lies outside the vector.
Word type_of_clan(const Registry &r, long c) { return c >= 0 && c < r.max ? ll_row_ref(r.names, size_t(c)) : 0; }

// The clan of a Velk object: the tag of a character (2) or a fixnum (3), 0
// for (), a row's header clan (the clan word's fixnum, so a clan set beyond
// the registry or below 0 comes back as it was set).
long clan_of(Word x)
{
    if (x & 2) return long(x & 3);
    if (x == 0) return 0;
    return long(ll_row_clan_word(x) >> 2);
}

Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

VLK_DEFUN(type_clan, "type-clan", Word type)
{
    Registry r;
    Word report;
    if (!load(&r, &report)) return report;
    return clan_of_type(r, type);
}

VLK_DEFUN(clan_type, "clan-type", Word clan)
{
    Registry r;
    Word report;
    if (!load(&r, &report)) return report;
    if (!ll_fixnump(clan) || ll_obj2int(clan) < 0 || ll_obj2int(clan) >= r.max)
        return raise(SELF, SYM("erroob"), clan, SYM("internal.max"), ll_int2obj(r.max));
    return type_of_clan(r, long(ll_obj2int(clan)));
}

VLK_DEFUN(object_clan, "object-clan", Word object)
{
    if (!ll_pred_objectp(object)) return not_a(SELF, SYM("<object>"), SYM("object"), object);
    return ll_int2obj(clan_of(object));
}

VLK_DEFUN(type_of, "type-of", Word object)
{
    if (!ll_pred_objectp(object)) return raise(SELF, SYM("errnoa"), object);
    Registry r;
    Word report;
    if (!load(&r, &report)) return report;
    return type_of_clan(r, clan_of(object));
}

VLK_DEFUN(create_type, "internal.create-type", Word type)
{
    if (ll_thing_clan(type) != LL_CW_SYMBOL) return raise(SYM("create-type"), SYM("errsym"), type);
    Registry r;
    Word report;
    if (!load(&r, &report)) return report;
    Word clan = clan_of_type(r, type);
    return clan ? clan : call(SYM("internal.create-new-type"), type);
}

// A new clan is also entered as a function clan; a known one is answered as is.
VLK_DEFUN(create_function_type, "internal.create-function-type", Word type)
{
    Registry r;
    Word report;
    if (!load(&r, &report)) return report;
    Word clan = clan_of_type(r, type);
    if (clan) return clan;
    clan = call(SYM("internal.create-new-type"), type);
    call(SYM("internal.new-function-clan"), clan);
    return clan;
}

// The reports name (setf type-of); errtype's second value is the word
// `type', so that its message reads "`name' is not a type".
VLK_DEFUN(set_type, "set-type", Word row, Word type)
{
    if (!ll_pred_arrayp(row) || !call(SYM("rowp"), row)) return raise(setter_caller(SYM("type-of")), SYM("errrow"), row);
    Registry r;
    Word report;
    if (!load(&r, &report)) return report;
    Word clan = clan_of_type(r, type);
    if (!ll_fixnump(clan)) return raise(setter_caller(SYM("type-of")), SYM("errtype"), type, SYM("type"));
    ll_set_row_header(row, ll_row_length(row), int32_t(clan));
    return clan;
}

VLK_DEFUN(row_clan, "row-clan", Word row)
{
    if (!ll_pred_arrayp(row)) return not_a(SELF, SYM("row"), SYM("row"), row);
    return ll_int2obj(clan_of(row));
}

// The clan is stored as it is: neither looked up nor bounded by the registry.
// A fixnum's word is its clan word, exact in the header's 32 bits.
VLK_DEFUN(set_row_clan, "set-row-clan", Word row, Word clan)
{
    if (!ll_pred_arrayp(row)) return not_a(SELF, SYM("row"), SYM("row"), row);
    if (!ll_fixnump(clan)) return not_int(SELF, SYM("clan"), clan);
    ll_set_row_header(row, ll_row_length(row), int32_t(clan));
    return clan;
}

void top_level()
{
    ll_check_in_roots(cells, REGISTRY_CELLS, VLK_SEG_PRIVATE_BSS);
    cells[MAXTYPE] = ll_static_addr(SYM("internal.maxtype"));
    cells[TYPENAME] = ll_static_addr(SYM("internal.typename"));
    cells[TYPE_TABLE] = ll_static_addr(SYM("internal.type-table"));
}

}  // namespace

VLK_MODULE(vlktype, "standard", top_level)
