// When the allocator may collect: the switch, the allocation speed and the
// collection tests of the size classes and the loners.
#include "heap.h"

namespace {

constexpr long kDefaultSpeed = 500;
// Off until the kernel's basic objects exist.
bool enabled = false;
long speed = kDefaultSpeed;

}  // namespace

namespace vlk {

bool collections_enabled() { return enabled; }

// The bytes handed out by class i since it last caused a collection, against
// the rest of the heap: about 5 % at the default speed.
bool class_collection_due(int i)
{
    LL_object *rec = vlk_class_record(i);
    long double handed = (long double)(rec[VLK_CLASS_SWEPT] - rec[VLK_CLASS_AT_GC]) * cell_body_bytes(i);
    return handed * 10000 >= (long double)speed * ((long double)mm.total_heap_length - handed);
}

bool loner_collection_due()
{
    return (long double)mm.loner_bytes_since_gc * 10000 >= (long double)speed * mm.total_heap_length;
}

// The collector proper arrives with the marking code; until then allocation
// simply grows the heap.
void collect_for_allocation(int) {}

}  // namespace vlk

extern "C" {

void ll_gc_enable(int flag) { enabled = flag != 0; }
int ll_gc_enable_p(void) { return enabled; }
long lli_get_minimum_byte_allocation_speed(void) { return speed; }
void lli_set_minimum_byte_allocation_speed(long s) { speed = s; }
long lli_default_minimum_byte_allocation_speed(void) { return kDefaultSpeed; }

}  // extern "C"
