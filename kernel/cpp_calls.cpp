// C++ call support: the code of overloaded- and member-function objects, the
// general call of one C++ signature, the callback tables and the set-up that
// fetches the C++ interface run time's tables once.
#include "vlk/cpp_calls.h"

#include <cstdarg>

#include "roots.h"
#include "vlk/calls.h"
#include "vlk/errors.h"
#include "vlk/heap.h"
#include "vlk/stack.h"
#include "vlk/state.h"
#include "vlk/symbols.h"
#include "vlk/tables.h"

#include "vlk/image.h"
#include "vlk/modules.h"
#include "vlk/print.h"
#include "spread_args.h"

namespace {

using vlk::named_function;

// Words of the run time's objects that the kernel reads.
enum { kFnName = 1, kMemberStub = 2, kMemberReceiverType = 3, kMemberResultType = 4 };
enum { kClassMemberCache = 12 };
enum { kConverterSuper = 1, kConverterResult = 3 };

// Dispatchers: entries 0 to 15 take the object and that many arguments, entry
// 16 any number; calls with more than 59 arguments are argument faults.
constexpr long kSpreadDispatchers = 16;
constexpr long kMaxOverloadedArgs = 59;
constexpr long kMaxExternArgs = LL_MAX_SPREAD_ARGS;

// The values vlk_init_cpp fetches, each cell a root of type 0 once set up.
struct CppState {
    LL_object prototypes;       // vector of the 17 dispatchers
    LL_object class_table_cell; // static cell of telos.class-table
    LL_object no_member_message;
    LL_object no_res_converter_message;
    LL_object member_overloaded_clan; // a clan word
    LL_object base_classes;
    LL_object class_table;
    LL_object converters;
    LL_object void_symbol;
};
CppState cpp;

// The callback tables, each cell a root of type 2 once installed.
LL_object callback_table;
LL_object compiled_callback_table;

// One cell per Velk function called by name.
struct NamedCells {
    LL_object erroroob, error, no_member, lookup_member, casters, prototypes, base_classes, class_table,
        converters, find_message, type_clan, class_name;
};
NamedCells named;

LL_object table_get(LL_object table, LL_object key) { return vlk_get_hash_table_eq_1_fn(table, key); }

void set_root(LL_object *cell, LL_object value, long type)
{
    vlk::check_in_root_once(cell, 1, type);
    *cell = value;
}

// Installs a callback table in its cell, registered once, inside the kernel
// library's elaboration bracket.
LL_object install_callback_table(LL_object *cell, LL_object table)
{
    vlk_library_elaboration_starting("libvlkcrt");
    set_root(cell, table, VLK_SEG_PRIVATE_BSS);
    vlk_library_elaboration_ending("libvlkcrt");
    return 0;
}

// Calls dispatcher n (or 16 beyond 15) with words[0 .. n]: the function
// object and its n arguments.
LL_object dispatch(long n, const LL_object *words)
{
    LL_object dispatcher = ll_row_ref(cpp.prototypes, n < kSpreadDispatchers ? n : kSpreadDispatchers);
    return ll_array_apply(dispatcher, n + 1, words);
}

// The class of a value: element (clan word div 4) of the current class vector.
LL_object class_of(LL_object x)
{
    LL_object classes = cpp.class_table_cell ? ll_car(cpp.class_table_cell) : 0;
    if (!ll_rowp(classes) || ll_row_clan_word(classes) != LL_CW_VECTOR) return 0;
    size_t clan = size_t(ll_object_clan(x)) >> 2;
    return clan < ll_vector_length(classes) ? ll_row_ref(classes, clan) : 0;
}

// The overload of member name for class c, from the class's cache when it has it.
LL_object lookup_member_fn_ovl(LL_object function, LL_object name, LL_object c)
{
    if (c == 0 || table_get(cpp.base_classes, c) == 0) return 0;
    LL_object cache = ll_row_ref(c, kClassMemberCache);
    if (cache) {
        LL_object o = table_get(cache, name);
        if (o) return o;
    }
    return slow_lookup_member_fn_ovl(function, name, c, c);
}

// The result converter of type id t, following aliases and supers; () after
// reporting the error when there is none.
LL_object find_res_converter(LL_object caller, LL_object t)
{
    LL_object r = t;
    for (;;) {
        LL_object entry = table_get(cpp.converters, r);
        if (entry == 0) {
            vlk_error3(caller, cpp.no_res_converter_message, r);
            return 0;
        }
        if (ll_row_clan_word(entry) == LL_CW_SYMBOL) {
            r = entry;
            continue;
        }
        LL_object converter = ll_row_ref(entry, kConverterResult);
        if (converter) return converter;
        r = ll_row_ref(entry, kConverterSuper);
        if (r == 0) {
            vlk_error3(caller, cpp.no_res_converter_message, t);
            return 0;
        }
    }
}

LL_object convert_result(LL_object caller, LL_object result, LL_object type)
{
    if (type == cpp.void_symbol) return 0;
    LL_object converter = find_res_converter(caller, type);
    return converter ? vlk::call_velk(converter, caller, result, type) : 0;
}

// The member-overloaded object's stub called on the receiver's C++ pointer,
// cast along the class's casters to the class the stub expects.
LL_object call_member_stub(LL_object o, LL_object name, LL_object c, LL_object receiver)
{
    LL_object pointer = ll_row_ref(receiver, 0);
    LL_object target = table_get(cpp.class_table, ll_row_ref(o, kMemberReceiverType));
    if (target)
        for (LL_object l = vlk_casters(c, target); l; l = ll_cdr(l)) pointer = vlk::call_velk(ll_car(l), pointer);
    auto stub = reinterpret_cast<LL_object (*)(LL_object)>(ll_row_ref(o, kMemberStub));
    LL_object result = stub(pointer);
    return convert_result(name, result, ll_row_ref(o, kMemberResultType));
}

}  // namespace

