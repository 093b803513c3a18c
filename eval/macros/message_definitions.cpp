// Module vlkbdmmsg1: defmessage, the definition of a named message with its
// English and French texts and texts in further recorded languages; each
// text form also records the use of its language's definition.
#include "definers.h"

namespace {
using namespace vlk::kit;
using namespace vlk::definers;

VLK_LITERALS(sym("define"), sym("message"), sym("progn"), sym("language"), sym("list"), sym("english"),
             sym("french"), sym("internal.add-message"), sym("internal.verify-legal-keyword-list"),
             sym("internal.keyword-symbol"), sym("errsym"), sym("errnsa"), elab(sym("defmessage")))

// (progn (language lang) text)
Word text_form(Word lang, Word text) { return list(SYM("progn"), list(SYM("language"), lang), text); }

VLK_ENTRY(defmessage_expander, "defmessage", Word defined, Rest plist_args)
{
    if (!is_symbol(defined)) return raise(SELF, SYM("errsym"), defined);
    Word plist = list_of(plist_args);
    call(SYM("internal.verify-legal-keyword-list"), SELF, plist);
    Word english = 0, french = 0;
    Tail others;
    for (Word l = plist; ll_consp(l); l = ll_cdr(ll_cdr(l))) {
        Word text = ll_car(ll_cdr(l));
        if (!is_string(text)) return raise(SELF, SYM("errnsa"), text);
        Word lang = call(SYM("internal.keyword-symbol"), ll_car(l));
        if (lang == SYM("english")) {
            english = text;
        } else if (lang == SYM("french")) {
            french = text;
        } else {
            others.add(list(SYM("language"), lang));
            others.add(text);
        }
    }
    Word add = list(SYM("internal.add-message"), quoted(defined), text_form(SYM("english"), english),
                    text_form(SYM("french"), french), ll_make_cons(SYM("list"), others.head));
    return list(SYM("define"), defined, SYM("message"), add);
}

void top_level() { define_macro(SYM("defmessage"), &entry<defmessage_expander>); }

}  // namespace

VLK_MODULE(vlkbdmmsg1, "standard", top_level)
