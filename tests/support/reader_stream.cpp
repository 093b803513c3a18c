// Test streams for the reader and stand-ins for the Velk functions it calls.
#include "reader_stream.h"

#include <cstdarg>
#include <algorithm>
#include <cstring>

#include "test_calls.h"
#include "test_printer.h"
#include "velk_functions.h"

// Filled in by read_error_entry with the position and code of the last error the reader reported.
ReadErrorRecord vlk_test_last_read_error;
// Each test.note call appends its printed (note ...) list and a newline.
std::string vlk_test_notes;

namespace {

// Words of a test stream after the five the reader uses.
enum { kSource = 5, kOffset = 6, kChunk = 7, kStreamWords = 8 };

LL_object arg(va_list ap) { return va_arg(ap, LL_object); }

// Stands in for internal.fill-buffer. It copies the next chunk bytes of the source into a fresh
// buffer and resets the position to zero. For example, a 10-byte source with chunk 4 yields
// buffers of 4, 4 and 2 bytes, then t.
extern "C" LL_object fill_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object stream = arg(ap);
    va_end(ap);
    LL_object *w = ll_row_words(stream);
    long offset = ll_obj2int(w[kOffset]), chunk = ll_obj2int(w[kChunk]);
    long length = long(ll_string_length(w[kSource]));
    // t answers that the source is used up; 0 means the buffer was refilled.
    if (offset >= length) return ll_t();
    long n = std::min(chunk, length - offset);
    w[VLK_STREAM_BUFFER] = ll_make_substring_copying_c(ll_string_chars(w[kSource]) + offset, n);
    w[VLK_STREAM_COUNT] = ll_int2obj(n);
    w[VLK_STREAM_POSITION] = ll_int2obj(0);
    w[kOffset] = ll_int2obj(offset + n);
    return 0;
}

extern "C" LL_object read_error_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    // The first argument, the stream, is skipped; line, column and code follow in that order.
    arg(ap);
    vlk_test_last_read_error.line = ll_obj2int(arg(ap));
    vlk_test_last_read_error.column = ll_obj2int(arg(ap));
    vlk_test_last_read_error.code = ll_obj2int(arg(ap));
    va_end(ap);
    return vlk_test_read_error_marker();
}

// apply(function, list): spreads up to six arguments.
extern "C" LL_object apply_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object f = arg(ap), list = arg(ap);
    va_end(ap);
    // Only the functions bound here are called: an undefined one would signal.
    if (!ll_rowp(f) || ll_row_clan_word(f) != LL_CW_FUNCTION) return 0;
    // Slots past the list's end stay 0, and list items beyond six are dropped. All six slots are
    // always passed, and n tells the callee how many count.
    LL_object a[6] = {};
    long n = 0;
    for (; ll_consp(list) && n < 6; list = ll_cdr(list)) a[n++] = ll_car(list);
    auto code = reinterpret_cast<LL_object (*)(LL_object, long, ...)>(ll_row_ref(f, 0));
    return code(f, n, a[0], a[1], a[2], a[3], a[4], a[5]);
}

// A list (head args...) of the arguments received.
LL_object tagged_list(const char *head, long argc, va_list ap)
{
    LL_object items[6];
    // At most six arguments are taken. The list is consed from the last item backwards, so
    // arguments a b c give (head a b c) in the order received.
    long n = argc < 6 ? argc : 6;
    for (long i = 0; i < n; i++) items[i] = arg(ap);
    LL_object list = 0;
    for (long i = n; i-- > 0;) list = ll_make_cons(items[i], list);
    return ll_make_cons(vlk_string2symbol(head), list);
}

// An entry answering (head args...).
template <const char *Head> LL_object tagged_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object r = tagged_list(Head, argc, ap);
    va_end(ap);
    return r;
}
// The template parameter of tagged_entry needs a named object with static storage, so the heads
// are constexpr arrays rather than literals.
constexpr char kFilename[] = "test.filename";
constexpr char kInstance[] = "test.instance";

extern "C" LL_object note_entry(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object r = tagged_list("note", argc, ap);
    va_end(ap);
    vlk_test_notes += vlk_test_print(r) + "\n";
    return r;
}

void bind(const char *name, LL_object (*entry)(LL_object, long, ...))
{
    // Sets the symbol's function word to a fieldless function object around entry, replacing any
    // earlier binding.
    ll_row_words(vlk_test_keep(vlk_string2symbol(name)))[VLK_SYM_FUNCTION] = vlk_test_function(entry);
}

}  // namespace

LL_object vlk_test_read_error_marker() { return vlk_string2symbol("test.read-error"); }

LL_object vlk_test_text_stream(const char *text, long n, long chunk, LL_object package)
{
    // The first five words are the reader's and the last three hold source, offset and chunk. The
    // buffer starts empty with count 0, so all text reaches the reader through fill_entry.
    LL_object s = llv_make_vector(kStreamWords * VLK_WORD_BYTES, 0);
    LL_object *w = ll_row_words(s);
    w[VLK_STREAM_BUFFER] = ll_make_substring_copying_c("", 0);
    w[VLK_STREAM_COUNT] = ll_int2obj(0);
    w[VLK_STREAM_POSITION] = ll_int2obj(0);
    w[VLK_STREAM_PACKAGE] = package;
    w[kSource] = ll_make_substring_copying_c(text, n);
    w[kOffset] = ll_int2obj(0);
    w[kChunk] = ll_int2obj(chunk);
    return s;
}

void vlk_test_bind_reader_functions()
{
    // Every name the reader calls in these tests is bound here, so this must run before reading
    // with a stream from vlk_test_text_stream.
    bind("internal.fill-buffer", fill_entry);
    bind("internal.read-error", read_error_entry);
    bind("apply", apply_entry);
    bind("make-filename", tagged_entry<kFilename>);
    bind("internal.safe-make-instance", tagged_entry<kInstance>);
    bind("test.note", note_entry);
}
