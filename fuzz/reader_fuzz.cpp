// Fuzz target: arbitrary bytes through the kernel reader, in buffers refilled
// in pieces whose size the first byte chooses. Every read ends in an object,
// a read error or the end of input; the rows read are given back afterwards so
// the heap stays bounded without a collector.
#include <cstddef>
#include <cstdint>

#include "reader_stream.h"
#include "vlkcrt.h"

namespace {

alignas(16) char heap_area[64L << 20];

// Gives back the rows of an object read, except interned and shared ones.
void give_back(LL_object x, int depth)
{
    if (!ll_rowp(x) || depth > 10000) return;
    switch (ll_row_clan_word(x)) {
    case LL_CW_SYMBOL:
    case LL_CW_KEYWORD:
    case LL_CW_FLOAT: return;  // interned, or possibly a shared infinity
    case LL_CW_CONS:
        while (ll_consp(x)) {
            LL_object next = ll_cdr(x);
            give_back(ll_car(x), depth + 1);
            ll_free_row(x);
            x = next;
        }
        give_back(x, depth + 1);
        return;
    case LL_CW_VECTOR:
        for (size_t i = 0; i < ll_vector_length(x); i++) give_back(ll_row_ref(x, i), depth + 1);
        break;
    case LL_CW_RATIO:
        ll_free_row(ll_ratio_numerator(x));
        ll_free_row(ll_ratio_denominator(x));
        break;
    }
    ll_free_row(x);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    ll_heap_location(heap_area, sizeof heap_area);
    vlk_init_kernel(nullptr);
    ll_set_free_row_mode(1);
    vlk_test_bind_reader_functions();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0) return 0;
    long chunk = 1 + data[0] % 16;
    LL_object eof = vlk_string2symbol("test.eof");
    LL_object stream = vlk_test_text_stream(reinterpret_cast<const char *>(data + 1), long(size - 1), chunk);
    for (long forms = 0; forms <= long(size); forms++) {
        LL_object x = vlk_read(stream, eof, 0, 0);
        if (x == eof) break;
        give_back(x, 0);
        if (forms == long(size)) __builtin_trap();  // every read consumes input
    }
    vlk_test_notes.clear();
    return 0;
}
