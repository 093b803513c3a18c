// Module vlkmme: the Velk face of the memory manager and the collector. Its
// control side: `gc` with the hook lists run around every collection, the
// switch and allocation speed of collections, the trace mask, the hook lists
// run before an image is saved and after every start, and the memory
// statistics. Its inspection side: the class table, zones summing the
// allocator's morsels, the memory map, the referencers of an object and walks
// over the heap.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "keyword_args.h"
#include "record_types.h"
#include "vlk/module_kit.h"
#include "vlk/numbers.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("gc"), sym("sortl"), sym("member"), sym("remove"), sym("errudf"), sym("errsym"), sym("errfun"),
             sym("errnia"), sym("erroob"), sym("assertion-failed"), sym("intp"), sym("speed"), sym("save-image"),
             sym("internal.clean-velk-stack"), sym("internal.typename"), sym("internal.gcinfoc-clan-density"),
             sym("internal.make-memory-info"), sym("internal.memory-info-heap-size"),
             sym("internal.memory-info-number-user-gc"), sym("internal.memory-info-number-heap-gc"),
             sym("internal.memory-info-heap-free-space"), sym("ptr-address"), sym("warn"), sym("<int>"),
             sym("<vector>"), sym("count"), sym("bytes"), sym("size"), sym("mask"), sym("length"),
             sym("size-class"), sym("internal.make-reference"), sym("internal.make-zone"),
             sym("internal.make-morsel"), sym("printf"), sym("sprintf"), sym("prin"), sym("prin-char"),
             sym("newline"), sym("stream-right-margin"), sym("stream-left-margin"), sym("line-bytes"),
             sym("internal.zone-nb-morsels"), sym("internal.zone-size"), sym("internal.zone-minimum-length"),
             sym("internal.zone-maximum-length"), sym("internal.zone-potential-population"),
             sym("internal.zone-active-population"), sym("internal.zone-invalid-population"),
             sym("internal.zone-embryo-population"), sym("internal.zone-occupation-ratio"),
             sym("internal.zone-number-of-gc"), sym("internal.zone-duration-of-gc"), sym("internal.morsel-address"),
             sym("internal.morsel-size"), sym("internal.morsel-life"), kw("before"), kw("after"),
             kw("add-before"), kw("remove-before"), kw("add-after"), kw("remove-after"), kw("address"), kw("size"),
             kw("minimum-length"), kw("maximum-length"), kw("potential-population"), kw("active-population"),
             kw("invalid-population"), kw("embryo-population"), kw("life"), str("%A"), str("%12.3f"),
             str("%-40s%8s  %12s  %12s\n"), str("Class"), str("# Instances"), str("Size (bytes)"),
             str("Average size"), str("-----"), str("-----------"), str("------------"), str("Total"),
             str("Heap ranges from %#x to %#x (%#x range)\n"), str("Signs used:\n"), str("  _%c_ %s\n"),
             str("represents heap space dedicated to small rows,"),
             str("represents heap space dedicated to big rows,"),
             str("represents the memory manager private space."),
             str("represents space used by Velk internals or Unix services"), str("First line starts at %#x\n"),
             str("Each line holds %d bytes, ie %#x\n"), str("Each character holds about %d bytes, ie %#x\n"),
             str("%#x "), sym("internal.memory-map-eol-handler"), sym("internal.*current-handlers*"),
             sym("internal.*next-handlers*"), sym("internal.default-handle-error"),
             sym("internal.called-outside-handlers"), elab(sym("telos.make-generic-function")),
             elab(sym("telos.make-defined-method")), elab(sym("<handler-function>")), elab(sym("<end-of-line>")),
             elab(sym("<method>")),
             elab(sym("gc-hook")), elab(sym("internal.<reference>")), elab(sym("find-class")), elab(sym("make-constructor")),
             sym("classp"), kw("object"), kw("index"))

// ---------------------------------------------------------------------------
// State. Every cell is a root, so it is saved with a heap image.

struct State {
    Word gc_before, gc_after;      // symbols, sorted by printed name
    Word save_before, save_after;  // symbols, sorted by printed name
    Word start_pending;            // t until the after-start calls have run
    Word memory_info;              // the process's internal.<memory-info>, or ()
    // The clan census: the clan-table length it last saw, its three vectors
    // (reused while the table does not grow) and the live bytes it found.
    Word census_length, census_counts, census_bytes, census_names, census_total;
    Word kept;  // symbols of the record type internal.<reference>
    Word reference_keyword_constructor;
    // The memory map: the address its next line starts at and the bytes a
    // line holds, for the handler that numbers the lines.
    Word map_next_line, map_line_bytes;
};
State st;
constexpr long kStateWords = sizeof(State) / VLK_WORD_BYTES;

Word fix(long n) { return ll_int2obj(n); }
Word integer(long n) { return vlk_longtoi_gen(n); }
bool is_int(Word x) { return ll_fixnump(x) != 0; }
bool has_clan(Word x, int32_t clan_word) { return ll_rowp(x) && ll_row_clan_word(x) == clan_word; }
Word truth(bool b) { return b ? ll_t() : 0; }
Word cons(Word a, Word b) { return ll_make_cons(a, b); }
Word list2(Word a, Word b) { return cons(a, cons(b, 0)); }

// A Velk integer as a machine integer (0 for anything else).
long to_long(Word x)
{
    if (ll_fixnump(x)) return long(ll_obj2int(x));
    if (has_clan(x, LL_CW_BIG_INT)) return vlk_btolong(x);
    return 0;
}
double to_double(Word x) { return has_clan(x, LL_CW_FLOAT) ? ll_float_value(x) : double(to_long(x)); }
Word flo(double d) { return ll_make_float_copying_c(d); }

