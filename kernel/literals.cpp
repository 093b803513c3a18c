// The literal-text decoder: rebuilds a compiled module's constants from their
// printable text, and shrinks a literal vector after elaboration.
#include <cstring>

#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/literals.h"
#include "vlk/numbers.h"
#include "vlk/symbols.h"

namespace {

// The input is an array of chunks of this many bytes, read in sequence.
constexpr long kChunk = VLK_LITERAL_CHUNK_BYTES;

// The decoder's position: not re-entrant, one module is decoded at a time.
struct Position {
    // chunks lists the chunk pointers, next_chunk indexes the next one to load, chunk and offset
    // give the current byte, and end_seen is set by the "!" block.
    const char *const *chunks;
    long next_chunk;
    const unsigned char *chunk;
    long offset;
    bool end_seen;
} in;

// Velk functions the decoder calls by name.
LL_object make_filename_symbol;
LL_object type_clan_symbol;

unsigned next_byte()
{
    // Reaching the end of a chunk loads the next one, so a block can straddle chunks.
    if (in.offset == kChunk) {
        in.chunk = reinterpret_cast<const unsigned char *>(in.chunks[in.next_chunk++]);
        in.offset = 0;
    }
    return in.chunk[in.offset++];
}

unsigned number()
{
    unsigned b0 = next_byte();
    unsigned b1 = next_byte();
    // Two bytes, most significant first, minus the bias, kept to 16 bits: bytes 1 and 2 give 258
    // minus the bias, and a result below zero wraps around modulo 65536.
    return (b0 * 256 + b1 - VLK_LITERAL_NUMBER_BIAS) & 0xFFFF;
}

void read_bytes(unsigned char *to, long n)
{
    // The fast path copies a run that lies wholly in the current chunk; otherwise the bytes go one
    // by one through next_byte, which crosses chunk boundaries.
    if (in.offset + n <= kChunk) {
        memcpy(to, in.chunk + in.offset, size_t(n));
        in.offset += n;
        return;
    }
    for (long i = 0; i < n; i++) to[i] = (unsigned char)next_byte();
}

LL_object string_of(long n)
{
    LL_object s = lli_make_raw_string(n);
    read_bytes(ll_row_bytes(s), n);
    return s;
}

LL_object vector_block()
{
    long n = number();
    LL_object v = llv_make_vector(n * VLK_WORD_BYTES, 0);
    // Each element is itself a block, decoded recursively, so nested literals nest calls.
    for (long i = 0; i < n; i++) ll_row_set(v, size_t(i), fasl_block_in());
    return v;
}

LL_object cons_block()
{
    // A count of 2 means both car and cdr follow; otherwise only the car does and the cdr is 0.
    bool dotted = number() == 2;
    LL_object car = fasl_block_in();
    LL_object cdr = dotted ? fasl_block_in() : 0;
    return ll_make_cons(car, cdr);
}

LL_object float_block()
{
    char bytes[8];
    // The 8 bytes are stored in the reverse order of the double's bytes in memory.
    read_bytes(reinterpret_cast<unsigned char *>(bytes), 8);
    double x;
    ll_copy_string_to_float(bytes, &x);
    return ll_make_float_copying_c(x);
}

// The body of "4", "<" and "7": an optional package block and a name block.
void id_body(LL_object &package, LL_object &name)
{
    package = 0;
    if (number() == 2) package = fasl_block_in();
    name = fasl_block_in();
}

LL_object symbol_block()
{
    LL_object package, name;
    id_body(package, name);
    // An empty name decodes to 0 rather than to a symbol.
    if (ll_string_length(name) == 0) return 0;
    return vlk_symbol(package, name);
}

LL_object keyword_block()
{
    LL_object package, name;
    id_body(package, name);
    return vlk_keyword(package, name);
}

LL_object fixnum_block()
{
    uint32_t hi = number();
    // Hi 0x0001 and lo 0x0002 combine to 0x00010002 before ll_wrap30.
    uint32_t value = (hi << 16) | number();
    return ll_int2obj(ll_wrap30(int32_t(value)));
}

LL_object address_row(uint64_t address)
{
    LL_object a = lli_make_array(VLK_WORD_BYTES, LL_CW_ADDRESS);
    ll_row_set(a, 0, LL_object(address));
    return a;
}

// ":" carries a 32-bit address as two numbers, hi and lo; a wider address
// needs "9", four numbers, most significant first.
LL_object address_block(int numbers)
{
    uint64_t address = 0;
    // With ":", hi 0x1234 and lo 0x5678 give 0x12345678; with "9", each of the four numbers shifts
    // 16 more bits in.
    for (int i = 0; i < numbers; i++) address = (address << 16) | number();
    return address_row(address);
}

LL_object filename_block()
{
    // The leading number is read only to step past it.
    number();
    LL_object name = fasl_block_in();
    return LL_SFUNCALL(vlk_symbol_by_name(&make_filename_symbol, "make-filename"), 1, name);
}

// The row holds raw bytes (a string's clan) until its type gives its clan.
LL_object typed_row_block()
{
    long n = number();
    LL_object row = lli_make_array(n, LL_CW_STRING);
    read_bytes(ll_row_bytes(row), n);
    LL_object package, name;
    id_body(package, name);
    // An empty type name sends 0 to type-clan.
    LL_object type = ll_string_length(name) ? vlk_symbol(package, name) : 0;
    LL_object clan = LL_SFUNCALL(vlk_symbol_by_name(&type_clan_symbol, "type-clan"), 1, type);
    // The header is rewritten with length n and the clan word built from the fixnum type-clan
    // returns.
    ll_set_row_header(row, uint32_t(n), int32_t(LL_CLAN_WORD(ll_obj2int(clan))));
    return row;
}

}  // namespace

