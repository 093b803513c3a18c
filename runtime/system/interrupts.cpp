// Module vlkitmane: interrupts and signals seen from Velk. The functions the
// kernel's signal handlers call (system.ll_break on SIGINT, system.ll_sigpipe
// on SIGPIPE, system.ll_merro on a machine error), the panic that abandons the
// computation when breaks pile up unserved, and the serving of pending breaks
// at poll points (system.it-hard, test-interrupts).
//
// The static variables: system.itcount, the pending interrupts;
// system.breakcount, the SIGINTs not yet served; system.itstate, () while an
// interrupt or a machine error is being served, else t; system.state, which
// selects the variant of the panic and machine-error paths (0: the variant
// that first sets it to 1; 1; any other value).
#include <csignal>

#include "vlk/module_kit.h"
#include "vlk/signals.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("system.ll_panic"), sym("system.panicc"), sym("system.panicl"), sym("system.panice"),
             sym("system.gopanic"), sym("system.merroc"), sym("system.merrol"), sym("system.merroe"),
             sym("system.com_merro"), sym("internal.llmerro"), sym("system.it-hard"), sym("system.it-break"),
             sym("system.panic"), sym("system.sigpipe"), sym("internal.user-interrupt"), sym("panic"),
             sym("port-name"), sym("debug"), sym("internal.handle-debug"), sym("system.toplevel-tag"),
             sym("rizadez.throw-tag-not-found"), sym("internal.find-message-error"), sym("internal.errbrk"),
             sym("internal.errsigpipe"), sym("internal.errmac"), elab(sym("system.itcount")),
             elab(sym("system.breakcount")), elab(sym("system.itstate")), elab(sym("system.state")),
             elab(sym("internal.add-message")), elab(str("break")), elab(str("signal SIGPIPE: %s")),
             elab(str("machine error: %s\n%s")), elab(str("erreur de la machine: %s\n%s")))

// A break count above this panics: the fifth unserved SIGINT.
constexpr long kBreaksBeforePanic = 4;

struct State {
    Word itcount;     // the static cells of the four variables
    Word breakcount;
    Word itstate;
    Word state;
} st;

// A counter's value; anything but a fixnum counts as 0.
long count(Word cell)
{
    Word v = static_value(cell);
    return ll_fixnump(v) ? long(ll_obj2int(v)) : 0;
}
void set_count(Word cell, long n) { set_static_value(cell, ll_int2obj(n)); }

// The breaks counted are no longer pending.
void clear_breaks()
{
    set_count(st.itcount, count(st.itcount) - count(st.breakcount));
    set_count(st.breakcount, 0);
}

// Runs f with system.itstate set to (), and sets it back to t afterwards,
// also when f unwinds.
template <class F> Word serving(F f)
{
    set_static_value(st.itstate, 0);
    return protect(f, [] { set_static_value(st.itstate, ll_t()); });
}

// The variant of a path that system.state selects.
Word variant(Word for_0, Word for_1, Word for_others)
{
    Word state = static_value(st.state);
    return state == ll_int2obj(0) ? for_0 : state == ll_int2obj(1) ? for_1 : for_others;
}

// The text of a signal in the reports, or ().
Word signal_text(Word signal)
{
    if (!ll_fixnump(signal)) return 0;
    switch (ll_obj2int(signal)) {
    case SIGILL: return ll_make_string_copying_c("illegal instruction");
    case SIGTRAP: return ll_make_string_copying_c("trace trap");
    case SIGFPE: return ll_make_string_copying_c("arithmetic exception");
    case SIGBUS: return ll_make_string_copying_c("bus error");
    case SIGSEGV: return ll_make_string_copying_c("segmentation violation");
    case SIGPIPE: return ll_make_string_copying_c("write on a pipe with no one to read it");
    default: return 0;
    }
}

// ---- Breaks and the panic ----

VLK_DEFUN(ll_break, "system.ll_break")
{
    ll_inton();
    set_count(st.breakcount, count(st.breakcount) + 1);
    set_count(st.itcount, count(st.itcount) + 1);
    if (count(st.breakcount) > kBreaksBeforePanic) call(SYM("system.ll_panic"));
    return 0;
}

VLK_DEFUN(ll_panic, "system.ll_panic")
{
    if (!static_value(st.itstate)) return 0;
    return call(variant(SYM("system.panicc"), SYM("system.panicl"), SYM("system.panice")));
}