// Rows the kernel keeps for itself among the heap's rows: free cells, chunk
// headers and loner nodes. The heap walks show only the others.
bool kernel_row(Word row)
{
    int32_t clan = ll_row_clan_word(row);
    return clan == LL_CW_FREE_ROW || clan == LL_CW_CHUNK_HANDLE || clan == LL_CW_LONER_HANDLE;
}

// ---------------------------------------------------------------------------
// Hook lists.

// Calls the functions of a list of symbols in order; a symbol without a
// function is an error with caller `gc`, which abandons the rest.
Word run_gc_hooks(Word list)
{
    for (Word l = list; ll_consp(l); l = ll_cdr(l)) {
        Word s = ll_car(l);
        if (!fbound(s)) return raise(SYM("gc"), SYM("errudf"), s);
        call(s);
    }
    return 0;
}

// Adds s to the list when it is not () and not already there; the list stays
// sorted by printed name.
bool add_hook(Word caller, Word *list, Word s, Word key, Word *report)
{
    if (!s || call(SYM("member"), s, *list)) return true;
    if (!has_clan(s, LL_CW_SYMBOL)) {
        *report = raise(caller, SYM("errsym"), s, key);
        return false;
    }
    *list = call(SYM("sortl"), cons(s, *list));
    return true;
}

bool remove_hook(Word caller, Word *list, Word s, Word key, Word *report)
{
    if (!s) return true;
    if (!has_clan(s, LL_CW_SYMBOL)) {
        *report = raise(caller, SYM("errsym"), s, key);
        return false;
    }
    *list = call(SYM("remove"), s, *list);
    return true;
}

// The editing of gc-hook and save-image-hook: adds, then removes, before the
// after-list, so a symbol added and removed in one call ends up removed.
// Answers () when the edit went through, else the error report's value.
Word edit_hooks(Word caller, const Rest &args, Word *before, Word *after, bool *ok)
{
    const Word known[] = {KEY("add-before"), KEY("remove-before"), KEY("add-after"), KEY("remove-after")};
    Word v[4], report = 0;
    bool given[4];
    *ok = vlk::keywords::parse(caller, args, 0, known, 4, v, given, &report) &&
          add_hook(caller, before, v[0], known[0], &report) && add_hook(caller, after, v[2], known[2], &report) &&
          remove_hook(caller, before, v[1], known[1], &report) &&
          remove_hook(caller, after, v[3], known[3], &report);
    return report;
}

Word hook_lists(Word before, Word after)
{
    return cons(KEY("before"), cons(call(VLK_NAMED("copy-list"), before),
                                    cons(KEY("after"), cons(call(VLK_NAMED("copy-list"), after), 0))));
}

// The save-image calls: a symbol without a function is only a warning with
// caller save-image, and the other calls still run.
void run_save_image_hooks(Word list)
{
    for (Word l = list; ll_consp(l); l = ll_cdr(l)) {
        Word s = ll_car(l);
        if (fbound(s))
            call(s);
        else
            call(SYM("warn"), SYM("save-image"), call(VLK_NAMED("internal.find-message-error"), SYM("errudf")), s);
    }
}

// ---------------------------------------------------------------------------
// Collections.

VLK_DEFUN(gc, "gc")
{
    Word report = run_gc_hooks(st.gc_before);
    if (report) return report;
    ll_rockbottom_gc();
    return run_gc_hooks(st.gc_after);
}

VLK_DEFUN(gc_hook, "gc-hook", Rest args)
{
    bool ok;
    Word before = st.gc_before, after = st.gc_after;
    Word report = edit_hooks(SELF, args, &before, &after, &ok);
    st.gc_before = before, st.gc_after = after;
    return ok ? 0 : report;
}

VLK_DEFUN(gc_hooks, "internal.gc-hooks") { return hook_lists(st.gc_before, st.gc_after); }

VLK_DEFUN(clean_velk_stack, "internal.clean-velk-stack")
{
    ll_clean_stack();
    return 0;
}

VLK_DEFUN(gc_enable_p, "gc-enable-p") { return truth(ll_gc_enable_p()); }

VLK_DEFUN(set_gc_enable_p, "internal.set-gc-enable-p", Word flag)
{
    ll_gc_enable(flag != 0);
    return truth(ll_gc_enable_p());
}

VLK_DEFUN(sweep_rows, "sweep-rows")
{
    sweep_all_arrays();
    return 0;
}

// count vectors of size elements, each filled with the one before, all held
// until the call returns.
VLK_DEFUN(make_room, "internal.make-room", Word size, Word count)
{
    if (!is_int(size)) return raise(SELF, SYM("errnia"), size);
    if (!is_int(count)) return raise(SELF, SYM("errnia"), count);
    if (ll_obj2int(size) <= 0) return raise(SELF, SYM("erroob"), size);
    volatile Word previous = 0;
    for (long i = 0; i < ll_obj2int(count); i++) previous = llv_make_vector(ll_obj2int(size) * VLK_WORD_BYTES, previous);
    return 0;
}

// ---------------------------------------------------------------------------
// The kernel functions declared with typed arguments: fixnums in, integers
// out.

