// Module vlkconds: the condition classes <condition>, <error>,
// internal.<read-error> and <exit> (structures, inherited fields first, with
// unsafe accessors that are their own setf inverses and constructors),
// conditionp, and the class of handler functions, <handler-function>.
//
// <handler-function> is a function class under <generic-function>; it is made
// only once the object system makes instances of classes (make-instance is a
// generic function and <function-class> a metaclass). Until then the handler
// module makes its handlers as plain generic functions.
#include "record_types.h"
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;
using vlk::records::constant_initfunction;
using vlk::records::define_record_type;
using vlk::records::RecordType;

VLK_LITERALS(sym("unknown"), elab(sym("zero")), elab(sym("false")), elab(sym("conditionp")),
             elab(sym("<condition>")), elab(sym("<handler-function>")), elab(sym("<function-class>")),
             elab(sym("<generic-function>")), elab(sym("make-instance")), elab(sym("telos.find-class")),
             elab(sym("telos.low.function-class-function-prototyper")), elab(kw("function-prototyper")),
             elab(sym("telos.make-class")), elab(sym("metaclassp")), elab(sym("generic-function-p")),
             elab(sym("telos.make-predicate-generic-function")), elab(sym("internal.add-message")),
             elab(sym("internal.called-outside-handlers")), elab(str("called outside a handler scope")),
             elab(str("appelé hors de la portée d'un handler")))

// The default caller of an <error>.
struct unknown_caller {
    static constexpr const char *name = "<error>-lambda";
    static Word body() { return SYM("unknown"); }
};

// The symbols of the condition classes, their accessors and constructors.
Word kept_symbols;

constexpr const char *condition_fields[] = {"message", "message-arguments"};
constexpr const char *error_fields[] = {"caller"};
constexpr const char *read_error_fields[] = {"file", "line", "column"};
constexpr const char *exit_fields[] = {"status"};

template <size_t N> constexpr long count(const char *const (&)[N]) { return long(N); }

void define_condition_classes()
{
    Word nil = constant_initfunction(SYM("false"), 0);
    Word nils[] = {nil, nil, nil};
    RecordType condition = {"<condition>", "condition-", "make-condition", condition_fields,
                            count(condition_fields)};
    define_record_type(condition, nils, &kept_symbols);

    Word caller[] = {vlk_elab_make_initialized_function(&entry<unknown_caller>, 0, 0)};
    RecordType error = {"<error>", "condition-", "make-error", error_fields, count(error_fields), "<condition>"};
    define_record_type(error, caller, &kept_symbols);

    RecordType read_error = {"internal.<read-error>", "internal.read-error-", "internal.make-read-error",
                             read_error_fields, count(read_error_fields), "<error>"};
    define_record_type(read_error, nils, &kept_symbols);

    Word status[] = {constant_initfunction(SYM("zero"), ll_int2obj(0))};
    RecordType exit = {"<exit>", "exit-", "make-exit", exit_fields, count(exit_fields), "<condition>"};
    define_record_type(exit, status, &kept_symbols);
}

// Whether the object system makes instances of function classes.
bool function_classes_ready()
{
    if (!fbound(SYM("telos.find-class")) || !fbound(SYM("metaclassp"))) return false;
    Word metaclass = call(SYM("telos.find-class"), SYM("<function-class>"));
    return metaclass && call(SYM("metaclassp"), metaclass) &&
           call(SYM("generic-function-p"), ll_symbol_function(SYM("make-instance")));
}

// Handler functions are made as generic functions are: the class takes the
// function prototyper of <generic-function>.
void define_handler_function_class()
{
    Word generic = call(SYM("telos.find-class"), SYM("<generic-function>"));
    Word prototyper = call(SYM("telos.low.function-class-function-prototyper"), generic);
    call(SYM("telos.make-class"), SYM("<function-class>"), SYM("<handler-function>"), ll_make_cons(generic, 0), 0,
         ll_make_cons(KEY("function-prototyper"), ll_make_cons(prototyper, 0)));
}

void top_level()
{
    ll_check_in_roots(&kept_symbols, 1, VLK_SEG_PRIVATE_BSS);
    if (function_classes_ready()) define_handler_function_class();
    define_condition_classes();
    kept_symbols = ll_make_cons(SYM("conditionp"), kept_symbols);
    ll_set_symbol_function(SYM("conditionp"),
                           call(SYM("telos.make-predicate-generic-function"), SYM("conditionp"), SYM("<condition>")));
    call(SYM("internal.add-message"), SYM("internal.called-outside-handlers"), STR("called outside a handler scope"),
         STR("appelé hors de la portée d'un handler"), 0);
}

}  // namespace

VLK_MODULE(vlkconds, "standard", top_level)
