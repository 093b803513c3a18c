// Module vlkmsge: the message registry (message name -> <message> record), the
// texts of other languages, the recorded languages and the language
// preference, the choice of a message's text, and internal.add-message.
//
// internal.messages maps each message name symbol to its one record;
// internal.other-translations maps (record, language) to the text of a
// language other than English and French. Both are eq hash tables held by
// global variables. The recorded languages and the preference list are the
// module's own, from a root; the preference is a proper list of recorded
// language symbols, which internal.languages-set checks before storing it.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(sym("find-message"), sym("defmessage"), sym("deflanguage"), sym("setf"), sym("languages"),
             sym("errsym"), sym("errnsa"), sym("internal.errnpl"), sym("internal.not-plist"),
             sym("internal.unknown-language"), sym("internal.verification-failed-1"), sym("<message>"),
             sym("message"), sym("english"), sym("french"), sym("member"), sym("internal.make-message"),
             sym("*obsolete-message*"), elab(sym("internal.add-message")), elab(sym("internal.messages")),
             elab(sym("internal.other-translations")), elab(sym("make-hash-table")), elab(sym("type-clan")),
             elab(sym("german")),
             elab(str("%A is not a recorded language")), elab(str("%A n'est pas une langue enregistrée")))

// The module's state, from a root: the cells of its two global variables,
// the recorded languages, the preference list, and the clan of <message>
// records (a fixnum, () while the structure has no clan).
struct State {
    Word messages;
    Word other_translations;
    Word recorded;
    Word preference;
    Word message_clan;
} st;

constexpr long kStateWords = sizeof(State) / sizeof(Word);

// Words of a <message> record: its fields in their order.
enum { ENGLISH, FRENCH };

bool is_symbol(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_SYMBOL; }
bool is_string(Word x) { return ll_rowp(x) && ll_row_clan_word(x) == LL_CW_STRING; }
// A clan word 4k + 3 is the word of the fixnum k.
bool is_message(Word x) { return ll_rowp(x) && st.message_clan && Word(ll_row_clan_word(x)) == st.message_clan; }

Word messages() { return static_value(st.messages); }
Word other_translations() { return static_value(st.other_translations); }

// A one-key or two-key table whose missing entries give (): make-hash-table's,
// or while the hash-table module is absent the kernel's with the same tuning.
Word make_table(long arity)
{
    if (fbound(SYM("make-hash-table"))) return call(SYM("make-hash-table"), ll_int2obj(arity));
    constexpr long kDensity = 33, kSecondWord = 3;
    return vlk_make_row_hash(ll_int2obj(arity), 0, 1, kDensity, kSecondWord);
}

Word setter_caller(Word reader) { return ll_make_cons(SYM("setf"), ll_make_cons(reader, 0)); }

// ---- The registry ----

// The record of name; when there is none, a new empty one entered under name,
// or () when create is false.
Word find_or_make(Word caller, Word name, bool create)
{
    if (!is_symbol(name)) return raise(caller, SYM("errsym"), name);
    Word record = vlk_get_hash_table_eq_1_fn(messages(), name);
    if (record || !create) return record;
    record = call(SYM("internal.make-message"));
    vlk_put_hash_table_eq_1_fn(messages(), name, record);
    return record;
}

VLK_DEFUN(find_message, "find-message", Word message_name, Opt no_create)
{
    return find_or_make(SELF, message_name, !no_create.value);
}

// Every reporting site calls this: the record always exists afterwards.
VLK_DEFUN(find_message_error, "internal.find-message-error", Word name)
{
    return find_or_make(SYM("find-message"), name, true);
}

// The name under which a record is entered: a scan of the registry's entries
// (the kernel's layout: the key, then the value; a free entry starts with the
// empty marker).
Word name_of(Word record)
{
    Word table = messages();
    Word *entry = reinterpret_cast<Word *>(ll_row_ref(table, VLK_HTE_FIRST));
    Word *end = reinterpret_cast<Word *>(ll_row_ref(table, VLK_HTE_NULL));
    long step = long(ll_row_ref(table, VLK_HTE_ENTRY_SIZE) / VLK_WORD_BYTES);
    for (; entry < end; entry += step)
        if (entry[0] != VLK_HASH_EMPTY && entry[1] == record) return entry[0];
    return SYM("*obsolete-message*");
}

VLK_DEFUN(message_name, "internal.message-name", Word message) { return name_of(message); }

VLK_DEFUN(messagep, "messagep", Word object) { return is_message(object) ? object : 0; }

// ---- Languages ----

Word recorded_p(Word x) { return call(SYM("member"), x, st.recorded) ? x : 0; }

// The language check: the message of its report on x, or 0 when x is a
// recorded language symbol.
Word language_fault(Word x)
{
    if (!is_symbol(x)) return SYM("errsym");
    if (!recorded_p(x)) return SYM("internal.unknown-language");
    return 0;
}

