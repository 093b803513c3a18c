// The module kit: the literal-text writer and the elaboration steps shared by
// every hand-written module and library entry.
#include "vlk/module_kit.h"

#include <cstring>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

using vlk::kit::Lit;

// Literal text longer than this many chunks is not written by hand.
constexpr long kMaxChunks = 256;

// Writes literal text into out, or only counts its bytes when out is null.
struct Writer {
    // Null during the counting pass, so only n moves; in the writing pass it points at bytes sized
    // by a counting pass over the same input, so n never runs past them.
    unsigned char *out;
    long n;

    void byte(unsigned b)
    {
        if (out) out[n] = (unsigned char)b;
        n++;
    }
    void bytes(const void *p, long k)
    {
        if (out) memcpy(out + n, p, size_t(k));
        n += k;
    }
    void number(unsigned long v)
    {
        // Each number is two bytes, high byte first, of the value plus VLK_LITERAL_NUMBER_BIAS cut
        // to 16 bits, so a biased value above 0xFFFF keeps only its low 16 bits.
        unsigned w = unsigned(v + VLK_LITERAL_NUMBER_BIAS) & 0xFFFF;
        byte(w >> 8);
        byte(w & 255);
    }
    void string(const char *s, long k)
    {
        // A string is '3', its length as one number, then its k bytes with no terminator; the
        // counting pass counts the same 3 + k bytes.
        byte('3');
        number((unsigned long)k);
        bytes(s, k);
    }
    // "a.b.c": c in package b in package a.
    void symbol(const char *dotted, long k)
    {
        // Scans back for the last dot. A name with no dot, or whose only dot is its first byte,
        // becomes '?' and the whole name; otherwise '@', the prefix as a symbol, then the last
        // part. For "a.b.c" the bytes are '@', '@', '?', "a", "b", "c".
        long dot = k - 1;
        while (dot > 0 && dotted[dot] != '.') dot--;
        if (dot <= 0) {
            byte('?');
            string(dotted, k);
        } else {
            byte('@');
            symbol(dotted, dot);
            string(dotted + dot + 1, k - dot - 1);
        }
    }
    void literal(const Lit &l)
    {
        // 'f' splits the low 32 bits of l.n into two numbers (0x12345 gives 0x1 and 0x2345); 'c'
        // writes 0 before l.n; 'd' writes the 8 bytes ll_copy_float_to_string fills; any other
        // kind writes '>' alone.
        switch (l.kind) {
        case 's': symbol(l.text, long(strlen(l.text))); break;
        case 'k':
            byte('<');
            number(1);
            string(l.text, long(strlen(l.text)));
            break;
        case 't': string(l.text, long(strlen(l.text))); break;
        case 'f':
            byte('6');
            number(uint32_t(l.n) >> 16);
            number(uint32_t(l.n) & 0xFFFF);
            break;
        case 'c':
            byte('=');
            number(0);
            number((unsigned long)l.n);
            break;
        case 'd': {
            char b[8];
            ll_copy_float_to_string(&l.d, b);
            byte('2');
            bytes(b, 8);
            break;
        }
        default: byte('>');
        }
    }
    void text(const Lit *table, long n)
    {
        // A text is '0', the count of literals, the literals, then '!'.
        byte('0');
        number((unsigned long)n);
        for (long i = 0; i < n; i++) literal(table[i]);
        byte('!');
    }
    void text(const vlk::kit::Module &m, const Lit *own, long n_own)
    {
        byte('0');
        // The count must equal the literals written: the module's literals with elab_only clear
        // first, then those with it set, then one symbol per function, then the kit's own.
        // elaborate reads the function symbols at m.count + i and the own literals after m.count +
        // m.function_count, so this order must not change.
        number((unsigned long)(m.count + m.function_count + n_own));
        for (int elab_only = 0; elab_only < 2; elab_only++)
            for (long i = 0; i < m.count; i++)
                if (m.literals[i].elab_only == bool(elab_only)) literal(m.literals[i]);
        for (long i = 0; i < m.function_count; i++) symbol(m.functions[i].name, long(strlen(m.functions[i].name)));
        for (long i = 0; i < n_own; i++) literal(own[i]);
        byte('!');
    }
};

// The kit's own literals after a module's: the error tag, the module's name
// and its level.
enum { OWN_ERROR_TAG, OWN_NAME, OWN_LEVEL, OWN_COUNT };

