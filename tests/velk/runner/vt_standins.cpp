// Module vtstandins: least stand-ins for library functions that the modules
// under test call through their symbols while the modules that define them are
// not written yet: the hash tables and hash sets of one key that the setf
// registry and the macro table are kept in, and the walker's reports of its
// conditions. Each is installed only when no
// library defines its symbol, so the real definitions always win.
#include "vt_support.h"

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("make-hash-table")), elab(sym("make-hash-set")), elab(sym("htref")),
             elab(sym("internal.htref-set")), elab(sym("htrem")), elab(sym("hsref")), elab(sym("hsset")),
             elab(sym("hsrem")), elab(sym("test.standin-ht-make")), elab(sym("test.standin-hs-make")),
             elab(sym("test.standin-ht-ref")), elab(sym("test.standin-ht-set")), elab(sym("test.standin-ht-rem")),
             elab(sym("test.standin-hs-ref")), elab(sym("test.standin-hs-set")), elab(sym("test.standin-hs-rem")),
             sym("make-instance"), sym("signal"), kw("message"), kw("message-arguments"), elab(sym("walk.ssignal")),
             elab(sym("walk.signal")), elab(sym("test.standin-ssignal")), elab(sym("test.standin-signal")),
             elab(sym("internal.literalp")), elab(sym("test.standin-literalp")))

// One-key tables only; absent keys give ().
VLK_DEFUN(ht_make, "test.standin-ht-make", Opt arity) { return vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3); }
VLK_DEFUN(hs_make, "test.standin-hs-make") { return vlk_make_row_hash(ll_int2obj(1), 0, 0, 33, 3); }
VLK_DEFUN(ht_ref, "test.standin-ht-ref", Word table, Word key) { return vlk_get_hash_table_eq_1_fn(table, key); }

VLK_DEFUN(ht_set, "test.standin-ht-set", Word table, Word key, Word value)
{
    vlk_put_hash_table_eq_1_fn(table, key, value);
    return value;
}

// The kernel answers raw words for presence: t or () here.
inline Word truth(Word raw) { return raw ? ll_t() : 0; }

VLK_DEFUN(ht_rem, "test.standin-ht-rem", Word table, Word key) { return truth(vlk_rem_hash_table_eq(table, key)); }

VLK_DEFUN(hs_ref, "test.standin-hs-ref", Word set, Word key) { return truth(vlk_get_hash_table_eq_1_fn(set, key)); }

VLK_DEFUN(hs_set, "test.standin-hs-set", Word set, Word key)
{
    vlk_put_hash_table_eq_1_fn(set, key, ll_t());
    return 0;
}

VLK_DEFUN(hs_rem, "test.standin-hs-rem", Word set, Word key) { return truth(vlk_rem_hash_table_eq(set, key)); }

// A walker condition of the class with its message and arguments, signalled;
// the initargs follow the message arguments.
Word signal_walker_condition(Word klass, Word message, Word arguments, const Rest &initargs)
{
    Word a[LL_MAX_SPREAD_ARGS];
    long n = 0;
    a[n++] = klass;
    a[n++] = KEY("message");
    a[n++] = message;
    a[n++] = KEY("message-arguments");
    a[n++] = arguments;
    for (long i = 0; i < initargs.n && n < LL_MAX_SPREAD_ARGS; i++) a[n++] = initargs[i];
    return call(SYM("signal"), call_array(SYM("make-instance"), n, a));
}

VLK_DEFUN(ssignal, "test.standin-ssignal", Word klass, Word message, Rest arguments)
{
    return signal_walker_condition(klass, message, list_of(arguments), Rest{0, nullptr});
}

VLK_DEFUN(signal_condition, "test.standin-signal", Word klass, Word message, Word arguments, Rest initargs)
{
    return signal_walker_condition(klass, message, arguments, initargs);
}

// No constant is declared.
VLK_DEFUN(literalp, "test.standin-literalp", Word name) { return 0; }

void stand_in(Word symbol, Word standin)
{
    if (ll_row_clan_word(ll_symbol_function(symbol)) == LL_CW_UNDEFINED_FUNCTION)
        ll_set_symbol_function(symbol, ll_symbol_function(standin));
}

void top_level()
{
    stand_in(SYM("make-hash-table"), SYM("test.standin-ht-make"));
    stand_in(SYM("make-hash-set"), SYM("test.standin-hs-make"));
    stand_in(SYM("htref"), SYM("test.standin-ht-ref"));
    stand_in(SYM("internal.htref-set"), SYM("test.standin-ht-set"));
    stand_in(SYM("htrem"), SYM("test.standin-ht-rem"));
    stand_in(SYM("hsref"), SYM("test.standin-hs-ref"));
    stand_in(SYM("hsset"), SYM("test.standin-hs-set"));
    stand_in(SYM("hsrem"), SYM("test.standin-hs-rem"));
    stand_in(SYM("walk.ssignal"), SYM("test.standin-ssignal"));
    stand_in(SYM("walk.signal"), SYM("test.standin-signal"));
    stand_in(SYM("internal.literalp"), SYM("test.standin-literalp"));
}

}  // namespace

VLK_MODULE(vtstandins, "test", top_level)
