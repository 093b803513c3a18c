// Module vtstandinscore: least stand-ins for the core functions that the
// structure module calls through their symbols, while the modules that define
// them (hash tables, types, function objects, symbols, basic utilities and
// features, defining-form checks, vectors, apply) are not in the library yet.
// Each is installed only when no library defines its symbol, so the real
// definitions always win.
//
// The type registry stand-in names a few kernel clans and hands out new clans
// from kFirstNewClan; its function clans are the kernel's three and those it
// made for function types.
#include "vt_support.h"

#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("errsym"), sym("id-name"), sym("create-type"), sym("class"), sym("find-class"),
             sym("internal.errundefclass"), sym("internal.errorwna"), sym("errbpa"), sym("errfun"),
             sym("internal.copy-function"), sym("featurep"),
             elab(sym("<null>")), elab(sym("<char>")), elab(sym("<int>")), elab(sym("<symbol>")),
             elab(sym("<keyword>")), elab(sym("<string>")), elab(sym("<vector>")), elab(sym("<cons>")),
             elab(sym("<function>")),
             // The symbols given a stand-in, kept alive by the literal vector.
             elab(sym("make-hash-table")), elab(sym("htref")), elab(sym("internal.htref-set")), elab(sym("vector")),
             elab(sym("vref")), elab(sym("type-clan")), elab(sym("type-of")), elab(sym("internal.create-type")),
             elab(sym("internal.create-function-type")), elab(sym("functionp")),
             elab(sym("keyword")), elab(sym("true")), elab(sym("false")), elab(sym("zero")),
             elab(sym("add-feature")), elab(sym("rem-feature")), elab(sym("internal.find-class-or-error")), elab(sym("internal.verify-form")),
             elab(sym("apply")))

// Clans given to new types; the kernel's clans lie below.
constexpr long kFirstNewClan = 100;
constexpr long kMaxClans = 512;

// The registries, in roots: name -> clan table, clan -> name vector, the
// next new clan, the list of the clans made for function types, and the
// feature list.
struct Registry {
    Word clans, names, next, function_clans, features;
} reg;

void register_type(Word name, long clan)
{
    vlk_put_hash_table_eq_1_fn(reg.clans, name, ll_int2obj(clan));
    ll_row_set(reg.names, size_t(clan), name);
}

Word new_type(Word name)
{
    Word clan = vlk_get_hash_table_eq_1_fn(reg.clans, name);
    if (clan) return clan;
    long c = ll_obj2int(reg.next);
    if (c >= kMaxClans) vlk_fatal("stand-in type registry full");
    reg.next = ll_int2obj(c + 1);
    register_type(name, c);
    return ll_int2obj(c);
}

VLK_DEFUN(make_hash_table, "test.standin-make-hash-table", Opt arity, Opt handler)
{
    return vlk_make_row_hash(arity.or_else(ll_int2obj(1)), handler.or_else(0), 1, 33, 3);
}

VLK_DEFUN(htref, "test.standin-htref", Word table, Word key) { return vlk_get_hash_table_eq_1_fn(table, key); }

VLK_DEFUN(htref_set, "test.standin-htref-set", Word table, Word key, Word value)
{
    vlk_put_hash_table_eq_1_fn(table, key, value);
    return value;
}

VLK_DEFUN(vector, "test.standin-vector", Rest objects)
{
    Word v = llv_make_vector(objects.n * VLK_WORD_BYTES, 0);
    for (long i = 0; i < objects.n; i++) ll_row_set(v, size_t(i), objects[i]);
    return v;
}

VLK_DEFUN(vref, "test.standin-vref", Word v, Word index) { return ll_row_ref(v, size_t(ll_obj2int(index))); }

VLK_DEFUN(type_clan, "test.standin-type-clan", Word type) { return vlk_get_hash_table_eq_1_fn(reg.clans, type); }

VLK_DEFUN(type_of, "test.standin-type-of", Word object)
{
    long clan = long(ll_obj2int(ll_object_clan(object)));
    return clan >= 0 && clan < kMaxClans ? ll_row_ref(reg.names, size_t(clan)) : 0;
}