// The modification time of the file that holds the code at address: the
// time a library was linked, its build stamp when it gives none.
unsigned long library_file_time(void *address)
{
    Dl_info info;
    struct stat st;
    // dladdr gives 0 when no loaded object holds the address; that, a missing file name or a
    // failed stat gives 1 rather than 0.
    if (!dladdr(address, &info) || !info.dli_fname || stat(info.dli_fname, &st) != 0) return 1;
    return (unsigned long)st.st_mtime;
}

}  // namespace

namespace vlk::kit {

LL_object literal_text(const Lit *table, long n)
{
    // Two passes over the same table: the first only counts bytes, the raw string is made at that
    // length, and the second writes into its bytes.
    Writer count = {nullptr, 0};
    count.text(table, n);
    LL_object s = lli_make_raw_string(count.n);
    Writer w = {ll_row_bytes(s), 0};
    w.text(table, n);
    return s;
}

LL_object literal_text(const Module &m)
{
    // The three kit literals, in the order of the enum; a module with no level gets nil in that
    // place.
    const Lit own[OWN_COUNT] = {sym("internal.*error-tag*"), sym(m.name), m.level ? sym(m.level) : nil()};
    Writer count = {nullptr, 0};
    count.text(m, own, OWN_COUNT);
    LL_object s = lli_make_raw_string(count.n);
    Writer w = {ll_row_bytes(s), 0};
    w.text(m, own, OWN_COUNT);
    return s;
}

LL_object decode_text(LL_object text)
{
    long n = long(ll_string_length(text));
    // The text is cut into pieces of VLK_LITERAL_CHUNK_BYTES, at most kMaxChunks of them; a text
    // of two chunks plus one byte gets three pointers, the last piece short.
    if (n > kMaxChunks * VLK_LITERAL_CHUNK_BYTES) vlk_fatal("literal text too long");
    const char *chunks[kMaxChunks];
    const char *base = reinterpret_cast<const char *>(ll_row_bytes(text));
    for (long i = 0; i * VLK_LITERAL_CHUNK_BYTES < n; i++) chunks[i] = base + i * VLK_LITERAL_CHUNK_BYTES;
    return ll_decode_literals(chunks);
}

LL_object elaborate(const Module &m, long argc)
{
    // A module takes no arguments: any count other than 0 becomes an argument fault with minimum
    // and maximum both 0.
    if (argc != 0) return llabc_argument_fault(ll_symbol_from_strings(nullptr, m.name), 0, 0, argc);
    ModuleState &state = *m.state;
    ll_check_in_module_root(&state.vector);
    state.vector = decode_text(literal_text(m));
    const long own = m.count + m.function_count;
    LLJMP_BUF buffer;
    // A throw to the catch frame pushed below returns here with a nonzero value: the elaborating
    // flag is cleared and the thrown value returned.
    if (LLSETJMP(buffer)) {
        state.elaborating = false;
        return ll_last_throw_value();
    }
    // The frame is tagged with the decoded internal.*error-tag* symbol, the first of the kit's own
    // literals.
    ll_push_catch_frame(ll_row_ref(state.vector, size_t(own + OWN_ERROR_TAG)), buffer);
    state.elaborating = true;
    // Each function symbol gets its code before top_level runs, so top-level forms can call the
    // module's functions.
    for (long i = 0; i < m.function_count; i++)
        vlk_elab_make_symbol_function(ll_row_ref(state.vector, size_t(m.count + i)), m.functions[i].code,
                                      ll_int2obj(0));
    m.top_level();
    // Hand-written code has no code bounds: its code size is 0.
    ll_register_module_level(ll_row_ref(state.vector, size_t(own + OWN_NAME)), 0,
                             ll_row_ref(state.vector, size_t(own + OWN_LEVEL)));
    // The own-literal positions are read before this step, since the vector is replaced by what
    // ll_shrink_literals returns for m.kept.
    state.vector = ll_shrink_literals(state.vector, ll_int2obj(m.kept));
    state.elaborating = false;
    ll_pop_catch_frame();
    return state.vector;
}

void elaborate_part(const Module &m)
{
    // The same steps as elaborate without the argument check, the catch frame or the level
    // registration: a throw here goes to whatever frame the caller has.
    ModuleState &state = *m.state;
    ll_check_in_module_root(&state.vector);
    state.vector = decode_text(literal_text(m));
    state.elaborating = true;
    for (long i = 0; i < m.function_count; i++)
        vlk_elab_make_symbol_function(ll_row_ref(state.vector, size_t(m.count + i)), m.functions[i].code,
                                      ll_int2obj(0));
    m.top_level();
    state.vector = ll_shrink_literals(state.vector, ll_int2obj(m.kept));
    state.elaborating = false;
}

LL_object elaborate_library(const char *name, const Unit *units, long n, unsigned long build_time,
                            void (*begin_locator)(LL_object *), void (*end_locator)(LL_object *), long argc,
                            LL_object *begin, LL_object *end, unsigned long *stamp)
{
    // A zero build_time falls back to the file time of the object holding begin_locator.
    if (!build_time) build_time = library_file_time(reinterpret_cast<void *>(begin_locator));
    // Check mode fills begin, end and stamp without elaborating; a positive argc reports failure;
    // otherwise each unit runs in order, its own nonzero build_time taking the place of the
    // library's. Every path returns 0.
    if (argc == VLK_LIBELAB_CHECK) {
        begin_locator(begin);
        end_locator(end);
        *stamp = build_time;
    } else if (argc > 0) {
        vlk_library_elaboration_failed(name);
    } else {
        vlk_library_elaboration_starting(name);
        for (long i = 0; i < n; i++)
            elaborate_one_module(units[i].name, units[i].function,
                                 units[i].build_time ? units[i].build_time : build_time);
        vlk_library_elaboration_ending(name);
        ll_register_module_level(ll_symbol_from_strings(nullptr, name), 0, 0);
    }
    return 0;
}

void fill_locator(LL_object *record, const void *private_bss, const void *exported_bss, const void *private_data,
                  const void *exported_data, void (*private_text)(), void (*exported_text)(), const char *name)
{
    record[VLK_LOCATOR_ZERO] = 0;
    record[VLK_LOCATOR_PRIVATE_BSS] = LL_object(private_bss);
    record[VLK_LOCATOR_EXPORTED_BSS] = LL_object(exported_bss);
    record[VLK_LOCATOR_PRIVATE_DATA] = LL_object(private_data);
    record[VLK_LOCATOR_EXPORTED_DATA] = LL_object(exported_data);
    record[VLK_LOCATOR_PRIVATE_TEXT] = LL_object(private_text);
    record[VLK_LOCATOR_EXPORTED_TEXT] = LL_object(exported_text);
    record[VLK_LOCATOR_NAME] = LL_object(name);
}

}  // namespace vlk::kit

