/* Registered roots: word ranges outside the heap that hold Velk values.
 * The collector marks from them and a saved image records exactly their values. */
#ifndef VLK_ROOTS_H
#define VLK_ROOTS_H

#include "object.h"

VLK_BEGIN_C

/* Segment type of a root: where its words lie, for relocation after a restore. */
enum {
    VLK_SEG_PRIVATE_DATA = 0,
    VLK_SEG_PUBLIC_DATA = 1,
    VLK_SEG_PRIVATE_BSS = 2,
    VLK_SEG_PUBLIC_BSS = 3,
    VLK_SEG_PRIVATE_CODE = 4,
    VLK_SEG_PUBLIC_CODE = 5,
    VLK_SEG_PRIVATE_STACK = 6,
    VLK_SEG_PUBLIC_STACK = 7
};

long ll_check_in_roots(LL_object *address, long n, long type);
long ll_check_in_roots_untouched(LL_object *address, long n, long type);
long ll_add_root(LL_object *address, long type);
long ll_add_roots(LL_object *address, long n, long type);
void ll_check_out_roots(long ticket);
long ll_next_check_in_result(void);
const char *vlk_segment_type_name(long type);

/* Walk the live root entries in ticket order. */
typedef void (*vlk_root_visitor)(LL_object *address, long n, long type, void *closure);
void vlk_map_roots(vlk_root_visitor visit, void *closure);

VLK_END_C

#endif