VLK_DEFUN(panicc, "system.panicc")
{
    set_count(st.state, 1);
    return call(SYM("system.gopanic"));
}
VLK_DEFUN(panicl, "system.panicl") { return call(SYM("system.gopanic")); }
VLK_DEFUN(panice, "system.panice") { return call(SYM("system.gopanic")); }

// Clears the breaks, reports "break" and, should the report return, goes
// back to the top level.
VLK_DEFUN(gopanic, "system.gopanic")
{
    ll_inton();
    clear_breaks();
    serving([] { return raise(SYM("system.panic"), SYM("internal.errbrk"), SYM("panic")); });
    Word tag = SYM("system.toplevel-tag");
    if (Word frame = ll_lookup_catch_tag(tag)) ll_throw(frame, 0);
    return ll_user_error(SELF, call(SYM("internal.find-message-error"), SYM("rizadez.throw-tag-not-found")), tag);
}

// ---- Broken pipes ----

// The first is reported; a second one, or one while an interrupt is
// pending, ends the process, as does a report that returns. Ending flushes
// the standard streams, one of which may be the broken pipe: further broken
// pipes are ignored then, so that the flush fails instead of calling this
// function again.
VLK_DEFUN(ll_sigpipe, "system.ll_sigpipe", Word signal)
{
    set_count(st.itcount, count(st.itcount) + 1);
    ll_inton();
    if (count(st.itcount) <= 1) raise(SYM("system.sigpipe"), SYM("internal.errsigpipe"), signal_text(signal));
    ::signal(SIGPIPE, SIG_IGN);
    ll_out(1);
}

// ---- Machine errors ----

VLK_DEFUN(ll_merro, "system.ll_merro", Word signal, Word dump)
{
    ll_inton();
    return call(variant(SYM("system.merroc"), SYM("system.merrol"), SYM("system.merroe")), signal, dump);
}

VLK_DEFUN(merroc, "system.merroc", Word signal, Word dump)
{
    set_count(st.state, 1);
    return call(SYM("system.com_merro"), signal, dump);
}
VLK_DEFUN(merrol, "system.merrol", Word signal, Word dump) { return call(SYM("system.com_merro"), signal, dump); }
VLK_DEFUN(merroe, "system.merroe", Word signal, Word dump) { return call(SYM("system.com_merro"), signal, dump); }

VLK_DEFUN(com_merro, "system.com_merro", Word signal, Word dump)
{
    return serving([signal, dump] { return call(SYM("internal.llmerro"), signal, dump); });
}

VLK_DEFUN(llmerro, "internal.llmerro", Word signal, Word dump)
{
    return raise(call(SYM("port-name")), SYM("internal.errmac"), signal_text(signal), dump);
}

// ---- Serving breaks at poll points ----

VLK_DEFUN(it_hard, "system.it-hard")
{
    if (!static_value(st.itstate)) return 0;
    return serving([] { return count(st.breakcount) ? call(SYM("system.it-break")) : Word(0); });
}

// The breaks are served: the break loop in debug mode, else the error
// "break". Breaks typed meanwhile are counted and can panic.
VLK_DEFUN(it_break, "system.it-break")
{
    clear_breaks();
    set_static_value(st.itstate, ll_t());
    if (call(SYM("debug")) && fbound(SYM("internal.handle-debug"))) return call(SYM("internal.handle-debug"));
    return raise(SYM("internal.user-interrupt"), SYM("internal.errbrk"), 0);
}

VLK_DEFUN(test_interrupts, "test-interrupts") { return count(st.itcount) ? call(SYM("system.it-hard")) : 0; }

void top_level()
{
    ll_check_in_roots(&st.itcount, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    st.itcount = ll_static_addr(SYM("system.itcount"));
    st.breakcount = ll_static_addr(SYM("system.breakcount"));
    st.itstate = ll_static_addr(SYM("system.itstate"));
    set_count(st.itcount, 0);
    set_count(st.breakcount, 0);
    set_static_value(st.itstate, ll_t());
    st.state = ll_static_addr(SYM("system.state"));
    set_count(st.state, 1);
    call(SYM("internal.add-message"), SYM("internal.errbrk"), STR("break"), 0, 0);
    call(SYM("internal.add-message"), SYM("internal.errsigpipe"), STR("signal SIGPIPE: %s"), 0, 0);
    call(SYM("internal.add-message"), SYM("internal.errmac"), STR("machine error: %s\n%s"),
         STR("erreur de la machine: %s\n%s"), 0);
}

}  // namespace

VLK_MODULE(vlkitmane, "standard", top_level)