VLK_DEFUN(create_type, "test.standin-create-type", Word type)
{
    if (!ll_rowp(type) || ll_row_clan_word(type) != LL_CW_SYMBOL) return raise(SYM("create-type"), SYM("errsym"), type);
    return new_type(type);
}

VLK_DEFUN(create_function_type, "test.standin-create-function-type", Word type)
{
    Word known = vlk_get_hash_table_eq_1_fn(reg.clans, type);
    if (known) return known;
    Word clan = new_type(type);
    reg.function_clans = ll_make_cons(clan, reg.function_clans);
    return clan;
}

bool function_clan(Word x)
{
    int32_t cw = ll_row_clan_word(x);
    if (cw == LL_CW_FUNCTION || cw == LL_CW_SMALL_FUNCTION || cw == LL_CW_UNDEFINED_FUNCTION) return true;
    for (Word l = reg.function_clans; l; l = ll_cdr(l))
        if (Word(cw) == ll_car(l)) return true;
    return false;
}

VLK_DEFUN(functionp, "test.standin-functionp", Word object)
{
    return ll_rowp(object) && function_clan(object) ? object : 0;
}

// A copy with extra user fields, the given clan, and references to the source
// replaced by the copy.
VLK_DEFUN(copy_function, "test.standin-copy-function", Word fn, Word extra, Word clan)
{
    if (!ll_rowp(fn) || !function_clan(fn)) return raise(SYM("internal.copy-function"), SYM("errfun"), fn);
    long s = llv_len_function_system_fields(fn) / VLK_WORD_BYTES;
    long u = llv_len_function_user_fields(fn) / VLK_WORD_BYTES;
    Word copy = lli_make_function(ll_function_code(fn), s, u + ll_obj2int(extra));
    for (long i = 0; i < s + u + ll_obj2int(extra); i++) {
        Word x = i < s + u ? ll_row_ref(fn, size_t(2 + i)) : 0;
        ll_row_set(copy, size_t(2 + i), x == fn ? copy : x);
    }
    ll_set_row_header(copy, ll_row_length(copy), int32_t(clan));
    return copy;
}

VLK_DEFUN(keyword, "test.standin-keyword", Word package, Word name) { return vlk_keyword(package, name); }

VLK_DEFUN(id_name, "test.standin-id-name", Word id)
{
    if (!ll_rowp(id) || (ll_row_clan_word(id) != LL_CW_SYMBOL && ll_row_clan_word(id) != LL_CW_KEYWORD))
        return raise(SYM("id-name"), SYM("errsym"), id);
    return vlk_id_name(id);
}

VLK_DEFUN(true_fn, "test.standin-true", Rest ignored) { return ll_t(); }
VLK_DEFUN(false_fn, "test.standin-false", Rest ignored) { return 0; }
VLK_DEFUN(zero_fn, "test.standin-zero", Rest ignored) { return ll_int2obj(0); }
VLK_DEFUN(featurep, "test.standin-featurep", Word feature)
{
    for (Word l = reg.features; l; l = ll_cdr(l))
        if (ll_car(l) == feature) return feature;
    return 0;
}

VLK_DEFUN(add_feature, "test.standin-add-feature", Word feature)
{
    if (call(SYM("featurep"), feature)) return 0;
    return reg.features = ll_make_cons(feature, reg.features);
}

VLK_DEFUN(rem_feature, "test.standin-rem-feature", Word feature)
{
    Word kept = 0;
    for (Word l = reg.features; l; l = ll_cdr(l))
        if (ll_car(l) != feature) kept = ll_make_cons(ll_car(l), kept);
    reg.features = 0;
    for (; kept; kept = ll_cdr(kept)) reg.features = ll_make_cons(ll_car(kept), reg.features);
    return reg.features;
}

VLK_DEFUN(find_class_or_error, "test.standin-find-class-or-error", Word name)
{
    Word c = call(SYM("find-class"), name);
    return c ? c : raise(SYM("class"), SYM("internal.errundefclass"), name);
}

