// Static variable cells: one cons per global variable, its car the value (the
// undef marker while unbound), found from the name symbol in the static table,
// a boot eq table held in a root.
#include "vlk/tables.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/roots.h"
#include "vlk/state.h"

namespace {
LL_object static_table;
}

extern "C" {

void ll_init_static_table(void)
{
    ll_check_in_roots(&static_table, 1, VLK_SEG_PRIVATE_BSS);
    static_table = ll_make_boot_hash_table();
}

LL_object ll_static_addr(LL_object name)
{
    LL_object cell = ll_get_boot_hash(name, static_table, 0);
    if (cell) return cell;
    cell = ll_make_cons(ll_undef(), 0);
    return ll_put_boot_hash(name, static_table, cell);
}

LL_object vlk_gboundp(LL_object name) { return ll_get_boot_hash(name, static_table, 0); }

LL_object vlk_check_static(LL_object cell)
{
    if (ll_car(cell) != ll_undef()) return cell;
    return ll_user_error(0, vlkcrtbss[VLK_BSS_ERRUDG], ll_get_boot_hash_key(cell, static_table, 0));
}

}  // extern "C"
