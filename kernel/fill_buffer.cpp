// C fill buffers: growable NUL-terminated texts owned by the kernel's C code.
#include <cstdlib>
#include <cstring>

#include "vlk/kernel_io.h"
#include "vlk/streams.h"

namespace {

char *allocate(size_t size)
{
    char *p = static_cast<char *>(malloc(size));
    if (!p) vlk_abort("no memory left for a text buffer");
    return p;
}

// Each replacement block is half as large again as the last, plus one byte.
void grow(ll_fill_buffer *b)
{
    // The block holds limit - start + 1 bytes and end always points at a NUL: a 1024-byte block
    // grows to 1537, keeping the text and its NUL.
    size_t capacity = size_t(b->limit - b->start) + 1;
    size_t used = size_t(b->end - b->start);
    size_t bigger = capacity * 3 / 2 + 1;
    char *block = allocate(bigger);
    memcpy(block, b->start, used + 1);
    free(b->start);
    b->start = block;
    b->end = block + used;
    b->limit = block + bigger - 1;
}

}  // namespace

extern "C" {

// A size below 1 becomes 1, so the NUL always fits.
void ll_init_fill_buffer(ll_fill_buffer *b, long size)
{
    if (size < 1) size = 1;
    b->start = allocate(size_t(size));
    b->end = b->start;
    b->limit = b->start + size - 1;
    *b->end = 0;
}

void ll_reset_fill_buffer(ll_fill_buffer *b)
{
    b->end = b->start;
    *b->end = 0;
}

// The text moves when an append grows the block, so this pointer is good only until the next
// append.
char *ll_fill_buffer_string(ll_fill_buffer *b) { return b->start; }

// Grows the block until end + n falls below limit, leaving room for the n bytes and the NUL.
void ll_fill_buffer_append_n(ll_fill_buffer *b, const char *text, long n)
{
    while (b->end + n >= b->limit) grow(b);
    memcpy(b->end, text, size_t(n));
    b->end += n;
    *b->end = 0;
}

void ll_fill_buffer_append(ll_fill_buffer *b, const char *text) { ll_fill_buffer_append_n(b, text, long(strlen(text))); }

void ll_fill_buffer_append_vector(ll_fill_buffer *b, LL_object vector, const char *separator)
{
    // Each element is read as a C text pointer; the separator follows every element, the last one
    // too.
    for (size_t i = 0, n = ll_vector_length(vector); i < n; i++) {
        ll_fill_buffer_append(b, reinterpret_cast<const char *>(ll_row_ref(vector, i)));
        ll_fill_buffer_append(b, separator);
    }
}

void ll_free_fill_buffer(ll_fill_buffer *b)
{
    free(b->start);
    // The pointers are cleared, so the buffer needs ll_init_fill_buffer again before reuse.
    b->start = b->end = b->limit = nullptr;
}

}  // extern "C"