VLK_DEFUN(gcinfoc_clan_density, "internal.gcinfoc-clan-density", Word n, Word counts, Word bytes)
{
    if (!is_int(n)) return not_int(SELF, SYM("count"), n);
    if (!has_clan(counts, LL_CW_VECTOR)) return not_a(SELF, SYM("<vector>"), SYM("count"), counts);
    if (!has_clan(bytes, LL_CW_VECTOR)) return not_a(SELF, SYM("<vector>"), SYM("bytes"), bytes);
    // The kernel writes n machine words into each vector.
    long k = long(ll_obj2int(n));
    if (k < 0 || size_t(k) > ll_vector_length(counts) || size_t(k) > ll_vector_length(bytes))
        return raise(SELF, SYM("erroob"), n);
    return integer(lli_gcinfoc_clan_density(k, reinterpret_cast<long *>(counts), reinterpret_cast<long *>(bytes)));
}

VLK_DEFUN(heap_size, "internal.heap-size") { return integer(lli_gcinfo_heap_length()); }

VLK_DEFUN(alloc_gc_time, "internal.alloc-gc-time", Word size_class)
{
    if (!is_int(size_class)) return not_int(SELF, SYM("size-class"), size_class);
    long c = long(ll_obj2int(size_class));
    return integer(c >= 0 && c <= 10 ? lli_alloc_gc_time(c) : 0);
}

VLK_DEFUN(user_gc_time, "internal.user-gc-time") { return integer(lli_user_gc_time()); }
VLK_DEFUN(total_gc_time, "internal.total-gc-time") { return integer(lli_total_gc_time()); }
VLK_DEFUN(user_gc_count, "internal.user-gc-count") { return integer(lli_number_of_user_gc()); }

VLK_DEFUN(alloc_gc_count, "internal.alloc-gc-count", Word size_class)
{
    if (!is_int(size_class)) return not_int(SELF, SYM("size-class"), size_class);
    long c = long(ll_obj2int(size_class));
    return integer(c >= 0 && c <= 10 ? lli_number_of_alloc_gc(c) : 0);
}

VLK_DEFUN(total_of_alloc_gc, "internal.total-of-alloc-gc") { return integer(lli_total_of_alloc_gc()); }

VLK_DEFUN(set_byte_alloc_speed, "internal.set-byte-alloc-speed", Word speed)
{
    if (!is_int(speed)) return not_int(SELF, SYM("speed"), speed);
    lli_set_minimum_byte_allocation_speed(long(ll_obj2int(speed)));
    return 0;
}

VLK_DEFUN(get_byte_alloc_speed, "internal.get-byte-alloc-speed")
{
    return integer(lli_get_minimum_byte_allocation_speed());
}

// ---------------------------------------------------------------------------
// Allocation speed and the trace mask.

VLK_DEFUN(byte_allocation_speed, "byte-allocation-speed", Opt speed)
{
    if (!speed.given) return integer(lli_get_minimum_byte_allocation_speed());
    if (!is_int(speed.value)) return raise(SELF, SYM("assertion-failed"), list2(SYM("intp"), SYM("speed")));
    lli_set_minimum_byte_allocation_speed(long(ll_obj2int(speed.value)));
    return speed.value;
}

VLK_DEFUN(default_byte_allocation_speed, "default-byte-allocation-speed")
{
    return integer(lli_default_minimum_byte_allocation_speed());
}

// Bits 30 and 31 of the 32-bit mask make it a big-int.
VLK_DEFUN(get_current_debug, "internal.get-current-debug") { return integer(long(ll_get_current_debug())); }

VLK_DEFUN(set_current_debug, "internal.set-current-debug", Word mask)
{
    if (!is_int(mask)) return not_int(SELF, SYM("mask"), mask);
    ll_set_current_debug(unsigned(ll_obj2int(mask)));
    return 0;
}

// Only the low five bits of the bit number count.
Word debug_bit(Word bit, const Opt &on)
{
    unsigned b = 1u << (ll_obj2int(bit) & 31);
    if (on.given) ll_set_current_debug(on.value ? ll_get_current_debug() | b : ll_get_current_debug() & ~b);
    return truth(ll_get_current_debug() & b);
}

// The bit number of the mask bit that ll_trace_mm_strategy gives.
Word gc_hint_bit()
{
    unsigned mask = unsigned(ll_obj2int(ll_trace_mm_strategy()));
    long bit = 0;
    while (bit < 31 && !(mask & (1u << bit))) bit++;
    return fix(bit);
}

VLK_DEFUN(current_debug, "internal.current-debug", Word bit, Opt on) { return debug_bit(bit, on); }
VLK_DEFUN(gc_hint, "internal.gc-hint") { return debug_bit(gc_hint_bit(), Opt{0, false}); }

VLK_DEFUN(gc_hint_set, "internal.gc-hint-set", Word flag)
{
    debug_bit(gc_hint_bit(), Opt{flag, true});
    return 0;
}

// ---------------------------------------------------------------------------
// Saving an image and starting.

VLK_DEFUN(save_image_hook, "save-image-hook", Rest args)
{
    bool ok;
    Word before = st.save_before, after = st.save_after;
    Word report = edit_hooks(SELF, args, &before, &after, &ok);
    st.save_before = before, st.save_after = after;
    return ok ? st.start_pending : report;
}

VLK_DEFUN(save_image_hooks, "internal.save-image-hooks") { return hook_lists(st.save_before, st.save_after); }

VLK_DEFUN(before_save_image, "internal.perform-calls-before-save-image")
{
    run_save_image_hooks(st.save_before);
    return 0;
}

VLK_DEFUN(after_save_image, "internal.perform-calls-after-save-image")
{
    st.start_pending = 0;
    run_save_image_hooks(st.save_after);
    return 0;
}

// ---------------------------------------------------------------------------
// Statistics: the clan census and the memory-info record.