extern "C" {

LL_object fasl_block_in(void)
{
    switch (next_byte()) {
    case '!':
        // The end marker yields no value; end_seen tells ll_decode_literals to stop.
        in.end_seen = true;
        return 0;
    case '0': return vector_block();
    case '1': return cons_block();
    case '2': return float_block();
    case '3': return string_of(number());
    case '4': return symbol_block();
    case '6': return fixnum_block();
    case '7': return typed_row_block();
    case '8': {
        long n = number();
        // The second number is skipped; the string holds n bytes.
        number();
        return string_of(n);
    }
    case '9': return address_block(4);
    case ':': return address_block(2);
    case ';': return filename_block();
    case '<': return keyword_block();
    case '=':
        number();
        // The first number is skipped; the character is the low 8 bits of the second.
        return ll_char2obj(number() & 255);
    case '>': return 0;
    case '?': return vlk_symbol(0, fasl_block_in());
    case '@': {
        // Reading the package in its own statement fixes the order, since C++ leaves the order of
        // evaluating call arguments unspecified.
        LL_object package = fasl_block_in();
        return vlk_symbol(package, fasl_block_in());
    }
    default:
        ll_runtime_error("Unknown fasl type");
        return 0;
    }
}

LL_object ll_decode_literals(const char *const *chunks)
{
    in.chunks = chunks;
    // Every decode resets the shared position, so a second decode cannot start while one is
    // running.
    in.chunk = reinterpret_cast<const unsigned char *>(chunks[0]);
    in.next_chunk = 1;
    in.offset = 0;
    in.end_seen = false;
    LL_object value = 0;
    for (;;) {
        LL_object block = fasl_block_in();
        // The result is the last block before "!": blocks A, B, "!" give B, and a leading "!"
        // gives 0.
        if (in.end_seen) return value;
        value = block;
    }
}

// Entries from k on were needed only while elaborating, except symbols, which
// stay referenced so that the weak symbol table keeps them.
LL_object ll_shrink_literals(LL_object vector, LL_object k_fixnum)
{
    long k = ll_obj2int(k_fixnum);
    long n = long(ll_vector_length(vector));
    long symbols = 0;
    for (long i = k; i < n; i++) symbols += ll_object_clan(ll_row_ref(vector, size_t(i))) == LL_CW_SYMBOL;
    // With no non-symbol entries past k there is nothing to drop, and the same vector is returned.
    if (k + symbols >= n) return vector;
    LL_object kept = llv_make_vector((k + symbols) * VLK_WORD_BYTES, 0);
    // Words below k are copied as they stand, then the symbols from k on keep their order: k 2
    // with entries 2 to 4 a symbol, a string and a symbol gives 4 words. The old vector is freed,
    // so callers must use the one returned.
    memcpy(ll_row_words(kept), ll_row_words(vector), size_t(k) * VLK_WORD_BYTES);
    long j = k;
    for (long i = k; i < n; i++) {
        LL_object x = ll_row_ref(vector, size_t(i));
        if (ll_object_clan(x) == LL_CW_SYMBOL) ll_row_set(kept, size_t(j++), x);
    }
    ll_free_row(vector);
    return kept;
}

void ll_copy_float_to_string(const double *x, char *destination)
{
    const char *bytes = reinterpret_cast<const char *>(x);
    // The byte order is reversed; ll_copy_string_to_float reverses it back, so the two are
    // inverses.
    for (int i = 0; i < 8; i++) destination[i] = bytes[7 - i];
}

void ll_copy_string_to_float(const char *source, double *x)
{
    char *bytes = reinterpret_cast<char *>(x);
    for (int i = 0; i < 8; i++) bytes[i] = source[7 - i];
}

void vlk_init_fasl_read(void) {}

}  // extern "C"
