/* C++ call support: what stub files of bound C++ code and the function objects
 * of bound C++ functions call in the kernel.
 *
 * Objects of the C++ interface run time that the kernel reads:
 *   bound-function object (overloaded, member, signature): word 0 the code,
 *     word 1 the name (a symbol);
 *   member-overloaded object (one signature, the receiver its only argument):
 *     word 2 the stub (one word in, one word out), word 3 the receiver's
 *     pointer type id, word 4 the result type id;
 *   proxy: word 0 the C++ pointer;
 *   C++ interface class: word 12 its member cache (a one-key eq table from
 *     member name to overload) or ();
 *   converter table entry: a type id (an alias) or a <cpp-converter> row,
 *     word 1 the super type id or (), word 3 the result converter or ();
 *   converter: a Velk function of (caller, value, type id).
 *
 * Integer conversions: C long is 64 bits. long and unsigned long take their
 * whole range; int, short and signed char are checked against the 32-bit signed
 * range and unsigned int and unsigned short against the 32-bit unsigned range,
 * then truncated. A value out of range calls vlk_erroroob and answers 0. */
#ifndef VLK_CPP_CALLS_H
#define VLK_CPP_CALLS_H

#include "object.h"

VLK_BEGIN_C

/* Big-int to C integer, with the range error naming caller. */
long vlk_b_to_long(LL_object b, LL_object caller);
int vlk_b_to_int(LL_object b, LL_object caller);
unsigned long vlk_b_to_ulong(LL_object b, LL_object caller);
unsigned int vlk_b_to_uint(LL_object b, LL_object caller);
short vlk_b_to_short(LL_object b, LL_object caller);
unsigned short vlk_b_to_ushort(LL_object b, LL_object caller);
signed char vlk_b_to_schar(LL_object b, LL_object caller);

/* C integer to Velk integer: a fixnum, or a big-int outside the fixnum range.
 * The short and char forms take the low 16 or 8 bits of their argument. */
LL_object vlk_long_to_vlkint(long v);
LL_object vlk_int_to_vlkint(int v);
LL_object vlk_ulong_to_vlkint(unsigned long v);
LL_object vlk_uint_to_vlkint(unsigned int v);
LL_object vlk_short_to_vlkint(long v);
LL_object vlk_ushort_to_vlkint(unsigned long v);
LL_object vlk_schar_to_vlkint(long v);

/* The same, of the value a pointer points at. */
LL_object vlk_longr_to_vlkint(const long *p);
LL_object vlk_ulongr_to_vlkint(const unsigned long *p);
LL_object vlk_intr_to_vlkint(const int *p);
LL_object vlk_uintr_to_vlkint(const unsigned int *p);
LL_object vlk_shortr_to_vlkint(const short *p);
LL_object vlk_ushortr_to_vlkint(const unsigned short *p);
LL_object vlk_scharr_to_vlkint(const signed char *p);

/* Store v into the cell with the cell's width; answer v. */
long vlk_init_longr(long *cell, long v);
unsigned long vlk_init_ulongr(unsigned long *cell, unsigned long v);
int vlk_init_intr(int *cell, int v);
unsigned int vlk_init_uintr(unsigned int *cell, unsigned int v);
short vlk_init_shortr(short *cell, short v);
unsigned short vlk_init_ushortr(unsigned short *cell, unsigned short v);
signed char vlk_init_scharr(signed char *cell, signed char v);

/* Callback tables: one-key eq tables handed over by the run time. */
LL_object vlk_set_callback_ht(LL_object table);
LL_object vlk_set_compiled_callback_ht(LL_object table);
/* Element index (raw) of the interpreted-callback vector of the type; () when
 * the table holds no vector for the type or the index is outside it. */
LL_object vlk_find_callback(LL_object type_symbol, long index);
LL_object vlk_find_compiled_callback(LL_object symbol);

/* Function-object code of overloaded and member functions. */
LL_object vlk_ovl_fn_prototype(LL_object self, long argc, ...);
LL_object vlk_member_fn_proto(LL_object self, long argc, ...);
/* One C++ signature: converts the values of an argument-list frame, calls the
 * C function (taking and answering words) with them and converts its result. */
LL_object vlk_callextern_multiple(void *function, LL_object caller, LL_object types, LL_object converters,
                                  LL_object result_type, LL_object result_converter, LL_object frame);
LL_object vlk_init_cpp(void);
/* Calls a C function taking n words (0 to 60) with the words of a, and
 * answers the word it returns. */
LL_object vlk_call_c_words(void *function, long n, const LL_object *a);

/* Velk functions called by name. */
LL_object vlk_erroroob(LL_object caller, LL_object value);
LL_object vlk_error3(LL_object caller, LL_object message, LL_object value);
LL_object vlk_no_ovl_memfn(LL_object name, LL_object klass);
LL_object slow_lookup_member_fn_ovl(LL_object function, LL_object name, LL_object klass, LL_object klass2);
LL_object vlk_casters(LL_object klass, LL_object target);
LL_object vlk_find_ovl_protos(void);
LL_object vlk_cpp_base_classes(void);
LL_object vlk_cpp_class_table(void);
LL_object vlk_cpp_converters(void);
LL_object vlk_find_msg(LL_object symbol);
LL_object vlk_type_clan(LL_object symbol);
LL_object vlk_class_name(LL_object klass);

VLK_END_C

#endif
