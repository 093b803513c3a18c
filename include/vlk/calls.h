/* Function objects, the calling convention, static variable cells and the
 * apply family.
 *
 * Function object (clan 32), s system and u user fields, body 16 + 8(s + u):
 *   word 0      the code pointer (an LL_code);
 *   word 1      the address of the first user field (word 2 + s of this row);
 *   words 2..   the s system fields (closure values), then the u user fields.
 * The field counts are not stored: they follow from word 1 and the body length.
 * Small function (clan 31): word 0 the code pointer, then n fields; body 8 + 8n.
 *
 * Calling convention: every entry is called as code(self, argc, a1, ..., an),
 * self the function object called through, argc the count, each argument and
 * the result one value word; at most LL_MAX_SPREAD_ARGS arguments are spread.
 * Callers and callees share the one variadic type LL_code. */
#ifndef VLK_CALLS_H
#define VLK_CALLS_H

#include "object.h"
#include "symbols.h"

VLK_BEGIN_C

typedef LL_object (*LL_code)(LL_object self, long argc, ...);

#define LL_MAX_SPREAD_ARGS 60

static inline LL_code ll_function_code(LL_object f) { return *(LL_code *)f; }
static inline void ll_set_symbol_function(LL_object sym, LL_object f) { ((LL_object *)sym)[1] = f; }

/* Calls: through a function object, and through a symbol's function cell. */
#define LL_FUNCALL(f, ...) (ll_function_code(f)((f), __VA_ARGS__))
#define LL_SFUNCALL(sym, ...) LL_FUNCALL(ll_symbol_function(sym), __VA_ARGS__)

/* Construction. Counts are raw unless marked fixnum. */
LL_object lli_make_function(LL_code code, long s, long u);
LL_object vlk_elab_make_initialized_function(LL_code code, long s, long u);
LL_object vlk_elab_make_symbol_function(LL_object symbol, LL_code code, LL_object s_fixnum);
LL_object vlk_elab_make_initialized_smallfunction(LL_code code, long n);
LL_object abc_copy_function(LL_object template_function);
/* 8 x the field counts, raw: the fields' byte lengths. */
long llv_len_function_system_fields(LL_object f);
long llv_len_function_user_fields(LL_object f);

/* Spread calls: n from 0 to 60 words of a; any other n is reported. */
LL_object ll_array_apply(LL_object f, long n, const LL_object *a);
/* Calls with an argument-list frame's values, after k leading arguments. */
LL_object ll_multiple_apply(LL_object f, LL_object frame);
LL_object ll_multiple_apply1(LL_object f, LL_object a1, LL_object frame);
LL_object ll_multiple_apply2(LL_object f, LL_object a1, LL_object a2, LL_object frame);
LL_object ll_multiple_apply3(LL_object f, LL_object a1, LL_object a2, LL_object a3, LL_object frame);
LL_object ll_multiple_apply4(LL_object f, LL_object a1, LL_object a2, LL_object a3, LL_object a4,
                             LL_object frame);
LL_object ll_multiple_apply5(LL_object f, LL_object a1, LL_object a2, LL_object a3, LL_object a4,
                             LL_object a5, LL_object frame);

/* The undefined function: word 109 of vlkcrtbss, clan 77. */
void ll_init_function(void);
void ll_set_undefined_function(LL_object f);
LL_object ll_initial_undefined_function(LL_object self, long argc, ...);

/* Static variable cells: a cons whose car is the value (the undef marker while
 * unbound), entered in the static table under the variable's name symbol. */
void ll_init_static_table(void);
LL_object ll_static_addr(LL_object name);
LL_object vlk_gboundp(LL_object name);
LL_object vlk_check_static(LL_object cell);

/* The apply family: Velk functions whose code is in the kernel. */
void LL_DEFUN(const char *package, const char *name, LL_code code);
void ll_init_apply(void);
LL_object ll_functionp(LL_object x);

VLK_END_C

#ifdef __cplusplus
namespace vlk {
/* A call of a function object from C++, the count taken from the arguments. */
template <class... Args> inline LL_object call_velk(LL_object function, Args... args)
{
    return ll_function_code(function)(function, long(sizeof...(Args)), LL_object(args)...);
}
/* The one way kernel and library C++ calls a Velk function by its dotted
 * name: the symbol is interned once into *cell (then a root), and its function
 * cell is read at each call, so the last definition wins. */
inline LL_object named_function(LL_object *cell, const char *dotted)
{
    return ll_symbol_function(vlk_symbol_by_name(cell, dotted));
}
template <class... Args> inline LL_object call_named(LL_object *cell, const char *dotted, Args... args)
{
    return call_velk(named_function(cell, dotted), args...);
}
}  // namespace vlk
#endif

#endif