// The shape check of defining forms: a proper list with count arguments, or
// at least count (restp), at most max when max is a fixnum.
VLK_DEFUN(verify_form, "test.standin-verify-form", Word caller, Word form, Word count, Word restp, Opt max)
{
    long n = -1;
    Word l = form;
    for (; ll_consp(l); l = ll_cdr(l)) n++;
    if (l || n < 0) return raise_symbol(caller, SYM("errbpa"), form);
    long c = ll_obj2int(count);
    Word m = max.or_else(ll_t());
    if (!restp && n != c) return call(SYM("internal.errorwna"), caller, count, count, ll_int2obj(n));
    if (restp && ll_fixnump(m) && (n < c || n > ll_obj2int(m)))
        return call(SYM("internal.errorwna"), caller, count, m, ll_int2obj(n));
    if (restp && !ll_fixnump(m) && n < c) return call(SYM("internal.errorwna"), caller, count, ll_t(), ll_int2obj(n));
    return 0;
}

// (apply f a1 ... list): f called with the a and the elements of the list.
VLK_DEFUN(apply, "test.standin-apply", Word f, Rest args)
{
    Word a[LL_MAX_SPREAD_ARGS + 1];
    long n = 0;
    for (long i = 0; i + 1 < args.n && n < LL_MAX_SPREAD_ARGS; i++) a[n++] = args[i];
    for (Word l = args.n ? args[args.n - 1] : 0; ll_consp(l) && n <= LL_MAX_SPREAD_ARGS; l = ll_cdr(l))
        a[n++] = ll_car(l);
    return ll_array_apply(f, n, a);
}

struct Standin {
    const char *name, *standin;
};
constexpr Standin standins[] = {
    {"make-hash-table", "test.standin-make-hash-table"},
    {"htref", "test.standin-htref"},
    {"internal.htref-set", "test.standin-htref-set"},
    {"vector", "test.standin-vector"},
    {"vref", "test.standin-vref"},
    {"type-clan", "test.standin-type-clan"},
    {"type-of", "test.standin-type-of"},
    {"internal.create-type", "test.standin-create-type"},
    {"internal.create-function-type", "test.standin-create-function-type"},
    {"functionp", "test.standin-functionp"},
    {"internal.copy-function", "test.standin-copy-function"},
    {"keyword", "test.standin-keyword"},
    {"id-name", "test.standin-id-name"},
    {"true", "test.standin-true"},
    {"false", "test.standin-false"},
    {"zero", "test.standin-zero"},
    {"featurep", "test.standin-featurep"},
    {"add-feature", "test.standin-add-feature"},
    {"rem-feature", "test.standin-rem-feature"},
    {"internal.find-class-or-error", "test.standin-find-class-or-error"},
    {"internal.verify-form", "test.standin-verify-form"},
    {"apply", "test.standin-apply"},
};

void top_level()
{
    ll_check_in_roots(&reg.clans, sizeof reg / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS);
    reg.clans = vlk_make_row_hash(ll_int2obj(1), 0, 1, 33, 3);
    reg.names = llv_make_vector(kMaxClans * VLK_WORD_BYTES, 0);
    reg.next = ll_int2obj(kFirstNewClan);
    const Word named[][2] = {{SYM("<null>"), LL_CLAN_NULL},     {SYM("<char>"), LL_CLAN_CHAR},
                             {SYM("<int>"), LL_CLAN_INT},       {SYM("<symbol>"), LL_CLAN_SYMBOL},
                             {SYM("<keyword>"), LL_CLAN_KEYWORD}, {SYM("<string>"), LL_CLAN_STRING},
                             {SYM("<vector>"), LL_CLAN_VECTOR}, {SYM("<cons>"), LL_CLAN_CONS},
                             {SYM("<function>"), LL_CLAN_FUNCTION}};
    for (const auto &n : named) register_type(n[0], long(n[1]));
    for (const Standin &s : standins) {
        Word symbol = vlk_string2symbol(s.name);
        if (!fbound(symbol)) ll_set_symbol_function(symbol, ll_symbol_function(vlk_string2symbol(s.standin)));
    }
}

}  // namespace

VLK_MODULE(vtstandinscore, "test", top_level)
