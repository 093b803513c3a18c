// File streams against C stdio on the same 10 MB file, in one run: writing
// character by character and line by line through the stream's output buffer
// (as the printer fills it, flushing through internal.flush-buffer when it is
// full), and reading character by character and line by line with the kernel
// reader, which refills through internal.fill-buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "../runtime/io/stream_layout.h"
#include "bench_kernel.h"
#include "vlk/reader.h"
#include "vlk/runtime.h"

namespace {

using namespace vlk::io;

LL_object sym(const char *name) { return vlk_string2symbol(name); }

constexpr long kFileBytes = 10L << 20;
constexpr long kLineBytes = 64;  // 63 characters and the line end

// The file's name, kept from a root, and its C text.
LL_object file_name;
// Filled once by mkstemp in start and reused by both the stream and the stdio benchmarks.
char path[4096];
// The byte past kLineBytes stays zero, so fputs can take line as a C string.
char line[kLineBytes + 1];

// The library is started on every call, but the rest runs once: the root, the structure classes,
// the standard streams and the temporary file are all set up before any stream is opened.
void start()
{
    static bool started = false;
    vlk_bench_start_library<64L << 20>();
    if (started) return;
    started = true;
    ll_check_in_roots(&file_name, 1, VLK_SEG_PRIVATE_BSS);
    LL_SFUNCALL(sym("telos.convert-structure-classes"), 0);
    LL_SFUNCALL(sym("internal.initialize-std-streams"), 0);
    const char *dir = getenv("TMPDIR");
    // Uses TMPDIR when it is set and non-empty, else /tmp. mkstemp replaces the six X's with a
    // unique suffix and creates the file; if it cannot, the run aborts.
    snprintf(path, sizeof path, "%s/vlkstreamsXXXXXX", dir && *dir ? dir : "/tmp");
    int fd = mkstemp(path);
    if (fd < 0) abort();
    close(fd);
    // Removed at exit, so one file serves every benchmark of the run and none is left behind.
    atexit([] { unlink(path); });
    file_name = LL_SFUNCALL(sym("make-filename"), 1, ll_make_string_copying_c(path));
    // Letters cycle from a to z: index 26 is a again, and index 62 is k, since 62 % 26 = 10.
    for (long i = 0; i < kLineBytes - 1; i++) line[i] = char('a' + i % 26);
    line[kLineBytes - 1] = '\n';
}

LL_object open_stream(const char *mode) { return LL_SFUNCALL(sym("fopen"), 2, file_name, sym(mode)); }
void close_stream(LL_object stream) { LL_SFUNCALL(sym("fclose"), 1, stream); }

// What the printer does with n characters: into the output buffer, flushed
// whenever it is full.
void put(LL_object stream, LL_object flush, const char *text, long n)
{
    while (n > 0) {
        // Copies as much as fits between the buffer position and its size. With no room it calls
        // the flush function and loops, re-reading the position and size rather than assuming what
        // the flush left. With 10 characters free and n = 64, it copies 10, flushes, then copies
        // the remaining 54.
        long position = ll_obj2int(slot(stream, S_OUTPUT_BUFFER_POSITION));
        long room = ll_obj2int(slot(stream, S_OUTPUT_BUFFER_SIZE)) - position;
        if (room == 0) {
            LL_SFUNCALL(flush, 1, stream);
            continue;
        }
        long k = n < room ? n : room;
        memcpy(ll_string_chars(slot(stream, S_OUTPUT_BUFFER)) + position, text, size_t(k));
        set_slot(stream, S_OUTPUT_BUFFER_POSITION, ll_int2obj(position + k));
        text += k;
        n -= k;
    }
}

// One character, as the printer writes it.
inline void put_char(LL_object stream, LL_object flush, char c)
{
    long position = ll_obj2int(slot(stream, S_OUTPUT_BUFFER_POSITION));
    // Flushes only when the position has reached the size, then re-reads the position from the
    // stream before storing the character.
    if (position >= ll_obj2int(slot(stream, S_OUTPUT_BUFFER_SIZE))) {
        LL_SFUNCALL(flush, 1, stream);
        position = ll_obj2int(slot(stream, S_OUTPUT_BUFFER_POSITION));
    }
    ll_string_chars(slot(stream, S_OUTPUT_BUFFER))[position] = c;
    set_slot(stream, S_OUTPUT_BUFFER_POSITION, ll_int2obj(position + 1));
}

void BM_StreamWriteChars(benchmark::State &state)
{
    start();
    LL_object flush = sym("internal.flush-buffer");
    for (auto _ : state) {
        LL_object stream = open_stream("w");
        // i % kLineBytes walks over line again and again. kFileBytes is 10,485,760, an exact
        // multiple of 64, so the file ends on a full line.
        for (long i = 0; i < kFileBytes; i++) put_char(stream, flush, line[i % kLineBytes]);
        close_stream(stream);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StdioWriteChars(benchmark::State &state)
{
    start();
    for (auto _ : state) {
        FILE *f = fopen(path, "w");
        for (long i = 0; i < kFileBytes; i++) fputc(line[i % kLineBytes], f);
        fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StreamWriteLines(benchmark::State &state)
{
    start();
    LL_object flush = sym("internal.flush-buffer");
    for (auto _ : state) {
        LL_object stream = open_stream("w");
        // Steps of kLineBytes from 0 write exactly 163,840 whole lines.
        for (long i = 0; i < kFileBytes; i += kLineBytes) put(stream, flush, line, kLineBytes);
        close_stream(stream);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StdioWriteLines(benchmark::State &state)
{
    start();
    for (auto _ : state) {
        FILE *f = fopen(path, "w");
        for (long i = 0; i < kFileBytes; i += kLineBytes) fputs(line, f);
        fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

// The file as the write benchmarks leave it.
void write_file()
{
    FILE *f = fopen(path, "w");
    for (long i = 0; i < kFileBytes; i += kLineBytes) fputs(line, f);
    fclose(f);
}

void BM_StreamReadChars(benchmark::State &state)
{
    start();
    write_file();
    LL_object eof = sym("test.eof");
    for (auto _ : state) {
        LL_object stream = open_stream("r");
        long n = 0;
        while (vlk_read_char(stream, eof) != eof) n++;
        close_stream(stream);
        // Only the full 10,485,760 characters count as success; any other count marks the run as
        // failed instead of reporting a rate.
        if (n != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StdioReadChars(benchmark::State &state)
{
    start();
    write_file();
    for (auto _ : state) {
        FILE *f = fopen(path, "r");
        long n = 0;
        while (fgetc(f) != EOF) n++;
        fclose(f);
        if (n != kFileBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StreamReadLines(benchmark::State &state)
{
    start();
    write_file();
    LL_object eof = sym("test.eof");
    for (auto _ : state) {
        LL_object stream = open_stream("r");
        long n = 0;
        while (vlk_read_line(stream, eof) != eof) n++;
        close_stream(stream);
        // The expected count is 10,485,760 / 64 = 163,840 lines.
        if (n != kFileBytes / kLineBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

void BM_StdioReadLines(benchmark::State &state)
{
    start();
    write_file();
    // 256 bytes hold a 64-byte line with its terminating zero, so each fgets call returns exactly
    // one line.
    char buffer[256];
    for (auto _ : state) {
        FILE *f = fopen(path, "r");
        long n = 0;
        while (fgets(buffer, sizeof buffer, f)) n++;
        fclose(f);
        if (n != kFileBytes / kLineBytes) state.SkipWithError("short read");
    }
    state.SetBytesProcessed(state.iterations() * kFileBytes);
}

}  // namespace

BENCHMARK(BM_StreamWriteChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioWriteChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamWriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioWriteLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioReadChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdioReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