// A full collection, then the live rows and their bytes per clan into the
// cached vectors (machine integers from the kernel, fixnums once read).
void clan_census()
{
    call(SYM("gc"));
    Word names = static_value(ll_static_addr(SYM("internal.typename")));
    long n = long(ll_vector_length(names));
    if (n > ll_obj2int(st.census_length)) {
        st.census_counts = vlk_copy_row(names);
        st.census_bytes = vlk_copy_row(names);
        st.census_names = vlk_copy_row(names);
        st.census_total = fix(0);
        st.census_length = fix(n);
    }
    n = long(ll_obj2int(st.census_length));
    call(SYM("internal.gcinfoc-clan-density"), fix(n), st.census_counts, st.census_bytes);
    // No allocation until the raw words are fixnums again.
    long total = 0;
    for (long i = 0; i < n; i++) {
        long count = long(ll_row_ref(st.census_counts, size_t(i)));
        long bytes = long(ll_row_ref(st.census_bytes, size_t(i)));
        ll_row_set(st.census_names, size_t(i), i < long(ll_vector_length(names)) ? ll_row_ref(names, size_t(i)) : 0);
        ll_row_set(st.census_counts, size_t(i), fix(count));
        ll_row_set(st.census_bytes, size_t(i), fix(bytes));
        total += bytes;
    }
    st.census_total = integer(total);
}

Word memory_info()
{
    if (!st.memory_info) st.memory_info = call(SYM("internal.make-memory-info"));
    return st.memory_info;
}

VLK_DEFUN(gc_init_memory_information, "internal.gc-init-memory-information")
{
    clan_census();
    return memory_info();
}

// Called before any census, the record is made then.
VLK_DEFUN(gc_update_memory_information, "internal.gc-update-memory-information")
{
    Word info = memory_info();
    long heap = lli_gcinfo_heap_length();
    call(SYM("internal.memory-info-heap-size"), info, integer(heap));
    call(SYM("internal.memory-info-number-user-gc"), info, integer(lli_number_of_user_gc()));
    call(SYM("internal.memory-info-number-heap-gc"), info, integer(lli_total_of_alloc_gc()));
    call(SYM("internal.memory-info-heap-free-space"), info, integer(heap - to_long(st.census_total)));
    return info;
}

VLK_DEFUN(gc_actual_data_base, "internal.gc-actual-data-base")
{
    return call(SYM("ptr-address"), Word(ll_actual_data_base()));
}

VLK_DEFUN(gc_optimal_data_base, "internal.gc-optimal-data-base")
{
    return call(SYM("ptr-address"), Word(ll_optimal_data_base()));
}

VLK_DEFUN(rows_swept_for_length, "internal.gc-number-of-rows-swept-for-length", Word length)
{
    if (!is_int(length)) return not_int(SELF, SYM("length"), length);
    return integer(lli_number_of_arrays_swept_for_length(long(ll_obj2int(length))));
}

// ---------------------------------------------------------------------------
// Printing: through printf and sprintf when the printer defines them, else
// formatted here and written with prin.

// A value as the text %A would give, for the values the tables hold.
void text_of(Word x, char *buffer, size_t n)
{
    if (has_clan(x, LL_CW_STRING))
        snprintf(buffer, n, "%.*s", int(ll_string_length(x)), ll_string_chars(x));
    else if (has_clan(x, LL_CW_SYMBOL))
        snprintf(buffer, n, "%.*s", int(ll_symbol_name_length(x)), ll_symbol_name_chars(x));
    else if (has_clan(x, LL_CW_FLOAT))
        snprintf(buffer, n, "%g", ll_float_value(x));
    else
        snprintf(buffer, n, "%ld", to_long(x));
}

Word formatted(Word format, Word x)
{
    if (fbound(SYM("sprintf"))) return call(SYM("sprintf"), 0, format, x);
    char buffer[256];
    if (format == STR("%12.3f"))
        snprintf(buffer, sizeof buffer, "%12.3f", to_double(x));
    else
        text_of(x, buffer, sizeof buffer);
    return ll_make_string_copying_c(buffer);
}

void write_text(const char *text) { call(SYM("prin"), ll_make_string_copying_c(text)); }

// One row of the class table.
void print_row(Word a, Word b, Word c, Word d)
{
    if (!has_clan(d, LL_CW_STRING)) d = formatted(STR("%12.3f"), d);
    Word format = STR("%-40s%8s  %12s  %12s\n");
    if (fbound(SYM("printf"))) {
        call(SYM("printf"), format, a, b, c, d);
        return;
    }
    char t[4][256], line[1200];
    const Word v[4] = {a, b, c, d};
    for (int i = 0; i < 4; i++) text_of(v[i], t[i], sizeof t[i]);
    snprintf(line, sizeof line, "%-40s%8s  %12s  %12s\n", t[0], t[1], t[2], t[3]);
    write_text(line);
}

// printf of a format with integer arguments (%d, %#x, %c) or strings (%s).
void print_numbers(Word format, Word a, Word b = 0, Word c = 0)
{
    if (fbound(SYM("printf"))) {
        call(SYM("printf"), format, a, b, c);
        return;
    }
    char out[512];
    size_t o = 0;
    const Word v[3] = {a, b, c};
    int k = 0;
    const char *f = ll_string_chars(format);
    for (size_t i = 0; f[i] && o < sizeof out - 64; i++) {
        if (f[i] != '%') {
            out[o++] = f[i];
            continue;
        }
        bool alternate = f[i + 1] == '#';
        if (alternate) i++;
        char d = f[++i];
        Word x = k < 3 ? v[k++] : 0;
        int n = 0;
        if (d == 'x') n = snprintf(out + o, 64, alternate ? "%#lx" : "%lx", (unsigned long)to_long(x));
        else if (d == 'c') n = snprintf(out + o, 64, "%c", ll_charp(x) ? char(ll_obj2char(x)) : '?');
        else if (d == 's') {
            char t[64];
            text_of(x, t, sizeof t);
            n = snprintf(out + o, 64, "%s", t);
        } else n = snprintf(out + o, 64, "%ld", to_long(x));
        o += size_t(n > 63 ? 63 : n);
    }
    out[o] = 0;
    write_text(out);
}

