// What the functions of a library module use: their entries with the argument
// count checked and the arguments unpacked from the parameter list, calls
// through symbols, error reports in the library's conventions, catch and
// protect frames, and static cells.
#pragma once

#include <cstdarg>
#include <type_traits>
#include <utility>

#include "vlkcrt.h"

namespace vlk::kit {

using Word = LL_object;

// Parameter kinds of a module function. A Word parameter is required.
// An optional argument: given tells whether the caller passed it.
struct Opt {
    Word value;
    bool given;
    Word or_else(Word d) const { return given ? value : d; }
};
// The remaining arguments, in order.
struct Rest {
    long n;
    const Word *v;
    const Word *begin() const { return v; }
    const Word *end() const { return v + n; }
    Word operator[](long i) const { return v[i]; }
};
// The function object called (closures read their fields through it).
struct Self {
    Word f;
    // Field i of a function's user fields.
    Word field(long i) const { return reinterpret_cast<const Word *>(ll_row_ref(f, 1))[i]; }
    // System field i of a function object: the values of a closure made by
    // closure() below.
    Word system_field(long i) const { return ll_row_ref(f, 2 + size_t(i)); }
};

// A new list of the n words of a, in order; of the rest arguments.
Word list_of(long n, const Word *a);
inline Word list_of(const Rest &values) { return list_of(values.n, values.v); }
// Whether x is a list ending in (): the walk of proper-list-p, two pointers
// apart so that a circular list ends it.
bool proper_list_p(Word x);

// Reports a wrong argument count to internal.errorwna: the maximum is t when
// any number above the minimum is accepted.
Word arity_fault(const char *name, long minimum, long maximum, long given);

namespace detail {

template <class P> constexpr int kind_of()
{
    if constexpr (std::is_same_v<P, Word>) return 0;
    else if constexpr (std::is_same_v<P, Opt>) return 1;
    else if constexpr (std::is_same_v<P, Rest>) return 2;
    else {
        static_assert(std::is_same_v<P, Self>, "module function parameters are Word, Opt, Rest or Self");
        return 3;
    }
}

template <class F> struct Signature;
template <class... P> struct Signature<Word (*)(P...)> {
    static constexpr int kinds[] = {kind_of<P>()..., -1};
    static constexpr bool has_self = sizeof...(P) > 0 && kinds[0] == 3;
    static constexpr long arity = long(sizeof...(P)) - has_self;
    static constexpr bool has_rest = arity > 0 && kinds[sizeof...(P) - 1] == 2;
    static constexpr long count(int kind)
    {
        long n = 0;
        for (int k : kinds) n += k == kind;
        return n;
    }
    static constexpr long minimum = count(0);
    static constexpr long maximum = has_rest ? -1 : minimum + count(1);
    static constexpr long buffer = has_rest ? LL_MAX_SPREAD_ARGS : (maximum > 0 ? maximum : 1);

    template <class Q> static Q argument(Word self, long argc, const Word *a, long i)
    {
        if constexpr (std::is_same_v<Q, Word>) return a[i];
        else if constexpr (std::is_same_v<Q, Opt>) return Opt{i < argc ? a[i] : 0, i < argc};
        else if constexpr (std::is_same_v<Q, Rest>) return Rest{argc - i, a + i};
        else return Self{self};
    }
    template <size_t... I>
    static Word apply(Word (*body)(P...), [[maybe_unused]] Word self, [[maybe_unused]] long argc,
                      [[maybe_unused]] const Word *a, std::index_sequence<I...>)
    {
        return body(argument<P>(self, argc, a, long(I) - has_self)...);
    }
};

}  // namespace detail

// The entry of a module function D (a VLK_DEFUN): one variadic type for every
// function object, as the calling convention wants.
template <class D> Word entry(Word self, long argc, ...)
{
    using S = detail::Signature<decltype(&D::body)>;
    if (argc < S::minimum || argc > S::buffer || (!S::has_rest && argc > S::maximum))
        return arity_fault(D::name, S::minimum, S::maximum, argc);
    Word a[S::buffer];
    va_list ap;
    va_start(ap, argc);
    for (long i = 0; i < argc; i++) a[i] = va_arg(ap, Word);
    va_end(ap);
    return S::apply(&D::body, self, argc, a, std::make_index_sequence<S::arity + S::has_self>{});
}

// Calls through a symbol's function cell (late binding), or a function object.
template <class... A> inline Word call(Word symbol, A... args)
{
    Word f = ll_symbol_function(symbol);
    return ll_function_code(f)(f, long(sizeof...(A)), Word(args)...);
}
using vlk::call_velk;
template <class... A> inline Word funcall(Word function, A... args) { return call_velk(function, args...); }
// A closure: a function object of code (an entry, see VLK_ENTRY) whose
// system fields hold values, in order, and which has no user field.
template <class... A> Word closure(LL_code code, A... values)
{
    const Word v[] = {Word(values)..., 0};
    Word f = lli_make_function(code, long(sizeof...(A)), 0);
    for (size_t i = 0; i < sizeof...(A); i++) ll_row_set(f, 2 + i, v[i]);
    return f;
}
// Calls with a counted array of arguments (at most 60).
inline Word call_array(Word symbol, long n, const Word *a) { return ll_array_apply(ll_symbol_function(symbol), n, a); }
// Whether a symbol's function cell holds a defined function: paths that need
// a function of a module elaborated later are skipped while it is undefined.
inline bool fbound(Word symbol)
{
    Word f = ll_symbol_function(symbol);
    return f != 0 && ll_row_clan_word(f) != LL_CW_UNDEFINED_FUNCTION;
}

// The symbol of a dotted name, interned once into a kernel cell.
#define VLK_NAMED(dotted)                                                                                \
    ([]() {                                                                                              \
        static LL_object cell_;                                                                          \
        return vlk_symbol_by_name(&cell_, dotted);                                                       \
    }())

// Error reports. `error` is called through its symbol with the caller, the
// message record of internal.find-message-error for the message name, and the
// values; its value, when it returns, is the result of the reporting function.
template <class... A> Word raise(Word caller, Word message_name, A... values)
{
    Word message = call(VLK_NAMED("internal.find-message-error"), message_name);
    return call(vlkcrtbss[VLK_BSS_ERROR], caller, message, Word(values)...);
}
// The same with the message symbol itself in place of its record.
template <class... A> Word raise_symbol(Word caller, Word message_name, A... values)
{
    return call(vlkcrtbss[VLK_BSS_ERROR], caller, message_name, Word(values)...);
}
// "the argument is not a <type>": internal.verification-failed-1 with the
// expected type, the argument's name and the value.
Word not_a(Word caller, Word type, Word argument_name, Word value);
// The same for the type <int>, the most common check.
Word not_int(Word caller, Word argument_name, Word value);

// Catch and protect frames of the dynamic stack around a body. The body's C++
// frame must hold no object with a destructor: a throw leaves by a jump.
// catch_throw answers the body's value, or the thrown value when a throw to
// tag reached the catch; *thrown tells which.
template <class Body> Word catch_throw(Word tag, Body body, bool *thrown = nullptr)
{
    LLJMP_BUF buffer;
    if (LLSETJMP(buffer)) {
        if (thrown) *thrown = true;
        return ll_last_throw_value();
    }
    ll_push_catch_frame(tag, buffer);
    Word value = body();
    ll_pop_catch_frame();
    if (thrown) *thrown = false;
    return value;
}
// Runs body, then cleanup, also when body leaves by a throw or an error.
template <class Body, class Cleanup> Word protect(Body body, Cleanup cleanup)
{
    LLJMP_BUF buffer;
    if (LLSETJMP(buffer)) {
        cleanup();
        ll_continue_unwinding();
    }
    ll_push_protect_frame(buffer);
    Word value = body();
    ll_pop_protect_frame(buffer);
    cleanup();
    return value;
}

// One message of a module: its dotted name, its English and French texts
// (nullptr for a message that has no French text).
struct MessageText {
    const char *name, *english, *french;
};
// Registers a module's messages in order with internal.add-message; a
// registry not yet elaborated leaves them unregistered.
template <size_t N> void add_messages(const MessageText (&messages)[N])
{
    Word add = vlk_string2symbol("internal.add-message");
    if (!fbound(add)) return;
    for (const MessageText &m : messages)
        call(add, vlk_string2symbol(m.name), ll_make_string_copying_c(m.english),
             m.french ? ll_make_string_copying_c(m.french) : Word(0), Word(0));
}

// The value cell of a global variable (a static cell: a cons whose car is the
// value, the undef marker while unbound).
inline Word static_value(Word cell) { return ll_car(cell); }
inline void set_static_value(Word cell, Word v) { reinterpret_cast<Word *>(cell)[0] = v; }

// A slot that C++ code reads by position (metaobjects, streams, nodes): its
// name and the position the code assumes. Written once per class, in one
// table, and checked once the library that makes the class is elaborated.
struct SlotPosition {
    const char *slot;  // dotted name of the slot's symbol
    long position;
};
// Checks each slot of the table against the class: position_of is called
// with the class and the slot's symbol and must answer the fixnum assumed. A
// mismatch is a fault of the build, so it ends the process naming the class
// and the slot.
void check_slot_positions(Word klass, Word position_of, const SlotPosition *table, long n);

}  // namespace vlk::kit
