/* The header that generated C code includes: the kernel's C interface and the
 * macros compiled modules use without a call. Valid C and C++. */
#ifndef LLINCLUDES_H
#define LLINCLUDES_H

#include "vlkcrt.h"

/* The inline object test: x is a live row start when it is a multiple of 16
 * below 4 GB and the INVALID flag of its quantum, in the bitmap page found
 * through the directory in word 18 of vlkcrtbss, is clear. */
#define LLO_PRED_ARRAYP(x)                                                                              \
    ((((LL_object)(x)) & 15) == 0 && ((LL_object)(x)) < VLK_HEAP_LIMIT &&                            \
     !((((uint32_t **)vlkcrtbss[18])[((LL_object)(x)) >> 19][(((LL_object)(x)) >> 8) & 2047] >>        \
        ((((LL_object)(x)) >> 3) & 31)) &                                                             \
       1))

/* ---- A module's literal vector and its elaboration ----
 * Generated code holds its literal vector as an LL_vector, the address of the
 * vector's body, and reads entry i as v[i]. The literal text is an array of
 * chunk pointers returned as an LL_object by the module's code-init function. */
#define LLCONST const
typedef LL_object *LL_vector;

#define LL_INT2OBJ(n) ll_int2obj(n)
/* The symbol held by a literal-vector entry. */
#define LL_LSYMBOL(entry) ((LL_object)(entry))
#define LL_LISP_OBJECT(x) ((LL_object)(x))

/* Registers the module's literal-vector cell as a root. */
#define llo_register_object(cell) ll_check_in_module_root((LL_object *)&(cell))
/* The literal primitives as generated code calls them: on the chunk array
 * given as an LL_object and on LL_vectors. */
#define ll_decode_literals(text) ((LL_vector)ll_decode_literals((const char *const *)(text)))
#define ll_shrink_literals(vector, k) ((LL_vector)ll_shrink_literals((LL_object)(vector), (k)))

/* A call through a symbol's function cell: args is the parenthesized list
 * (function, count, arguments...) of the calling convention. */
#define LL_FVAL(s) ll_symbol_function(s)
#define LO_SFUNCALL(s, args) (ll_function_code(LL_FVAL(s)) args)

/* An exported function: the function object of code f with n (a fixnum)
 * closure fields becomes the function of symbol q, which s also names. */
#define LLABC_OFENTRY(s, q, f, n) vlk_elab_make_symbol_function((q), (LL_code)(f), (n))

#endif