namespace vlk::kit {

Word arity_fault(const char *name, long minimum, long maximum, long given)
{
    LL_object symbol = vlk_string2symbol(name);
    // A negative maximum means no upper bound: the error function gets t in place of a maximum and
    // the given count passed through ll_wrap30.
    if (maximum >= 0) return llabc_argument_fault(symbol, minimum, maximum, given);
    return call(vlkcrtbss[VLK_BSS_ERRORWNA], symbol, ll_int2obj(minimum), ll_t(), ll_int2obj(ll_wrap30(given)));
}

Word not_a(Word caller, Word type, Word argument_name, Word value)
{
    return raise(caller, VLK_NAMED("internal.verification-failed-1"), type, argument_name, value);
}

Word not_int(Word caller, Word argument_name, Word value)
{
    return not_a(caller, VLK_NAMED("<int>"), argument_name, value);
}

}  // namespace vlk::kit

namespace vlk::kit {

void check_slot_positions(Word klass, Word position_of, const SlotPosition *table, long n)
{
    for (long i = 0; i < n; i++) {
        // The first slot whose position differs from the table is printed with the class and ends
        // the program.
        Word found = funcall(position_of, klass, vlk_string2symbol(table[i].slot));
        if (found == ll_int2obj(table[i].position)) continue;
        vlk_errprintf("** slot %s of ", table[i].slot);
        ll_prin_object(vlkstderr, klass);
        vlk_errprintf(" is not at position %ld\n", table[i].position);
        vlk_fatal("slot positions differ from the class");
    }
}

}  // namespace vlk::kit

namespace vlk::kit {

Word list_of(long n, const Word *a)
{
    Word list = 0;
    // Built from the last element backward so the list keeps the order of a; n of 0 or less gives
    // 0, the empty list.
    for (long i = n; i-- > 0;) list = ll_make_cons(a[i], list);
    return list;
}

bool proper_list_p(Word x)
{
    // x takes two cdrs for each one of slow; on a cycle they meet, giving false. A list ending in
    // 0 gives true, one ending in any other non-cons gives false. A single cell whose cdr is
    // itself meets on the first round.
    for (Word slow = x;;) {
        if (!ll_consp(x)) return x == 0;
        x = ll_cdr(x);
        if (!ll_consp(x)) return x == 0;
        x = ll_cdr(x);
        slow = ll_cdr(slow);
        if (x == slow) return false;
    }
}

}  // namespace vlk::kit
