// Module vlktimes: the class <time> with its slot readers and writers (each
// writer the setf inverse of its reader), its positional constructor
// internal.make-time, and timep, which knows a time by its class number.
#include "io/io_kit.h"
#include "io/time_layout.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(
    // The functions bound here: literals, so that their symbols stay.
    sym("internal.make-time"), sym("internal.%time-timet"), sym("internal.%time-tm"), sym("internal.time-validp"),
    sym("internal.time-localp"), sym("telos.internal._setf_for_%time-timet"), sym("telos.internal._setf_for_%time-tm"),
    sym("telos.internal._setf_for_time-validp"), sym("telos.internal._setf_for_time-localp"),
    elab(sym("telos.make-class")), elab(sym("<structure-class>")),
             elab(sym("<time>")), elab(sym("telos.find-slot-reader")), elab(sym("telos.find-slot-writer")),
             elab(sym("make-constructor")), elab(sym("class-number")),
             elab(sym("internal.put-setf-inverse")), elab(sym("true")), elab(sym("false")), elab(sym("find-slot")),
             elab(sym("slot-position")), elab(kw("name")), elab(kw("keywords")), elab(kw("initfunction")))

// The slots in their order: name, keyword, whether the initial value is t
// (else ()), reader, writer.
struct TimeSlot {
    const char *name, *keyword;
    bool initially_t;
    const char *reader, *writer;
};
constexpr TimeSlot kSlots[] = {
    {"internal.timet", "timet", false, "internal.%time-timet", "telos.internal._setf_for_%time-timet"},
    {"internal.tm", "tm", false, "internal.%time-tm", "telos.internal._setf_for_%time-tm"},
    {"internal.validp", "validp", false, "internal.time-validp", "telos.internal._setf_for_time-validp"},
    {"internal.localp", "localp", true, "internal.time-localp", "telos.internal._setf_for_time-localp"},
};
static_assert(sizeof kSlots / sizeof *kSlots == TIME_WORDS);

// The class number of <time>, taken when the module elaborates (a fixnum,
// from a root).
Word time_clan;

// Instances of subclasses, which have class numbers of their own, are not
// times.
VLK_DEFUN(timep, "timep", Word object)
{
    return ll_row_candidate(object) && ll_int2obj(ll_row_clan_word(object) >> 2) == time_clan ? object : 0;
}

VLK_ENTRY(position_of_slot, "slot-position", Word klass, Word name)
{
    Word slot = call(SYM("find-slot"), klass, name);
    return slot ? call(SYM("slot-position"), slot) : 0;
}

Word slot_spec(const TimeSlot &s)
{
    Word initfunction = ll_symbol_function(s.initially_t ? SYM("true") : SYM("false"));
    Word keyword = vlk_keyword(0, ll_make_string_copying_c(s.keyword));
    Word spec = ll_make_cons(KEY("keywords"), ll_make_cons(ll_make_cons(keyword, 0), 0));
    spec = ll_make_cons(KEY("initfunction"), ll_make_cons(initfunction, spec));
    return ll_make_cons(KEY("name"), ll_make_cons(vlk_string2symbol(s.name), spec));
}

void top_level()
{
    Word specs = 0;
    for (long i = TIME_WORDS - 1; i >= 0; i--) specs = ll_make_cons(slot_spec(kSlots[i]), specs);
    ll_check_in_roots(&time_clan, 1, VLK_SEG_PRIVATE_BSS);
    Word klass = call(SYM("telos.make-class"), SYM("<structure-class>"), SYM("<time>"), 0, specs, 0);
    time_clan = call(SYM("class-number"), klass);
    Word keywords = 0;
    for (long i = TIME_WORDS - 1; i >= 0; i--)
        keywords = ll_make_cons(vlk_keyword(0, ll_make_string_copying_c(kSlots[i].keyword)), keywords);
    ll_set_symbol_function(SYM("internal.make-time"),
                           call(SYM("make-constructor"), klass, keywords, SYM("internal.make-time")));
    check_slot_positions(klass, closure(&entry<position_of_slot>), kTimeSlots, TIME_WORDS);
    for (const TimeSlot &s : kSlots) {
        Word slot = vlk_string2symbol(s.name), reader = vlk_string2symbol(s.reader), writer = vlk_string2symbol(s.writer);
        ll_set_symbol_function(reader, call(SYM("telos.find-slot-reader"), SYM("<time>"), slot, reader));
        ll_set_symbol_function(writer, call(SYM("telos.find-slot-writer"), SYM("<time>"), slot, writer));
        if (fbound(SYM("internal.put-setf-inverse"))) call(SYM("internal.put-setf-inverse"), reader, writer);
    }
}

}  // namespace

VLK_MODULE(vlktimes, "standard", top_level)