// ---------------------------------------------------------------------------
// The class table.

// The clans of the last census that have live rows and a type, by decreasing
// bytes (clan order among equals): a vector of fixnum clan numbers.
Word clans_by_bytes()
{
    long n = long(ll_obj2int(st.census_length)), k = 0;
    for (long i = 0; i < n; i++)
        k += ll_row_ref(st.census_names, size_t(i)) && ll_obj2int(ll_row_ref(st.census_counts, size_t(i))) > 0;
    Word order = llv_make_vector(k * VLK_WORD_BYTES, 0);
    k = 0;
    for (long i = 0; i < n; i++)
        if (ll_row_ref(st.census_names, size_t(i)) && ll_obj2int(ll_row_ref(st.census_counts, size_t(i))) > 0)
            ll_row_set(order, size_t(k++), fix(i));
    Word *w = ll_row_words(order);
    Word bytes = st.census_bytes;
    std::stable_sort(w, w + k, [bytes](Word a, Word b) {
        return ll_obj2int(ll_row_ref(bytes, size_t(ll_obj2int(a)))) > ll_obj2int(ll_row_ref(bytes, size_t(ll_obj2int(b))));
    });
    return order;
}

VLK_DEFUN(show_heap_probe, "internal.show-heap-probe")
{
    print_row(STR("Class"), STR("# Instances"), STR("Size (bytes)"), STR("Average size"));
    print_row(STR("-----"), STR("-----------"), STR("------------"), STR("------------"));
    clan_census();
    // The census vectors are read through the state cells: a hook of the
    // next census may replace them.
    Word order = clans_by_bytes(), counts = vlk_copy_row(st.census_counts), bytes = vlk_copy_row(st.census_bytes),
         names = vlk_copy_row(st.census_names);
    long total_count = 0, total_bytes = 0;
    for (size_t j = 0; j < ll_vector_length(order); j++) {
        size_t c = size_t(ll_obj2int(ll_row_ref(order, j)));
        long n = long(ll_obj2int(ll_row_ref(counts, c))), b = long(ll_obj2int(ll_row_ref(bytes, c)));
        print_row(formatted(STR("%A"), ll_row_ref(names, c)), fix(n), fix(b), flo(double(b) / double(n)));
        total_count += n, total_bytes += b;
    }
    print_row(STR("-----"), STR("-----------"), STR("------------"), STR("------------"));
    print_row(STR("Total"), integer(total_count), integer(total_bytes),
              flo(double(total_bytes) / double(total_count)));
    return 0;
}

// ---------------------------------------------------------------------------
// Heap walks.

struct Walk {
    Word function;
};

VLK_DEFUN(map_rows, "map-rows", Word function)
{
    if (!ll_functionp(function)) return raise(SELF, SYM("errfun"), function);
    Walk walk = {function};
    map_arrays(
        [](Word row, void *data) {
            if (!kernel_row(row)) call_velk(static_cast<Walk *>(data)->function, row);
        },
        &walk);
    return 0;
}

VLK_DEFUN(previous_row, "previous-row", Word word)
{
    Word row = ll_previous_array(word);
    while (row && kernel_row(row)) row = ll_previous_array(row);
    return row;
}

VLK_DEFUN(rectify_lengths, "rectify-lengths") { return ll_rectify_lengths(); }

VLK_DEFUN(map_morsels, "internal.map-morsels", Word function)
{
    if (!ll_functionp(function)) return raise(SELF, SYM("errfun"), function);
    ll_map_memory_morsels(function);
    return 0;
}

// The words of the heap's rows equal to an object, found without allocating:
// counted first, then stored (row, index) in a vector made between the two
// walks, which the second walk skips. Each row's words are read from the last
// down, as the result list is built by pushing.
struct Finding {
    Word object, found;  // found: the vector, or () while counting
    long count;
};

void find_in_row(Word row, void *data)
{
    Finding *f = static_cast<Finding *>(data);
    if (kernel_row(row) || row == f->found) return;
    for (long i = long(ll_row_length(row) / VLK_WORD_BYTES) - 1; i >= 0; i--) {
        if (ll_row_ref(row, size_t(i)) != f->object) continue;
        if (f->found && size_t(2 * f->count + 1) < ll_vector_length(f->found)) {
            ll_row_set(f->found, size_t(2 * f->count), row);
            ll_row_set(f->found, size_t(2 * f->count + 1), fix(i));
        }
        f->count++;
    }
}

// Collections are held off from the first walk until the references are
// made, so that no row found dies in between.
VLK_DEFUN(referencers, "referencers", Word object)
{
    int enabled = ll_gc_enable_p();
    return protect(
        [object] {
            ll_gc_enable(0);
            Finding f = {object, 0, 0};
            map_arrays(find_in_row, &f);
            f.found = llv_make_vector(2 * f.count * VLK_WORD_BYTES, 0);
            long n = f.count;
            f.count = 0;
            map_arrays(find_in_row, &f);
            if (f.count < n) n = f.count;
            Word result = 0;
            for (long j = 0; j < n; j++)
                result = cons(call(SYM("internal.make-reference"), ll_row_ref(f.found, size_t(2 * j)),
                                   ll_row_ref(f.found, size_t(2 * j + 1))),
                              result);
            return result;
        },
        [enabled] { ll_gc_enable(enabled); });
}

