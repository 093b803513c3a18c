// Symbols and keywords: interning, layout, dotted names, packages, the
// creation hook and the named-undefined-function mode.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "test_support.h"
#include "velk_functions.h"
#include "vlkcrt.h"

namespace {

LL_object str(const char *s) { return ll_make_string_copying_c(s); }
LL_object sym(const char *package, const char *name)
{
    // A null package maps to package 0, which vlk_symbol takes as having no package.
    return vlk_symbol(package ? vlk_string2symbol(package) : 0, str(name));
}
std::string name_of(LL_object id)
{
    LL_object s = vlk_id_name(id);
    // The name is copied using its stored length, so it does not depend on a terminating NUL.
    return std::string(ll_string_chars(s), ll_string_length(s));
}

TEST(Symbols, SamePackageAndNameGiveTheSameSymbol)
{
    LL_object a = sym(nullptr, "alpha");
    EXPECT_EQ(sym(nullptr, "alpha"), a);
    EXPECT_EQ(vlk_string2symbol("alpha"), a);
    EXPECT_EQ(ll_symbol_from_strings(nullptr, "alpha"), a);
    EXPECT_EQ(ll_symbol(0, str("alpha")), a);
    EXPECT_EQ(ll_object_clan(a), LL_object(LL_CW_SYMBOL));
    // A new symbol has no value, and its function is the shared undefined-function object kept in
    // vlkcrtbss.
    EXPECT_EQ(ll_symbol_value(a), ll_undef());
    EXPECT_EQ(ll_symbol_function(a), vlkcrtbss[VLK_BSS_UNDEFINED_FUNCTION]);

    // The same name in another package is a separate symbol.
    LL_object in_pkg = sym("internal", "alpha");
    EXPECT_NE(in_pkg, a);
    EXPECT_EQ(ll_symbol_from_strings("internal", "alpha"), in_pkg);
    EXPECT_EQ(vlk_id_package(in_pkg), vlk_string2symbol("internal"));
}

// With free-row mode on, the losing candidate goes straight back to its free
// list: it takes the cell at the head of the list and leaves it there. A
// collection in between would rebuild the lists, so none runs.
class SymbolCandidates : public WithoutCollections {};

TEST_F(SymbolCandidates, LosingCandidateIsGivenBack)
{
    LL_object name = str("beta");
    LL_object a = vlk_symbol(0, name);
    // A cell as large as a symbol row is made and freed, so it sits at the head of the free list
    // for that size.
    ll_set_free_row_mode(1);
    LL_object cell = lli_make_array(long(ll_row_length(a)), LL_CW_VECTOR);
    ll_free_row(cell);
    EXPECT_EQ(vlk_symbol(0, name), a);
    // The lookup of an existing name above still made a candidate row and then gave it back, so
    // the cell is again first on the list.
    EXPECT_EQ(lli_make_array(long(ll_row_length(a)), LL_CW_VECTOR), cell);
    ll_set_free_row_mode(0);
}

TEST(Symbols, TIsItsOwnValueAndDiffersFromInternalT)
{
    LL_object t = ll_t();
    EXPECT_EQ(t, sym(nullptr, "t"));
    EXPECT_EQ(ll_symbol_value(t), t);
    EXPECT_EQ(ll_symbol_package(t), 0u);
    EXPECT_NE(sym("internal", "t"), t);
}

TEST(Symbols, NameLayoutAndLengths)
{
    struct Case {
        const char *name;
        uint32_t body;
    } cases[] = {{"", 24}, {"abc", 27}, {"abcd", 28}, {"abcde", 29}, {"abcdefgh", 32}, {"abcdefghi", 33}};
    for (const Case &c : cases) {
        LL_object s = sym(nullptr, c.name);
        size_t n = strlen(c.name);
        EXPECT_EQ(ll_row_length(s), c.body) << c.name;
        EXPECT_EQ(memcmp(vlk_symbol_name_ptr(s), c.name, n), 0) << c.name;
        EXPECT_EQ(vlk_symbol_name_slen(s), ll_int2obj(long(n))) << c.name;
        // The bytes from the end of the body up to the next multiple of 8 are zero; for "abc"
        // these are bytes 27 to 31.
        for (size_t i = c.body; i % 8; i++) EXPECT_EQ(ll_row_bytes(s)[i], 0) << c.name << " byte " << i;
        EXPECT_EQ(name_of(s), c.name);
    }
    EXPECT_EQ(vlk_symbol_name_slen(sym(nullptr, "abc")), LL_object(15));
}

TEST(Symbols, DottedNamesNestPackages)
{
    // The last dotted part becomes the name, and each part before it becomes the package of the
    // next.
    LL_object s = vlk_string2symbol("internal.perform-calls-after-save-image");
    LL_object internal = vlk_string2symbol("internal");
    EXPECT_EQ(name_of(s), "perform-calls-after-save-image");
    EXPECT_EQ(ll_symbol_package(s), internal);
    EXPECT_EQ(ll_symbol_package(internal), 0u);
    EXPECT_EQ(s, sym("internal", "perform-calls-after-save-image"));

    LL_object c = vlk_string2symbol("a.b.c");
    LL_object b = ll_symbol_package(c);
    EXPECT_EQ(name_of(b), "b");
    EXPECT_EQ(name_of(ll_symbol_package(b)), "a");
    EXPECT_EQ(ll_symbol_package(ll_symbol_package(b)), 0u);
    // "b.c" is not the same symbol, because its b has no package while the b in "a.b.c" lies
    // inside a.
    EXPECT_NE(vlk_string2symbol("b.c"), c);

    // An empty part between two dots becomes a package symbol with an empty name.
    LL_object empty_mid = vlk_string2symbol("x..y");
    EXPECT_EQ(name_of(ll_symbol_package(empty_mid)), "");
    EXPECT_EQ(name_of(ll_symbol_package(ll_symbol_package(empty_mid))), "x");
}

TEST(Symbols, KeywordsHoldTheirSymbol)
{
    LL_object k = vlk_keyword(0, str("key"));
    EXPECT_EQ(ll_object_clan(k), LL_object(LL_CW_KEYWORD));
    // A keyword row takes 16 bytes, its slot 0 is 0, and it points at the plain symbol of the same
    // name.
    EXPECT_EQ(ll_row_length(k), 16u);
    EXPECT_EQ(ll_row_ref(k, 0), 0u);
    EXPECT_EQ(ll_keyword_symbol(k), sym(nullptr, "key"));
    EXPECT_EQ(vlk_keyword(0, str("key")), k);
    // Keywords are interned per package.
    EXPECT_NE(vlk_keyword(vlk_string2symbol("internal"), str("key")), k);
    EXPECT_EQ(name_of(k), "key");
    EXPECT_EQ(vlk_keyword_name_slen(k), ll_int2obj(3));
    EXPECT_EQ(memcmp(vlk_keyword_name_ptr(k), "key", 3), 0);
    EXPECT_EQ(vlk_id_package(k), 0u);
}

TEST(Symbols, SetPackageMovesOrRefuses)
{
    LL_object p1 = vlk_string2symbol("pone"), p2 = vlk_string2symbol("ptwo");
    LL_object s = vlk_symbol(p1, str("moving"));
    // The move succeeds because ptwo has no "moving" yet; after it, asking for the name in pone
    // makes a new symbol.
    EXPECT_EQ(vlk_set_symbol_package(s, p2), s);
    EXPECT_EQ(vlk_symbol(p2, str("moving")), s);
    EXPECT_NE(vlk_symbol(p1, str("moving")), s);

    LL_object blocker = vlk_symbol(p1, str("stays"));
    LL_object other = vlk_symbol(p2, str("stays"));
    // The move is refused, with a result of 0, because p1 already holds a symbol named "stays";
    // both symbols stay where they were.
    EXPECT_EQ(vlk_set_symbol_package(other, p1), 0u);
    EXPECT_EQ(ll_symbol_package(other), p2);
    EXPECT_EQ(vlk_symbol(p2, str("stays")), other);
    EXPECT_EQ(vlk_symbol(p1, str("stays")), blocker);
}

std::vector<LL_object> hooked;
LL_object record_hook(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    // Records the new id that the hook is given as its first argument.
    hooked.push_back(va_arg(ap, LL_object));
    va_end(ap);
    return 0;
}

TEST(Symbols, CreationHookSeesEachNewIdOnce)
{
    LL_object hook = vlk_test_function(record_hook);
    EXPECT_EQ(vlk_set_id_creation_hook(hook), hook);
    EXPECT_EQ(vlk_get_id_creation_hook(), hook);
    // Ids that already exist call the hook again, and so do repeated requests for the same name.
    LL_object old = sym(nullptr, "t");
    // A new keyword first makes its symbol and then the keyword itself, so the hook sees two ids
    // in that order. The later sym and keyword calls find both already present.
    LL_object k = vlk_keyword(0, str("brand-new"));
    sym(nullptr, "brand-new");
    vlk_keyword(0, str("brand-new"));
    vlk_set_id_creation_hook(0);
    ASSERT_EQ(hooked.size(), 2u);
    EXPECT_EQ(hooked[0], ll_keyword_symbol(k));
    EXPECT_EQ(hooked[1], k);
    (void)old;
}

LL_object make_named_undefined(LL_object, long argc, ...)
{
    va_list ap;
    va_start(ap, argc);
    LL_object symbol = va_arg(ap, LL_object);
    va_end(ap);
    // Builds a 3-word undefined-function row: word 0 is 0, word 1 is the address just past the
    // row, and word 2 names the symbol it belongs to.
    LL_object f = lli_make_array(3 * VLK_WORD_BYTES, LL_CW_UNDEFINED_FUNCTION);
    ll_row_words(f)[0] = 0;
    ll_row_words(f)[1] = f + 3 * VLK_WORD_BYTES;
    ll_row_words(f)[2] = symbol;
    return f;
}

// Switches the mode on, writes what the symbols made before and after it
// received, and ends the process.
[[noreturn]] void named_undefined_mode_child()
{
    LL_object before = sym(nullptr, "made-before");
    LL_object before_fn = ll_symbol_function(before);
    LL_object maker = vlk_string2symbol("internal.make-undefined-function");
    // The maker is installed in the function slot of internal.make-undefined-function before the
    // mode is switched on.
    ll_row_words(maker)[VLK_SYM_FUNCTION] = vlk_test_function(make_named_undefined);
    vlk_self_conscious_undef();
    LL_object a = sym(nullptr, "made-after-1"), b = sym(nullptr, "made-after-2");
    // Each symbol made after the switch gets its own function whose word 2 is that symbol; a
    // symbol made before keeps its shared function.
    bool named = ll_row_ref(ll_symbol_function(a), 2) == a && ll_row_ref(ll_symbol_function(b), 2) == b;
    bool kept = ll_symbol_function(before) == before_fn;
    // EXPECT_EXIT matches this line on stderr, which is how the results leave the child.
    fprintf(stderr, "named %d, kept %d\n", named, kept);
    exit(0);
}

// The mode stays on for the rest of a process, so it is switched on in a
// child: the other tests see new symbols share the undefined function.
TEST(Symbols, NamedUndefinedModeGivesEachNewSymbolItsOwnFunction)
{
    EXPECT_EXIT(named_undefined_mode_child(), testing::ExitedWithCode(0), "named 1, kept 1");
}

long seen_count;
LL_object count_entries(LL_object, long, ...)
{
    seen_count++;
    return 0;
}

TEST(Symbols, MapVisitsEverySymbolAndKeyword)
{
    LL_object kept[20];
    // Twenty symbols in package mapped, together with the mapped package symbol and the kw symbol
    // that the keyword makes, give at least 22 new symbols.
    for (int i = 0; i < 20; i++) kept[i] = sym("mapped", ("s" + std::to_string(i)).c_str());
    vlk_keyword(0, str("kw"));
    LL_object counter = vlk_test_function(count_entries);
    seen_count = 0;
    vlk_map_symbols(counter);
    // The symbol count must equal the last element of the vector in slot 0 of the symbol table,
    // which the test reads as the table's count.
    EXPECT_EQ(seen_count, long(ll_row_ref(ll_row_ref(vlk_symbol_ct(), 0),
                                          ll_vector_length(ll_row_ref(vlk_symbol_ct(), 0)) - 1)));
    EXPECT_GE(seen_count, 22);
    seen_count = 0;
    vlk_map_keywords(counter);
    EXPECT_GE(seen_count, 1);
    (void)kept;
}

TEST(Symbols, ByNameCellInternsOnce)
{
    static LL_object cell;
    // The first call interns the name and stores the symbol in the cell.
    LL_object s = vlk_symbol_by_name(&cell, "internal.codeptr-clans-indices");
    EXPECT_EQ(cell, s);
    // Once the cell is set, its symbol comes back and the name passed is not used.
    EXPECT_EQ(vlk_symbol_by_name(&cell, "ignored.once.set"), s);
    EXPECT_EQ(s, vlk_string2symbol("internal.codeptr-clans-indices"));
}

}  // namespace
