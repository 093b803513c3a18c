// Test support for code that calls Velk functions.
#include "test_calls.h"


RecordedCall vlk_test_last_call;
int vlk_test_call_count;

LL_object vlk_test_symbol(const char *dotted_name) { return vlk_string2symbol(dotted_name); }

// Symbols live in a weak table: like a compiled module's literal vector, this
// registered list keeps the symbols the tests define alive.
static LL_object defined_symbols;

LL_object vlk_test_keep(LL_object x)
{
    static bool registered = false;
    if (!registered) ll_check_in_roots(&defined_symbols, 1, VLK_SEG_PRIVATE_BSS);
    registered = true;
    defined_symbols = ll_make_cons(x, defined_symbols);
    return x;
}

LL_object vlk_test_define(const char *dotted_name, LL_code code)
{
    LL_object sym = vlk_test_keep(vlk_test_symbol(dotted_name));
    ll_set_symbol_function(sym, lli_make_function(code, 0, 0));
    return sym;
}

LL_object vlk_test_error_tag() { return vlk_test_symbol("test.error-tag"); }

void vlk_test_root_call(RecordedCall *call)
{
    ll_check_in_roots(call->args, kRecordedArgs, VLK_SEG_PRIVATE_BSS);
}

void vlk_test_record(RecordedCall *call, long argc, va_list ap)
{
    call->argc = argc;
    for (long i = 0; i < argc && i < kRecordedArgs; i++) call->args[i] = va_arg(ap, LL_object);
}

// Records the arguments of the entry it is used in as the last call.
#define RECORD_CALL(argc)                                 \
    do {                                                  \
        va_list ap;                                       \
        va_start(ap, argc);                               \
        vlk_test_call_count++;                            \
        vlk_test_record(&vlk_test_last_call, argc, ap);   \
        va_end(ap);                                       \
    } while (0)

extern "C" LL_object vlk_test_recording_entry(LL_object, long argc, ...)
{
    RECORD_CALL(argc);
    return ll_int2obj(77);
}

// Throws the recorded call's argument at index (() when it has fewer) to the
// tag test.error-tag.
static LL_object throw_argument(long index)
{
    LL_object frame = ll_lookup_catch_tag(vlk_test_error_tag());
    if (frame) ll_throw(frame, index < vlk_test_last_call.argc ? vlk_test_last_call.args[index] : 0);
    return 0;
}

extern "C" LL_object vlk_test_throwing_entry(LL_object, long argc, ...)
{
    RECORD_CALL(argc);
    return throw_argument(0);
}

extern "C" LL_object vlk_test_message_throwing_entry(LL_object, long argc, ...)
{
    RECORD_CALL(argc);
    return throw_argument(1);
}

extern "C" LL_object vlk_test_error_to_error_tag(LL_object, long argc, ...)
{
    RECORD_CALL(argc);
    ll_throw(ll_lookup_catch_tag(vlk_test_symbol("internal.*error-tag*")), vlk_test_last_call.args[1]);
}

static LL_object functionp_stand_in(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object x = va_arg(ap, LL_object);
    va_end(ap);
    LL_object cw = ll_thing_clan(x);
    return cw == LL_CW_FUNCTION || cw == LL_CW_SMALL_FUNCTION ? x : 0;
}

void vlk_test_init_apply()
{
    static bool defined = false;
    if (!defined) ll_init_apply();
    defined = true;
    vlk_test_define("functionp", functionp_stand_in);
}

void vlk_test_trap_errors()
{
    vlk_test_define("error", vlk_test_throwing_entry);
    vlk_test_define("internal.errorwna", vlk_test_throwing_entry);
}