extern "C" {

// Calls a C function of n word arguments (0 to 60) and answers its word.
LL_object vlk_call_c_words(void *function, long n, const LL_object *a)
{
    switch (n) {
    case 0: return reinterpret_cast<LL_object (*)()>(function)();
#define VLK_C_CASE(n)                                                                             \
    case n: {                                                                                     \
        using F = LL_object (*)(VLK_WORD_TYPES_##n);                                              \
        return reinterpret_cast<F>(function)(VLK_ARGS_##n(a));                                    \
    }
        VLK_FOR_EACH_SPREAD_COUNT(VLK_C_CASE)
#undef VLK_C_CASE
    }
    return 0;
}

// ---- Velk functions called by name

LL_object vlk_erroroob(LL_object caller, LL_object value)
{
    return vlk::call_velk(named_function(&named.erroroob, "internal.erroroob"), value, caller);
}

LL_object vlk_error3(LL_object caller, LL_object message, LL_object value)
{
    return vlk::call_velk(named_function(&named.error, "error"), caller, message, value);
}

LL_object vlk_no_ovl_memfn(LL_object name, LL_object klass)
{
    return vlk::call_velk(named_function(&named.no_member, "internal.no-member-function-overloaded"), name, klass);
}

LL_object slow_lookup_member_fn_ovl(LL_object function, LL_object name, LL_object klass, LL_object klass2)
{
    return vlk::call_velk(named_function(&named.lookup_member, "internal.lookup-member-fn-ovl-exported"), function,
                          name, klass, klass2);
}

LL_object vlk_casters(LL_object klass, LL_object target)
{
    return vlk::call_velk(named_function(&named.casters, "internal.casters"), klass, target);
}

LL_object vlk_find_ovl_protos(void)
{
    return vlk::call_velk(named_function(&named.prototypes, "internal.overloaded-prototypes"));
}

LL_object vlk_cpp_base_classes(void)
{
    return vlk::call_velk(named_function(&named.base_classes, "internal.cpp-base-classes"));
}

LL_object vlk_cpp_class_table(void)
{
    return vlk::call_velk(named_function(&named.class_table, "internal.cpp-class-table"));
}

LL_object vlk_cpp_converters(void)
{
    return vlk::call_velk(named_function(&named.converters, "internal.cpp-converters"));
}

LL_object vlk_find_msg(LL_object symbol)
{
    return vlk::call_velk(named_function(&named.find_message, "find-message"), symbol);
}

LL_object vlk_type_clan(LL_object symbol)
{
    return vlk::call_velk(named_function(&named.type_clan, "type-clan"), symbol);
}

LL_object vlk_class_name(LL_object klass)
{
    return vlk::call_velk(named_function(&named.class_name, "class-name"), klass);
}

// ---- Callbacks

LL_object vlk_set_callback_ht(LL_object table) { return install_callback_table(&callback_table, table); }

LL_object vlk_set_compiled_callback_ht(LL_object table)
{
    return install_callback_table(&compiled_callback_table, table);
}

LL_object vlk_find_callback(LL_object type_symbol, long index)
{
    if (callback_table == 0) return 0;
    LL_object slots = table_get(callback_table, type_symbol);
    if (!ll_rowp(slots) || index < 0 || size_t(index) >= ll_vector_length(slots)) return 0;
    return ll_row_ref(slots, size_t(index));
}

LL_object vlk_find_compiled_callback(LL_object symbol)
{
    return compiled_callback_table ? table_get(compiled_callback_table, symbol) : 0;
}

// ---- Function-object code

LL_object vlk_ovl_fn_prototype(LL_object self, long argc, ...)
{
    if (argc < 0 || argc > kMaxOverloadedArgs)
        return llabc_argument_fault(ll_row_ref(self, kFnName), 0, kMaxOverloadedArgs, argc);
    LL_object words[kMaxOverloadedArgs + 1];
    words[0] = self;
    va_list ap;
    va_start(ap, argc);
    for (long i = 1; i <= argc; i++) words[i] = va_arg(ap, LL_object);
    va_end(ap);
    return dispatch(argc, words);
}

LL_object vlk_member_fn_proto(LL_object self, long argc, ...)
{
    LL_object name = ll_row_ref(self, kFnName);
    if (argc < 1 || argc > kMaxOverloadedArgs) return llabc_argument_fault(name, 1, kMaxOverloadedArgs, argc);
    LL_object words[kMaxOverloadedArgs + 1];
    va_list ap;
    va_start(ap, argc);
    for (long i = 1; i <= argc; i++) words[i] = va_arg(ap, LL_object);
    va_end(ap);
    LL_object receiver = words[1];
    LL_object c = class_of(receiver);
    LL_object o = lookup_member_fn_ovl(self, name, c);
    if (o == 0) return vlk_no_ovl_memfn(name, c);
    if (ll_rowp(o) && LL_object(ll_row_clan_word(o)) == cpp.member_overloaded_clan)
        return call_member_stub(o, name, c, receiver);
    words[0] = o;
    return dispatch(argc, words);
}

LL_object vlk_callextern_multiple(void *function, LL_object caller, LL_object types, LL_object converters,
                                  LL_object result_type, LL_object result_converter, LL_object frame)
{
    long m = ll_obj2int(ll_multiple_length(frame));
    if (m > kMaxExternArgs) {
        ll_lisp_error("internal", "callextern-multiple", "internal", "apply-too-many-args", ll_int2obj(m),
                      ll_int2obj(kMaxExternArgs), LL_object(0));
        return 0;
    }
    LL_object words[kMaxExternArgs];
    for (long i = 0; i < m; i++)
        words[i] = vlk::call_velk(ll_row_ref(converters, size_t(i)), caller, ll_multiple_nth(frame, ll_int2obj(i)),
                                  ll_row_ref(types, size_t(i)));
    LL_object result = vlk_call_c_words(function, m, words);
    if (result_type == cpp.void_symbol) return 0;
    return vlk::call_velk(result_converter, caller, result, result_type);
}

// ---- Set-up

LL_object vlk_init_cpp(void)
{
    LL_object class_table_name = vlk_string2symbol("telos.class-table");
    set_root(&cpp.void_symbol, vlk_string2symbol("void"), VLK_SEG_PRIVATE_DATA);
    vlk_library_elaboration_starting("libvlkcrt");
    auto store = [](LL_object *cell, LL_object value) { set_root(cell, value, VLK_SEG_PRIVATE_DATA); };
    store(&cpp.prototypes, vlk_find_ovl_protos());
    store(&cpp.class_table_cell, ll_static_addr(class_table_name));
    store(&cpp.no_member_message, 0);
    store(&cpp.no_res_converter_message, 0);
    cpp.no_member_message = vlk_find_msg(vlk_string2symbol("internal.no-member-fn-overloaded"));
    cpp.no_res_converter_message = vlk_find_msg(vlk_string2symbol("internal.no-res-converter"));
    store(&cpp.member_overloaded_clan, vlk_type_clan(vlk_string2symbol("internal.<member-overloaded-0>")));
    store(&cpp.base_classes, vlk_cpp_base_classes());
    store(&cpp.class_table, vlk_cpp_class_table());
    store(&cpp.converters, vlk_cpp_converters());
    vlk_proclaim_elab_lib_code_ptr(reinterpret_cast<void *>(&vlk_ovl_fn_prototype));
    vlk_proclaim_elab_lib_code_ptr(reinterpret_cast<void *>(&vlk_member_fn_proto));
    vlk_proclaim_elab_lib_code_ptr(reinterpret_cast<void *>(&vlk_callextern_multiple));
    vlk_library_elaboration_ending("libvlkcrt");
    return 0;
}

}  // extern "C"