VLK_DEFUN(languages, "languages") { return st.preference; }

// The list is checked whole before it is stored: a failing check leaves the
// preference as it was. Its shape is checked first, so that the walk over its
// elements ends.
VLK_DEFUN(languages_set, "internal.languages-set", Word list)
{
    if (!proper_list_p(list)) return raise(setter_caller(SYM("languages")), SYM("internal.errnpl"), list);
    for (Word l = list; l; l = ll_cdr(l))
        if (Word fault = language_fault(ll_car(l))) return raise(setter_caller(SYM("languages")), fault, ll_car(l));
    return st.preference = list;
}

VLK_DEFUN(languagep, "languagep", Word object) { return recorded_p(object); }

Word record_language(Word symbol)
{
    if (!is_symbol(symbol)) return raise(SYM("deflanguage"), SYM("errsym"), symbol);
    if (!recorded_p(symbol)) st.recorded = ll_make_cons(symbol, st.recorded);
    return symbol;
}

VLK_DEFUN(record_language_fn, "internal.record-language", Word symbol) { return record_language(symbol); }

// ---- Texts ----

// The text of a record in one language, () when it has none.
Word text_in(Word record, Word language)
{
    if (language == SYM("english")) return ll_row_ref(record, ENGLISH);
    if (language == SYM("french")) return ll_row_ref(record, FRENCH);
    return vlk_get_hash_table_eq_2_fn(other_translations(), record, language);
}

// The first text found along the preference list, else the English text,
// else the message's name. The walk ends also on a list made circular since
// it was set (the list itself is given out by languages): a slow pointer
// follows at half speed, and meets the walk only on a cycle.
VLK_DEFUN(message_translation, "internal.message-translation", Word message)
{
    if (!is_message(message))
        return raise(SELF, SYM("internal.verification-failed-1"), SYM("<message>"), SYM("message"), message);
    Word slow = st.preference;
    bool odd = false;
    for (Word l = st.preference; ll_consp(l); odd = !odd) {
        if (Word text = text_in(message, ll_car(l))) return text;
        l = ll_cdr(l);
        if (odd) slow = ll_cdr(slow);
        if (l == slow) break;
    }
    if (Word english = ll_row_ref(message, ENGLISH)) return english;
    return vlk_id_name(name_of(message));
}

// A text argument: () or missing keeps the stored text; anything else must be
// a string. The report, or 0 with the text stored.
Word store_text(Word record, long field, Opt text, bool *failed)
{
    *failed = false;
    if (!text.value) return 0;
    if (!is_string(text.value)) {
        *failed = true;
        return raise(SYM("defmessage"), SYM("errnsa"), text.value);
    }
    ll_row_set(record, size_t(field), text.value);
    return 0;
}

// Whether others is a proper list of language and text pairs.
bool plist_p(Word others)
{
    if (!proper_list_p(others)) return false;
    long n = 0;
    for (Word l = others; l; l = ll_cdr(l)) n++;
    return n % 2 == 0;
}

VLK_DEFUN(add_message, "internal.add-message", Word name, Opt english, Opt french, Opt others)
{
    if (!is_symbol(name)) return raise(SYM("defmessage"), SYM("errsym"), name);
    Word record = find_or_make(SYM("find-message"), name, true);
    bool failed;
    Word report = store_text(record, ENGLISH, english, &failed);
    if (failed) return report;
    report = store_text(record, FRENCH, french, &failed);
    if (failed) return report;
    if (!plist_p(others.value)) return raise(SYM("defmessage"), SYM("internal.not-plist"), others.value);
    for (Word l = others.value; l; l = ll_cdr(ll_cdr(l))) {
        if (Word fault = language_fault(ll_car(l))) return raise(SYM("defmessage"), fault, ll_car(l));
        vlk_put_hash_table_eq_2_fn(other_translations(), record, ll_car(l), ll_car(ll_cdr(l)));
    }
    return name;
}

void top_level()
{
    ll_check_in_roots(&st.messages, kStateWords, VLK_SEG_PRIVATE_BSS);
    st.other_translations = ll_static_addr(SYM("internal.other-translations"));
    st.messages = ll_static_addr(SYM("internal.messages"));
    set_static_value(st.other_translations, make_table(2));
    set_static_value(st.messages, make_table(1));
    st.recorded = 0;
    st.preference = ll_make_cons(SYM("english"), 0);
    Word clan = call(SYM("type-clan"), SYM("<message>"));
    st.message_clan = ll_fixnump(clan) ? clan : 0;
    for (Word language : {SYM("french"), SYM("english"), SYM("german")}) record_language(language);
    Word english = STR("%A is not a recorded language"), french = STR("%A n'est pas une langue enregistrée");
    call(SYM("internal.add-message"), SYM("internal.unknown-language"), english, french);
}

}  // namespace

VLK_MODULE(vlkmsge, "standard", top_level)