// ---------------------------------------------------------------------------
// Zones: sums of the allocator's morsels. A walk over the morsels is a
// closure of what it collects (its mode) and where (its state), given to
// internal.map-morsels.

enum Life { kChunk = 0, kLoner = 1, kRootRange = 2, kDirectory = 3 };
enum Mode { kDetailed, kHeapZone, kLengthZone, kMorselRecords };
constexpr long kClassSlots = 11;    // size classes 1 to 10
constexpr long kLonerSlots = 4098;  // body lengths 0 to 4096, then all longer ones

enum MorselArg { kAddress, kSize, kMinimum, kMaximum, kPotential, kActive, kInvalid, kEmbryo, kLife };

Word zone_get(Word field, Word zone) { return call(field, zone); }
void zone_set(Word field, Word zone, Word value) { call(field, zone, value); }
void zone_add(Word field, Word zone, Word n) { zone_set(field, zone, integer(to_long(zone_get(field, zone)) + to_long(n))); }

// Adds a morsel to a zone: counts and populations summed, the length range
// widened.
void add_morsel(Word zone, const Word *m)
{
    zone_add(SYM("internal.zone-nb-morsels"), zone, fix(1));
    zone_add(SYM("internal.zone-size"), zone, m[kSize]);
    if (to_long(m[kMinimum]) <= to_long(zone_get(SYM("internal.zone-minimum-length"), zone)))
        zone_set(SYM("internal.zone-minimum-length"), zone, m[kMinimum]);
    if (to_long(m[kMaximum]) >= to_long(zone_get(SYM("internal.zone-maximum-length"), zone)))
        zone_set(SYM("internal.zone-maximum-length"), zone, m[kMaximum]);
    zone_add(SYM("internal.zone-potential-population"), zone, m[kPotential]);
    zone_add(SYM("internal.zone-active-population"), zone, m[kActive]);
    zone_add(SYM("internal.zone-invalid-population"), zone, m[kInvalid]);
    zone_add(SYM("internal.zone-embryo-population"), zone, m[kEmbryo]);
}

// Adds a morsel to the zone of slot i of a vector of zones, made on first use.
void add_to_slot(Word zones, long i, const Word *m)
{
    if (!ll_row_ref(zones, size_t(i))) {
        Word zone = call(SYM("internal.make-zone"));
        ll_row_set(zones, size_t(i), zone);
    }
    add_morsel(ll_row_ref(zones, size_t(i)), m);
}

long size_class_of_length(Word length) { return (to_long(length) + 7) / 16 + 1; }

VLK_ENTRY(morsel_walker, "internal.map-morsels", Self self, Word address, Word size, Word minimum, Word maximum,
          Word potential, Word active, Word invalid, Word embryo, Word life)
{
    const Word m[] = {address, size, minimum, maximum, potential, active, invalid, embryo, life};
    Word state = self.system_field(1);
    long kind = to_long(life);
    switch (ll_obj2int(self.system_field(0))) {
    case kDetailed:
        if (kind == kChunk) {
            long c = size_class_of_length(maximum);
            if (c >= 1 && c < kClassSlots) add_to_slot(ll_row_ref(state, 0), c, m);
        } else if (kind == kLoner) {
            add_to_slot(ll_row_ref(state, 1), std::min(to_long(minimum), kLonerSlots - 1), m);
        }
        break;
    case kHeapZone:
        if (kind == kChunk || kind == kLoner) {
            add_morsel(ll_row_ref(state, 0), m);
            double occupied = to_double(ll_row_ref(state, 1)) +
                              double(to_long(size)) * double(to_long(active)) / double(to_long(potential));
            ll_row_set(state, 1, flo(occupied));
        }
        break;
    case kLengthZone: {
        long length = to_long(ll_row_ref(state, 1));
        if (to_long(minimum) <= length && length <= to_long(maximum)) add_morsel(ll_row_ref(state, 0), m);
        break;
    }
    default:
        if (kind != kRootRange) {
            Word record = call(SYM("internal.make-morsel"), KEY("address"), address, KEY("size"), size,
                               KEY("minimum-length"), minimum, KEY("maximum-length"), maximum,
                               KEY("potential-population"), potential, KEY("active-population"), active,
                               KEY("invalid-population"), invalid, KEY("embryo-population"), embryo, KEY("life"), life);
            ll_row_set(state, 0, cons(record, ll_row_ref(state, 0)));
        }
    }
    return 0;
}

// Walks the morsels with state: a general vector of n slots.
Word walk_morsels(Mode mode, Word state)
{
    call(VLK_NAMED("internal.map-morsels"), closure(&entry<morsel_walker>, fix(mode), state));
    return state;
}

Word vector_of(long n) { return llv_make_vector(n * VLK_WORD_BYTES, 0); }

void set_ratio(Word zone)
{
    double active = double(to_long(zone_get(SYM("internal.zone-active-population"), zone)));
    double potential = double(to_long(zone_get(SYM("internal.zone-potential-population"), zone)));
    zone_set(SYM("internal.zone-occupation-ratio"), zone, flo(active / potential));
}

