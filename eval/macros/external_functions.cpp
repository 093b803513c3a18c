// Module vlkextm: Velk functions that call C functions of the process by
// name. An external interface names how a Velk value becomes a machine word
// (argument converter), how a machine word becomes a Velk value (result
// converter) and the verifiers each must satisfy; defextern and
// internal.extern-lambda build a function from the interfaces of its
// arguments and result around an extern-funcall.
//
// Machine words are 64 bits. A C int comes back in the low 32 bits of the
// word (the upper half is not defined), so the int conversions read those 32
// bits sign-extended: the exact value, a big-int beyond the fixnum range. The
// interface <integer> carries a whole C long each way.
#include "forms.h"
#include "io/io_kit.h"

namespace {
using namespace vlk::kit;
using namespace vlk::macros;
using vlk::io::is_string;

VLK_LITERALS(sym("defextern"), sym("internal.extern-lambda"), sym("defun"), sym("lambda"), sym("let"), sym("verify"),
             sym("extern-funcall"), sym("if"), sym("eq"), sym("progn"), sym("t"), sym("ptr"), sym("internal.make-ptr"),
             sym("address-ptr"), sym("ptr-address"), sym("ptr-float"), sym("ptr-string"), sym("internal.c-int-value"),
             sym("internal.c-long-value"), sym("internal.c-long-word"), sym("internal.<external-interface>"),
             sym("internal.new-structure"), sym("internal.find-external-interface"),
             sym("internal.use-compilation-definition"), sym("external-interface"), sym("htref"),
             sym("internal.htref-set"), sym("id-name"), sym("gensym"), sym("internal"), sym("<symbol>"), sym("name"),
             sym("argument-converter"), sym("result-converter"), sym("argument-verifier"), sym("result-verifier"),
             sym("errsym"), sym("errnla"), sym("errnsa"), sym("errnia"), sym("erroob"), sym("internal.bad-interface"),
             sym("internal.arg-interface"), sym("internal.ret-interface"), sym("internal.no-void-arg"), kw("name"),
             kw("argument-converter"), kw("result-converter"), kw("argument-verifier"), kw("result-verifier"),
             str("result-"), elab(sym("internal.add-external-interface")), elab(sym("make-hash-table")),
             elab(sym("vector")), elab(sym("<object>")), elab(sym("<structure-class>")), elab(sym("unsafe")),
             elab(sym("internal.make-structure")), elab(sym("internal.make-accessor")), elab(sym("internal.name")),
             elab(sym("internal.argument-converter")), elab(sym("internal.result-converter")),
             elab(sym("internal.argument-verifier")), elab(sym("internal.result-verifier")),
             elab(sym("internal.external-interface-name")), elab(sym("internal.identity")),
             elab(sym("internal.convert-void-arg")), elab(sym("internal.convert-void-result")),
             elab(sym("internal.convert-int-arg")), elab(sym("internal.convert-int-result")),
             elab(sym("internal.convert-float-result")), elab(sym("internal.convert-string-result")),
             elab(sym("internal.convert-boolean-arg")), elab(sym("internal.convert-boolean-result")),
             elab(sym("internal.convert-address-arg")), elab(sym("internal.convert-address-result")),
             elab(sym("internal.convert-long-arg")), elab(sym("internal.convert-long-result")), elab(sym("void")),
             elab(sym("<int>")), elab(sym("<float>")), elab(sym("<string>")), elab(sym("<vector>")),
             elab(sym("boolean")), elab(sym("<address>")), elab(sym("<integer>")))

struct State {
    Word interfaces;  // eq table: interface name -> interface record
} st;

// ---- interface records

// Word positions of an interface record, the order of its fields.
enum InterfaceField { IF_NAME, IF_ARGUMENT_CONVERTER, IF_RESULT_CONVERTER, IF_ARGUMENT_VERIFIER, IF_RESULT_VERIFIER };

Word field(Word record, InterfaceField f) { return ll_row_ref(record, size_t(f)); }

VLK_DEFUN(add_external_interface, "internal.add-external-interface", Word interface_name, Word argument_converter,
          Word result_converter, Word argument_verifier, Word result_verifier)
{
    if (!is_symbol(interface_name)) return not_a(SELF, SYM("<symbol>"), SYM("name"), interface_name);
    if (!is_symbol(argument_converter))
        return not_a(SELF, SYM("<symbol>"), SYM("argument-converter"), argument_converter);
    if (!is_symbol(result_converter)) return not_a(SELF, SYM("<symbol>"), SYM("result-converter"), result_converter);
    if (!is_symbol(argument_verifier)) return not_a(SELF, SYM("<symbol>"), SYM("argument-verifier"), argument_verifier);
    if (!is_symbol(result_verifier)) return not_a(SELF, SYM("<symbol>"), SYM("result-verifier"), result_verifier);
    Word record = call(SYM("internal.new-structure"), SYM("internal.<external-interface>"), KEY("name"), interface_name,
                       KEY("argument-converter"), argument_converter, KEY("result-converter"), result_converter,
                       KEY("argument-verifier"), argument_verifier, KEY("result-verifier"), result_verifier);
    call(SYM("internal.htref-set"), st.interfaces, interface_name, record);
    return interface_name;
}

// The record of an interface, or (); the module being walked records that
// it needs the interface's definition.
Word find_interface(Word name)
{
    Word caller = SYM("internal.find-external-interface");
    if (!is_symbol(name)) return not_a(caller, SYM("<symbol>"), SYM("name"), name);
    call(SYM("internal.use-compilation-definition"), name, SYM("external-interface"));
    return call(SYM("htref"), st.interfaces, name);
}

// ---- the machine words of C integers

VLK_DEFUN(c_int_value, "internal.c-int-value", Word word) { return vlk_longtoi_gen(long(int32_t(uint32_t(word)))); }

VLK_DEFUN(c_long_value, "internal.c-long-value", Word word) { return vlk_longtoi_gen(long(word)); }

bool is_bigint(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_BIG_INT; }

// The machine word of an integer as a C long; the caller (the function being
// defined) reports an integer outside the long's range.
VLK_DEFUN(c_long_word, "internal.c-long-word", Word value, Word caller)
{
    if (ll_fixnump(value)) return Word(ll_obj2int(value));
    if (!is_bigint(value)) return raise(caller, SYM("errnia"), value);
    long n = ll_bigint_digit_count(value);
    const uint32_t *d = ll_bigint_digits(value);
    uint64_t magnitude = d[0] | (n > 1 ? uint64_t(d[1]) << 32 : 0);
    bool negative = ll_bigint_sign(value) < 0;
    uint64_t limit = negative ? uint64_t(1) << 63 : (uint64_t(1) << 63) - 1;
    if (n > 2 || magnitude > limit) return raise(caller, SYM("erroob"), value);
    return Word(negative ? 0 - magnitude : magnitude);
}

// ---- converter macros: (CONVERTER VALUE NAME)

VLK_ENTRY(identity_expander, "internal.identity", Word value, Word) { return value; }

VLK_ENTRY(void_arg_expander, "internal.convert-void-arg", Word value, Word name)
{
    return raise(name, SYM("internal.no-void-arg"), value);
}

VLK_ENTRY(int_arg_expander, "internal.convert-int-arg", Word value, Word)
{
    return list(SYM("internal.make-ptr"), ll_int2obj(0), value);
}

VLK_ENTRY(boolean_arg_expander, "internal.convert-boolean-arg", Word value, Word)
{
    return list(SYM("if"), value, list(SYM("internal.make-ptr"), ll_int2obj(0), ll_int2obj(1)), Word(0));
}

VLK_ENTRY(address_arg_expander, "internal.convert-address-arg", Word value, Word)
{
    return list(SYM("address-ptr"), value);
}

VLK_ENTRY(long_arg_expander, "internal.convert-long-arg", Word value, Word name)
{
    return list(SYM("internal.c-long-word"), value, quoted(name));
}

VLK_ENTRY(int_result_expander, "internal.convert-int-result", Word value, Word)
{
    return list(SYM("internal.c-int-value"), value);
}

// A C int that is not 0 is true, whichever of its 32 bits is set.
VLK_ENTRY(boolean_result_expander, "internal.convert-boolean-result", Word value, Word)
{
    return list(SYM("if"), list(SYM("eq"), list(SYM("internal.c-int-value"), value), ll_int2obj(0)), Word(0), SYM("t"));
}

VLK_ENTRY(address_result_expander, "internal.convert-address-result", Word value, Word)
{
    return list(SYM("ptr-address"), value);
}

// (reader VALUE) when the word is not 0, else (): a C function that answers
// NULL gives () (which the result's verifier refuses) instead of a read at
// address 0.
Word read_unless_null(Word reader, Word value)
{
    Word word = fresh("_word_");
    return list(SYM("let"), list(list(word, value)), list(SYM("if"), word, list(reader, word), Word(0)));
}

VLK_ENTRY(float_result_expander, "internal.convert-float-result", Word value, Word)
{
    return read_unless_null(SYM("ptr-float"), value);
}

VLK_ENTRY(string_result_expander, "internal.convert-string-result", Word value, Word)
{
    return read_unless_null(SYM("ptr-string"), value);
}

VLK_ENTRY(void_result_expander, "internal.convert-void-result", Word value, Word)
{
    return list(SYM("progn"), value, Word(0));
}

VLK_ENTRY(long_result_expander, "internal.convert-long-result", Word value, Word)
{
    return list(SYM("internal.c-long-value"), value);
}

// ---- defextern and internal.extern-lambda

// The record of interface name, or the error of an unknown one (role is the
// message that says which side it stands for).
Word interface_of(Word caller, Word name, Word role)
{
    Word record = find_interface(name);
    if (!record) return raise(caller, SYM("internal.bad-interface"), name, message_record(role));
    return record;
}

// (verify NAME (VERIFIER VARIABLE))
Word check_of(Word name, Word verifier, Word variable) { return list(SYM("verify"), name, list(verifier, variable)); }

// The lambda list, the body forms and the head (defun NAME or lambda) of the
// function of the interfaces; checked as the caller.
Word expand_extern(Word caller, Word head, Word name, Word argument_interfaces, Word result_interface, Opt c_name_arg)
{
    if (!is_symbol(name)) return raise(caller, SYM("errsym"), name);
    if (!proper_list_p(argument_interfaces)) return raise(caller, SYM("errnla"), argument_interfaces);
    for (Word l = argument_interfaces; l; l = ll_cdr(l))
        if (!is_symbol(ll_car(l))) return raise(caller, SYM("errsym"), ll_car(l));
    if (!is_symbol(result_interface)) return raise(caller, SYM("errsym"), result_interface);
    Word c_name = c_name_arg.given ? c_name_arg.value : call(SYM("id-name"), name);
    if (!is_string(c_name)) return raise(caller, SYM("errnsa"), c_name);

    Tail variables, checks, converted;
    checks.add(SYM("verify"));
    checks.add(name);
    converted.add(SYM("extern-funcall"));
    converted.add(c_name);
    for (Word l = argument_interfaces; l; l = ll_cdr(l)) {
        Word v = call(SYM("gensym"), call(SYM("id-name"), ll_car(l)), SYM("internal"));
        variables.add(v);
        Word record = interface_of(caller, ll_car(l), SYM("internal.arg-interface"));
        if (field(record, IF_ARGUMENT_VERIFIER) != SYM("ptr")) checks.add(list(field(record, IF_ARGUMENT_VERIFIER), v));
        converted.add(list(field(record, IF_ARGUMENT_CONVERTER), v, name));
    }
    Word result = interface_of(caller, result_interface, SYM("internal.ret-interface"));
    Word res = call(SYM("gensym"), STR("result-"), SYM("internal"));
    Word body = list(field(result, IF_RESULT_CONVERTER), converted.head, name);
    if (field(result, IF_RESULT_VERIFIER) != SYM("ptr"))
        body = list(SYM("let"), list(list(res, body)), check_of(name, field(result, IF_RESULT_VERIFIER), res), res);

    Tail definition;
    definition.add(head);
    if (head == SYM("defun")) definition.add(name);
    definition.add(variables.head);
    if (ll_cdr(ll_cdr(checks.head))) definition.add(checks.head);
    definition.add(body);
    return definition.head;
}

VLK_ENTRY(defextern_expander, "defextern", Word function_name, Word argument_interfaces, Word result_interface,
          Opt c_name)
{
    return expand_extern(SELF, SYM("defun"), function_name, argument_interfaces, result_interface, c_name);
}

VLK_ENTRY(extern_lambda_expander, "internal.extern-lambda", Word function_name, Word argument_interfaces,
          Word result_interface, Opt c_name)
{
    return expand_extern(SELF, SYM("lambda"), function_name, argument_interfaces, result_interface, c_name);
}

// ---- elaboration

const MessageText messages[] = {
    {"internal.bad-interface", "`%A' is not a legal %s interface", "`%A' n'est pas une interface %s legal"},
    {"internal.arg-interface", "argument", "d'argument"},
    {"internal.ret-interface", "return value", "de retour"},
    {"internal.no-void-arg", "no void arguments", "pas d'argument void"},
};

void make_interface_record()
{
    Word fields =
        call(SYM("vector"), SYM("internal.name"), SYM("internal.argument-converter"), SYM("internal.result-converter"),
             SYM("internal.argument-verifier"), SYM("internal.result-verifier"));
    call(SYM("internal.make-structure"), SYM("internal.<external-interface>"), SYM("<object>"), fields);
    Word reader = call(SYM("internal.make-accessor"), SYM("internal.<external-interface>"), SYM("internal.name"),
                       SYM("<structure-class>"), SYM("internal.external-interface-name"), SYM("unsafe"));
    ll_set_symbol_function(SYM("internal.external-interface-name"), reader);
}

void define_converters()
{
    struct {
        const char *name;
        LL_code code;
    } const converters[] = {
        {"internal.identity", &entry<identity_expander>},
        {"internal.convert-void-arg", &entry<void_arg_expander>},
        {"internal.convert-int-arg", &entry<int_arg_expander>},
        {"internal.convert-boolean-arg", &entry<boolean_arg_expander>},
        {"internal.convert-address-arg", &entry<address_arg_expander>},
        {"internal.convert-long-arg", &entry<long_arg_expander>},
        {"internal.convert-int-result", &entry<int_result_expander>},
        {"internal.convert-boolean-result", &entry<boolean_result_expander>},
        {"internal.convert-address-result", &entry<address_result_expander>},
        {"internal.convert-float-result", &entry<float_result_expander>},
        {"internal.convert-string-result", &entry<string_result_expander>},
        {"internal.convert-void-result", &entry<void_result_expander>},
        {"internal.convert-long-result", &entry<long_result_expander>},
    };
    for (const auto &c : converters) define_macro(c.name, c.code);
}

// The built-in interfaces in their order; <integer> (a C long) comes last.
void add_builtin_interfaces()
{
    Word add = SYM("internal.add-external-interface");
    call(add, SYM("ptr"), SYM("internal.identity"), SYM("internal.identity"), SYM("ptr"), SYM("ptr"));
    call(add, SYM("void"), SYM("internal.convert-void-arg"), SYM("internal.convert-void-result"), SYM("ptr"),
         SYM("ptr"));
    call(add, SYM("<int>"), SYM("internal.convert-int-arg"), SYM("internal.convert-int-result"), SYM("<int>"),
         SYM("<int>"));
    call(add, SYM("<float>"), SYM("internal.identity"), SYM("internal.convert-float-result"), SYM("<float>"),
         SYM("<float>"));
    call(add, SYM("<string>"), SYM("internal.identity"), SYM("internal.convert-string-result"), SYM("<string>"),
         SYM("<string>"));
    call(add, SYM("<vector>"), SYM("internal.identity"), SYM("internal.identity"), SYM("<vector>"), SYM("<vector>"));
    call(add, SYM("boolean"), SYM("internal.convert-boolean-arg"), SYM("internal.convert-boolean-result"), SYM("ptr"),
         SYM("ptr"));
    call(add, SYM("<address>"), SYM("internal.convert-address-arg"), SYM("internal.convert-address-result"),
         SYM("<address>"), SYM("<address>"));
    call(add, SYM("<integer>"), SYM("internal.convert-long-arg"), SYM("internal.convert-long-result"), SYM("<integer>"),
         SYM("ptr"));
}

void top_level()
{
    ll_check_in_roots(&st.interfaces, sizeof st / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    make_interface_record();
    st.interfaces = call(SYM("make-hash-table"));
    add_builtin_interfaces();
    define_converters();
    define_macro("defextern", &entry<defextern_expander>);
    define_macro("internal.extern-lambda", &entry<extern_lambda_expander>);
    add_messages(messages);
}

}  // namespace

VLK_MODULE(vlkextm, "standard", top_level)