// The zones of a vector that exist, in index order, with their ratios, put
// into out from position at; answers the position after them.
long compact_zones(Word zones, Word out, long at, bool with_class_gcs)
{
    for (size_t i = 0; i < ll_vector_length(zones); i++) {
        Word zone = ll_row_ref(zones, i);
        if (!zone || to_long(zone_get(SYM("internal.zone-nb-morsels"), zone)) < 1) continue;
        set_ratio(zone);
        if (with_class_gcs) {
            Word c = fix(size_class_of_length(zone_get(SYM("internal.zone-minimum-length"), zone)));
            zone_set(SYM("internal.zone-number-of-gc"), zone, call(VLK_NAMED("internal.alloc-gc-count"), c));
            zone_set(SYM("internal.zone-duration-of-gc"), zone, call(VLK_NAMED("internal.alloc-gc-time"), c));
        }
        if (out) ll_row_set(out, size_t(at), zone);
        at++;
    }
    return at;
}

Word detailed_zones()
{
    Word state = vector_of(2);
    ll_row_set(state, 0, vector_of(kClassSlots));
    ll_row_set(state, 1, vector_of(kLonerSlots));
    walk_morsels(kDetailed, state);
    Word classes = ll_row_ref(state, 0), loners = ll_row_ref(state, 1);
    long n = compact_zones(classes, 0, 0, false);
    n = compact_zones(loners, 0, n, false);
    Word result = vector_of(n);
    compact_zones(loners, result, compact_zones(classes, result, 0, true), false);
    return result;
}

Word heap_zone()
{
    Word state = vector_of(2);
    ll_row_set(state, 0, call(SYM("internal.make-zone")));
    ll_row_set(state, 1, flo(0.0));
    walk_morsels(kHeapZone, state);
    Word zone = ll_row_ref(state, 0);
    double size = double(to_long(zone_get(SYM("internal.zone-size"), zone)));
    zone_set(SYM("internal.zone-occupation-ratio"), zone, flo(to_double(ll_row_ref(state, 1)) / size));
    zone_set(SYM("internal.zone-number-of-gc"), zone, integer(lli_total_of_alloc_gc()));
    zone_set(SYM("internal.zone-duration-of-gc"), zone, integer(lli_total_gc_time() - lli_user_gc_time()));
    return zone;
}

VLK_DEFUN(gc_information, "internal.gc-information", Opt detailed)
{
    return detailed.value ? detailed_zones() : heap_zone();
}

VLK_DEFUN(zone_description, "internal.zone-description", Word length)
{
    if (!is_int(length)) return not_int(SELF, SYM("length"), length);
    Word state = vector_of(2);
    ll_row_set(state, 0, call(SYM("internal.make-zone")));
    ll_row_set(state, 1, length);
    return ll_row_ref(walk_morsels(kLengthZone, state), 0);
}

// No type test of the zones: the accessors are unsafe.
VLK_DEFUN(zone_sub, "internal.zone-sub", Word a, Word b)
{
    Word fields[] = {SYM("internal.zone-nb-morsels"),          SYM("internal.zone-size"),
                     SYM("internal.zone-potential-population"), SYM("internal.zone-active-population"),
                     SYM("internal.zone-invalid-population"),   SYM("internal.zone-embryo-population"),
                     SYM("internal.zone-number-of-gc")};
    Word zone = call(SYM("internal.make-zone"));
    for (Word f : fields) zone_set(f, zone, integer(to_long(zone_get(f, a)) - to_long(zone_get(f, b))));
    return zone;
}

// ---------------------------------------------------------------------------
// The memory map: one character per bytes-per-char bytes of address space.

Word morsel_records_by_address()
{
    Word state = walk_morsels(kMorselRecords, vector_of(1));
    Word records = call(VLK_NAMED("internal.list-to-vector"), ll_row_ref(state, 0));
    Word *w = ll_row_words(records);
    Word address = SYM("internal.morsel-address");
    std::stable_sort(w, w + ll_vector_length(records), [address](Word a, Word b) {
        return (unsigned long)to_long(call(address, a)) < (unsigned long)to_long(call(address, b));
    });
    return records;
}

long margin(Word name, long otherwise) { return fbound(name) ? to_long(call(name)) : otherwise; }

char sign_of(long life)
{
    switch (life) {
    case kChunk: return 'o';
    case kLoner: return 'O';
    case kRootRange: return 'r';
    case kDirectory: return 'm';
    default: return '?';
    }
}

// The handler method on <end-of-line>: the next handler ends the line, then
// the new line starts with its address.
VLK_ENTRY(end_of_map_line, "internal.memory-map-eol-handler", Word next_method, Word zero, Word condition)
{
    Word next_cell = SYM("internal.*next-handlers*");
    Word next = static_value(next_cell);
    if (!ll_consp(next))
        return call(SYM("internal.default-handle-error"), SYM("internal.memory-map-eol-handler"),
                    call(VLK_NAMED("internal.find-message-error"), SYM("internal.called-outside-handlers")),
                    cons(condition, 0));
    ll_push_dynamic_binding(next_cell, ll_cdr(next));
    funcall(ll_car(next), condition);
    ll_pop_dynamic_binding();
    print_numbers(STR("%#x "), st.map_next_line);
    st.map_next_line = integer(to_long(st.map_next_line) + to_long(st.map_line_bytes));
    return 0;
}

// While the map prints, its handler comes first; without the handler
// function (no condition system), lines end without their addresses.
Word bind_map_handler()
{
    Word handler = SYM("internal.memory-map-eol-handler");
    if (!fbound(handler)) return 0;
    Word cell = cons(ll_symbol_function(handler), static_value(SYM("internal.*current-handlers*")));
    ll_push_dynamic_binding(SYM("internal.*current-handlers*"), cell);
    return cell;
}

void unbind_map_handler(Word cell)
{
    if (!cell) return;
    ll_free_row(cell);
    ll_pop_dynamic_binding();
}

VLK_DEFUN(print_memory_map, "print-memory-map", Opt line_bytes_arg)
{
    Word line_arg = line_bytes_arg.or_else(fix(65536));
    if (!is_int(line_arg)) return not_int(SELF, SYM("line-bytes"), line_arg);
    long line_bytes = long(ll_obj2int(line_arg));
    long width = margin(SYM("stream-right-margin"), 78) - margin(SYM("stream-left-margin"), 0) - 11;
    if (width < 1 || line_bytes < width) return raise(SELF, SYM("erroob"), line_arg);
    long per_char = line_bytes / width;
    Word records = morsel_records_by_address();
    size_t n = ll_vector_length(records);
    if (n == 0) return call(SYM("newline"));
    Word address = SYM("internal.morsel-address"), size = SYM("internal.morsel-size");
    long first_address = to_long(call(address, ll_row_ref(records, 0)));
    Word last = ll_row_ref(records, n - 1);
    long end = to_long(call(address, last)) + to_long(call(size, last));
    long first = first_address / line_bytes * line_bytes;
    long column = first / per_char;
    call(SYM("newline"));
    print_numbers(STR("Heap ranges from %#x to %#x (%#x range)\n"), integer(first_address), integer(end),
                  integer(end - first_address));
    print_numbers(STR("Signs used:\n"), 0);
    print_numbers(STR("  _%c_ %s\n"), ll_char2obj('o'), STR("represents heap space dedicated to small rows,"));
    print_numbers(STR("  _%c_ %s\n"), ll_char2obj('O'), STR("represents heap space dedicated to big rows,"));
    print_numbers(STR("  _%c_ %s\n"), ll_char2obj('m'), STR("represents the memory manager private space."));
    print_numbers(STR("  _%c_ %s\n"), ll_char2obj('.'),
                  STR("represents space used by Velk internals or Unix services"));
    print_numbers(STR("First line starts at %#x\n"), integer(first));
    print_numbers(STR("Each line holds %d bytes, ie %#x\n"), integer(line_bytes), integer(line_bytes));
    print_numbers(STR("Each character holds about %d bytes, ie %#x\n"), integer(per_char), integer(per_char));
    st.map_next_line = integer(first);
    st.map_line_bytes = integer(line_bytes);
    Word binding = bind_map_handler();
    call(SYM("newline"));
    for (size_t i = 0; i < n; i++) {
        Word r = ll_row_ref(records, i);
        long a = to_long(call(address, r));
        long start = a / per_char, stop = (a + to_long(call(size, r))) / per_char;
        long count = stop > start ? stop - start : 1, gap = start - column;
        if (gap < 0) count += gap, gap = 0;
        if (count < 0) count = 0, gap = 0;
        if (gap > 0) call(SYM("prin-char"), ll_char2obj('.'), 0, integer(gap));
        if (count > 0)
            call(SYM("prin-char"), ll_char2obj(sign_of(to_long(call(SYM("internal.morsel-life"), r)))), 0,
                 integer(count));
        column += gap + count;
    }
    unbind_map_handler(binding);
    return call(SYM("newline"));
}

// ---------------------------------------------------------------------------

// The record's keyword constructor, behind the positional one while the
// object system cannot make that one.
VLK_ENTRY(make_reference, "internal.make-reference", Word object, Word index)
{
    return funcall(st.reference_keyword_constructor, KEY("object"), object, KEY("index"), index);
}

void define_reference()
{
    const char *fields[] = {"object", "index"};
    vlk::records::RecordType type = {"internal.<reference>", "internal.reference-", "internal.make-reference",
                                     fields, 2};
    vlk::records::define_record_type(type, &st.kept);
    // The constructor takes the object and the index by position.
    st.reference_keyword_constructor = ll_symbol_function(SYM("internal.make-reference"));
    Word klass = fbound(SYM("find-class")) ? call(SYM("find-class"), SYM("internal.<reference>")) : 0;
    // Early find-class answers a structure's name until structures are classes.
    bool is_class = klass && !has_clan(klass, LL_CW_SYMBOL) && fbound(SYM("classp")) && call(SYM("classp"), klass);
    Word maker = is_class && fbound(SYM("make-constructor"))
                     ? call(SYM("make-constructor"), klass, list2(KEY("object"), KEY("index")))
                     : vlk_elab_make_initialized_function(&entry<make_reference>, 0, 0);
    ll_set_symbol_function(SYM("internal.make-reference"), maker);
}

void define_map_handler()
{
    if (!fbound(SYM("telos.make-generic-function")) || !fbound(SYM("find-class")) ||
        !call(SYM("find-class"), SYM("<handler-function>")) || !call(SYM("find-class"), SYM("<end-of-line>")))
        return;
    Word gf = call(SYM("telos.make-generic-function"), SYM("<handler-function>"),
                   SYM("internal.memory-map-eol-handler"), fix(257), SYM("<method>"), 0);
    ll_set_symbol_function(SYM("internal.memory-map-eol-handler"), gf);
    call(SYM("telos.make-defined-method"), gf, 0, fix(257), cons(SYM("<end-of-line>"), 0),
         closure(&entry<end_of_map_line>), SYM("<method>"));
}

void top_level()
{
    ll_check_in_roots(&st.gc_before, kStateWords, VLK_SEG_PRIVATE_BSS);
    st = State{};
    st.start_pending = ll_t();
    st.census_length = fix(0);
    st.census_total = fix(0);
    define_reference();
    define_map_handler();
    call(SYM("gc-hook"), KEY("add-before"), SYM("internal.clean-velk-stack"));
}

}  // namespace

VLK_MODULE(vlkmme, "standard", top_level)
