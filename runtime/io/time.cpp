// Module vlktime: time values. A <time> holds an instant (timet) and, once a
// field is needed, its broken-down record in local time or UTC; validp tells
// which of the two is authoritative after a field was set, and each is
// recomputed from the other when an operation needs it. Conversions from
// integers, the current time, local and UTC breakdown, strftime, the field
// readers and writers, and the methods by which times take part in the
// generic arithmetic and comparisons (the unit is the second).
#include <ctime>

#include "io/io_kit.h"
#include "io/time_layout.h"
#include "vlk/files.h"
#include "vlk/numbers.h"
#include "vlk/signals.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(sym("internal.make-time"), sym("half-ok"), sym("type-of"), sym("erroob"), sym("errnsa"), sym("errnia"),
             sym("internal.errntime"), sym("internal.cant-convert-to-time"), sym("time"), sym("localtime"),
             sym("gmtime"), sym("strftime"), sym("setf"), sym("tm-sec"), sym("tm-min"), sym("tm-hour"),
             sym("tm-mday"), sym("tm-mon"), sym("tm-year"), sym("tm-dst"), sym("tm-dst-p"), sym("tm-wday"),
             sym("tm-yday"), sym("binary+"), sym("binary-"), str("%c %Z"), str("%c GMT"), sym("internal.tm-sec"),
             sym("internal.tm-min"), sym("internal.tm-hour"), sym("internal.tm-mday"), sym("internal.tm-mon"),
             sym("internal.tm-year"), sym("internal.tm-wday"), sym("internal.tm-yday"), sym("internal.tm-dst"),
             sym("internal.set-tm-sec"), sym("internal.set-tm-min"), sym("internal.set-tm-hour"),
             sym("internal.set-tm-mday"), sym("internal.set-tm-mon"), sym("internal.set-tm-year"),
             sym("internal.set-tm-dst"), sym("internal.int2timet"), sym("internal.strftime"), sym("value"), sym("n"),
             sym("format"), sym("<string>"),
             elab(sym("<time>")), elab(sym("<integer>")), elab(sym("integer")), elab(sym("binary=")),
             elab(sym("binary<")), elab(sym("string")), elab(sym("class-number")), elab(sym("telos.find-class")),
             elab(sym("internal.put-setf-inverse")), elab(sym("time-sec")), elab(sym("time-min")),
             elab(sym("time-hour")), elab(sym("time-mday")), elab(sym("time-mon")), elab(sym("time-year")),
             elab(sym("internal.time-sec-set")), elab(sym("internal.time-min-set")),
             elab(sym("internal.time-hour-set")), elab(sym("internal.time-mday-set")),
             elab(sym("internal.time-mon-set")), elab(sym("internal.time-year-set")))

constexpr Message kMessages[] = {
    {"internal.errntime", "`%A' is not a time", "`%A' n'est pas un time"},
    {"internal.cant-convert-to-time", "can't convert the %A `%A' to a time", "conversion impossible : %A `%A' en time"},
};

// Instants beyond this many seconds from 1970 are refused: their years would
// not fit the C library's record (about a billion years either way).
constexpr long kTimeLimit = 1L << 55;

// The class number of <time>, taken when the module elaborates (from a root).
Word time_clan;

bool is_time(Word x) { return ll_row_candidate(x) && ll_int2obj(ll_row_clan_word(x) >> 2) == time_clan; }
bool is_bigint(Word x) { return ll_row_candidate(x) && ll_row_clan_word(x) == LL_CW_BIG_INT; }

Word slot(Word t, int i) { return ll_row_ref(t, size_t(i)); }
void set_slot(Word t, int i, Word v) { ll_row_set(t, size_t(i), v); }

// The value of a big-int that fits a long: at most two significant 32-bit
// digits, the magnitude below 2^63.
bool bigint_long(Word b, long *out)
{
    long digits = ll_bigint_digit_count(b);
    const uint32_t *d = ll_bigint_digits(b);
    while (digits > 1 && d[digits - 1] == 0) digits--;
    if (digits > 2 || (digits == 2 && d[1] >= 0x80000000u)) return false;
    long magnitude = long(d[0]) | (digits == 2 ? long(d[1]) << 32 : 0);
    *out = ll_bigint_sign(b) < 0 ? -magnitude : magnitude;
    return true;
}

// The Velk integer of an instant, and back.
Word integer_of(time_t t) { return vlk_timetolong(t); }
// Anything else (a slot written with another value) counts as 0.
time_t timet_of(Word integer)
{
    if (ll_fixnump(integer)) return time_t(ll_obj2int(integer));
    long n = 0;
    return is_bigint(integer) && bigint_long(integer, &n) ? time_t(n) : time_t(0);
}

// A time made from an instant alone: timet authoritative, no record.
Word time_from(Word integer) { return call(SYM("internal.make-time"), integer, Word(0), ll_t(), Word(0)); }

// ---------------------------------------------------------------------------
// The four steps every operation is built from.

// timet from the record: local rules (the summer-time flag settled anew) or
// the UTC day count; the record gets back its flag, day of week and day of
// year.
void compute_timet(Word t)
{
    Word tm = slot(t, TIME_TM);
    time_t value;
    if (slot(t, TIME_LOCALP)) {
        vlk_set_tm_dst(tm, -1);
        value = vlk_mktime(tm);
    } else {
        value = vlk_gmktime(tm);
    }
    set_slot(t, TIME_TIMET, integer_of(value));
    set_slot(t, TIME_VALIDP, ll_t());
}

// A time without a record always has validp t, so timet is never computed
// from a missing record.
void ensure_timet(Word t)
{
    if (!slot(t, TIME_VALIDP) && slot(t, TIME_TM)) compute_timet(t);
}

void refresh(Word t)
{
    if (slot(t, TIME_VALIDP) != ll_t() && slot(t, TIME_TM)) compute_timet(t);
}

// The record, made in local time from timet when there is none. The kernel
// answers () only for an instant the C library cannot break down, which
// `time` does not make.
Word ensure_record(Word t)
{
    if (Word tm = slot(t, TIME_TM)) return tm;
    Word tm = vlk_localtime(timet_of(slot(t, TIME_TIMET)));
    if (!tm) {
        vlk_system_error();
        return raise(SYM("time"), SYM("erroob"), slot(t, TIME_TIMET));
    }
    set_slot(t, TIME_LOCALP, ll_t());
    set_slot(t, TIME_TM, tm);
    return tm;
}

Word errntime(Word caller, Word x) { return raise(caller, SYM("internal.errntime"), x); }
Word setf_of(Word name) { return ll_make_cons(SYM("setf"), ll_make_cons(name, 0)); }

// ---------------------------------------------------------------------------
// The kernel's record fields, integer conversion and formatting as Velk
// functions. They check the types of their own arguments (the record itself
// is checked by the kernel); the public operations check first and call
// through them.

Word read_tm(Word tm, long (*read)(Word)) { return ll_int2obj(read(tm)); }

VLK_DEFUN(tm_sec, "internal.tm-sec", Word tm) { return read_tm(tm, vlk_tm_sec); }
VLK_DEFUN(tm_min, "internal.tm-min", Word tm) { return read_tm(tm, vlk_tm_min); }
VLK_DEFUN(tm_hour, "internal.tm-hour", Word tm) { return read_tm(tm, vlk_tm_hour); }
VLK_DEFUN(tm_mday, "internal.tm-mday", Word tm) { return read_tm(tm, vlk_tm_mday); }
VLK_DEFUN(tm_mon, "internal.tm-mon", Word tm) { return read_tm(tm, vlk_tm_mon); }
VLK_DEFUN(tm_year, "internal.tm-year", Word tm) { return read_tm(tm, vlk_tm_year); }
VLK_DEFUN(tm_wday, "internal.tm-wday", Word tm) { return read_tm(tm, vlk_tm_wday); }
VLK_DEFUN(tm_yday, "internal.tm-yday", Word tm) { return read_tm(tm, vlk_tm_yday); }
VLK_DEFUN(tm_dst, "internal.tm-dst", Word tm) { return read_tm(tm, vlk_tm_dst); }

Word write_tm(Word caller, Word tm, Word value, long (*write)(Word, long))
{
    if (!ll_fixnump(value)) return not_int(caller, SYM("value"), value);
    return ll_int2obj(write(tm, long(ll_obj2int(value))));
}

VLK_DEFUN(set_tm_sec, "internal.set-tm-sec", Word tm, Word v) { return write_tm(SELF, tm, v, vlk_set_tm_sec); }
VLK_DEFUN(set_tm_min, "internal.set-tm-min", Word tm, Word v) { return write_tm(SELF, tm, v, vlk_set_tm_min); }
VLK_DEFUN(set_tm_hour, "internal.set-tm-hour", Word tm, Word v) { return write_tm(SELF, tm, v, vlk_set_tm_hour); }
VLK_DEFUN(set_tm_mday, "internal.set-tm-mday", Word tm, Word v) { return write_tm(SELF, tm, v, vlk_set_tm_mday); }
VLK_DEFUN(set_tm_mon, "internal.set-tm-mon", Word tm, Word v) { return write_tm(SELF, tm, v, vlk_set_tm_mon); }
VLK_DEFUN(set_tm_year, "internal.set-tm-year", Word tm, Word v) { return write_tm(SELF, tm, v, vlk_set_tm_year); }
VLK_DEFUN(set_tm_dst, "internal.set-tm-dst", Word tm, Word v) { return write_tm(SELF, tm, v, vlk_set_tm_dst); }

// A time value is held as a Velk integer (see time_layout.h), so a fixnum is
// its own time value.
VLK_DEFUN(int2timet, "internal.int2timet", Word n)
{
    if (!ll_fixnump(n)) return not_int(SELF, SYM("n"), n);
    return integer_of(vlk_inttotime(long(ll_obj2int(n))));
}

VLK_DEFUN(strftime_record, "internal.strftime", Word format_string, Word tm)
{
    if (!is_string(format_string)) return not_a(SELF, SYM("<string>"), SYM("format"), format_string);
    return vlk_strftime(ll_string_chars(format_string), tm);
}

// ---------------------------------------------------------------------------
// Conversions.

VLK_DEFUN(time_, "time", Word x)
{
    if (ll_fixnump(x)) return time_from(call(SYM("internal.int2timet"), x));
    if (is_bigint(x)) {
        long n;
        if (!bigint_long(x, &n) || n >= kTimeLimit || n <= -kTimeLimit) return raise(SELF, SYM("erroob"), x);
        return time_from(x);
    }
    if (is_time(x)) return x;
    return raise(SELF, SYM("internal.cant-convert-to-time"), call(SYM("type-of"), x), x);
}

// The kernel's time values reach Velk code as integers (internal.file-mtime
// and the like); anything else counts as the instant 0.
VLK_DEFUN(ptr2timet, "internal.ptr2timet", Word raw) { return raw; }
VLK_DEFUN(ptr2time, "internal.ptr2time", Word raw) { return time_from(integer_of(timet_of(raw))); }

// A new time of the given time's instant (or the current time) broken down
// by breakdown, both forms valid together.
Word broken_down(Word caller, Opt given, Word (*breakdown)(time_t), bool local)
{
    time_t value;
    if (given.given) {
        if (!is_time(given.value)) return errntime(caller, given.value);
        ensure_timet(given.value);
        value = timet_of(slot(given.value, TIME_TIMET));
    } else {
        value = vlk_time();
    }
    Word tm = breakdown(value);
    if (!tm) {
        vlk_system_error();
        return raise(caller, SYM("erroob"), integer_of(value));
    }
    return call(SYM("internal.make-time"), integer_of(value), tm, SYM("half-ok"), local ? ll_t() : Word(0));
}

VLK_DEFUN(localtime, "localtime", Opt t) { return broken_down(SELF, t, vlk_localtime, true); }
VLK_DEFUN(gmtime, "gmtime", Opt t) { return broken_down(SELF, t, vlk_gmtime, false); }

Word format(Word format_string, Word t)
{
    refresh(t);
    Word tm = ensure_record(t);
    return call(SYM("internal.strftime"), format_string, tm);
}

VLK_DEFUN(strftime_, "strftime", Word format_string, Word t)
{
    if (!is_string(format_string)) return raise(SELF, SYM("errnsa"), format_string);
    if (!is_time(t)) return errntime(SELF, t);
    return format(format_string, t);
}

// ---------------------------------------------------------------------------
// Fields. The readers of the derived fields (summer time, day of week, day of
// year) first bring the record up to date with the instant.

Word field(Word caller, Word t, Word reader, bool derived)
{
    if (!is_time(t)) return errntime(caller, t);
    if (derived) refresh(t);
    return call(reader, ensure_record(t));
}

VLK_DEFUN(time_sec, "time-sec", Word t) { return field(SYM("tm-sec"), t, SYM("internal.tm-sec"), false); }
VLK_DEFUN(time_min, "time-min", Word t) { return field(SYM("tm-min"), t, SYM("internal.tm-min"), false); }
VLK_DEFUN(time_hour, "time-hour", Word t) { return field(SYM("tm-hour"), t, SYM("internal.tm-hour"), false); }
VLK_DEFUN(time_mday, "time-mday", Word t) { return field(SYM("tm-mday"), t, SYM("internal.tm-mday"), false); }
VLK_DEFUN(time_mon, "time-mon", Word t) { return field(SYM("tm-mon"), t, SYM("internal.tm-mon"), false); }
VLK_DEFUN(time_year, "time-year", Word t) { return field(SYM("tm-year"), t, SYM("internal.tm-year"), false); }
VLK_DEFUN(time_wday, "time-wday", Word t) { return field(SYM("tm-wday"), t, SYM("internal.tm-wday"), true); }
VLK_DEFUN(time_yday, "time-yday", Word t) { return field(SYM("tm-yday"), t, SYM("internal.tm-yday"), true); }
VLK_DEFUN(time_dst_p, "time-dst-p", Word t)
{
    Word flag = field(SYM("tm-dst"), t, SYM("internal.tm-dst"), true);
    return flag == ll_int2obj(0) ? 0 : ll_t();
}

// Setting a field makes timet stale; the value is stored as given, without a
// range check, in the record (made from the still valid timet if needed).
Word set_field(Word name, Word t, Word value, Word writer)
{
    if (!is_time(t)) return errntime(setf_of(name), t);
    if (!ll_fixnump(value)) return raise(setf_of(name), SYM("errnia"), value);
    set_slot(t, TIME_VALIDP, 0);
    call(writer, ensure_record(t), value);
    return value;
}

VLK_DEFUN(set_sec, "internal.time-sec-set", Word t, Word v)
{
    return set_field(SYM("tm-sec"), t, v, SYM("internal.set-tm-sec"));
}
VLK_DEFUN(set_min, "internal.time-min-set", Word t, Word v)
{
    return set_field(SYM("tm-min"), t, v, SYM("internal.set-tm-min"));
}
VLK_DEFUN(set_hour, "internal.time-hour-set", Word t, Word v)
{
    return set_field(SYM("tm-hour"), t, v, SYM("internal.set-tm-hour"));
}
VLK_DEFUN(set_mday, "internal.time-mday-set", Word t, Word v)
{
    return set_field(SYM("tm-mday"), t, v, SYM("internal.set-tm-mday"));
}
VLK_DEFUN(set_mon, "internal.time-mon-set", Word t, Word v)
{
    return set_field(SYM("tm-mon"), t, v, SYM("internal.set-tm-mon"));
}
VLK_DEFUN(set_year, "internal.time-year-set", Word t, Word v)
{
    return set_field(SYM("tm-year"), t, v, SYM("internal.set-tm-year"));
}
VLK_DEFUN(set_dst, "internal.time-dst-p-set", Word t, Word v)
{
    return set_field(SYM("tm-dst-p"), t, v, SYM("internal.set-tm-dst"));
}

// ---------------------------------------------------------------------------
// Methods of the generic arithmetic, comparisons and `string`.

Word instant(Word t)
{
    ensure_timet(t);
    return slot(t, TIME_TIMET);
}

VLK_ENTRY(integer_method, "integer", Word next, Word zero, Word t) { return instant(t); }
VLK_ENTRY(equal_method, "binary=", Word next, Word zero, Word a, Word b)
{
    time_t x = timet_of(instant(a));
    return vlk_time_eq(x, timet_of(instant(b))) ? ll_t() : 0;
}
VLK_ENTRY(less_method, "binary<", Word next, Word zero, Word a, Word b)
{
    time_t x = timet_of(instant(a));
    return vlk_time_lt(x, timet_of(instant(b))) ? ll_t() : 0;
}
VLK_ENTRY(time_plus_method, "binary+", Word next, Word zero, Word t, Word n)
{
    return call(SYM("time"), call(SYM("binary+"), instant(t), n));
}
VLK_ENTRY(plus_time_method, "binary+", Word next, Word zero, Word n, Word t)
{
    return call(SYM("time"), call(SYM("binary+"), n, instant(t)));
}
VLK_ENTRY(difference_method, "binary-", Word next, Word zero, Word a, Word b)
{
    Word x = instant(a);
    return call(SYM("binary-"), x, instant(b));
}
VLK_ENTRY(time_minus_method, "binary-", Word next, Word zero, Word t, Word n)
{
    return call(SYM("time"), call(SYM("binary-"), instant(t), n));
}
// The zone is read after the record is made: a time made from an integer
// gets a local record here and prints with its zone name.
VLK_ENTRY(string_method, "string", Word next, Word zero, Word t)
{
    refresh(t);
    ensure_record(t);
    return format(slot(t, TIME_LOCALP) ? STR("%c %Z") : STR("%c GMT"), t);
}

Word list1(Word a) { return ll_make_cons(a, 0); }
Word list2(Word a, Word b) { return ll_make_cons(a, list1(b)); }

void define_methods()
{
    Word t = SYM("<time>"), i = SYM("<integer>");
    add_method_when_generic(SYM("integer"), 1, list1(t), closure(&entry<integer_method>));
    add_method_when_generic(SYM("binary="), 2, list2(t, t), closure(&entry<equal_method>));
    add_method_when_generic(SYM("binary<"), 2, list2(t, t), closure(&entry<less_method>));
    add_method_when_generic(SYM("binary+"), 2, list2(t, i), closure(&entry<time_plus_method>));
    add_method_when_generic(SYM("binary+"), 2, list2(i, t), closure(&entry<plus_time_method>));
    add_method_when_generic(SYM("binary-"), 2, list2(t, t), closure(&entry<difference_method>));
    add_method_when_generic(SYM("binary-"), 2, list2(t, i), closure(&entry<time_minus_method>));
    add_method_when_generic(SYM("string"), 1, list1(t), closure(&entry<string_method>));
}

void top_level()
{
    ll_check_in_roots(&time_clan, 1, VLK_SEG_PRIVATE_BSS);
    add_messages(kMessages);
    time_clan = call(SYM("class-number"), call(SYM("telos.find-class"), SYM("<time>")));
    define_methods();
    if (!fbound(SYM("internal.put-setf-inverse"))) return;
    const Word places[][2] = {{SYM("time-sec"), SYM("internal.time-sec-set")},
                              {SYM("time-min"), SYM("internal.time-min-set")},
                              {SYM("time-hour"), SYM("internal.time-hour-set")},
                              {SYM("time-mday"), SYM("internal.time-mday-set")},
                              {SYM("time-mon"), SYM("internal.time-mon-set")},
                              {SYM("time-year"), SYM("internal.time-year-set")}};
    for (const auto &p : places) call(SYM("internal.put-setf-inverse"), p[0], p[1]);
}

}  // namespace

VLK_MODULE(vlktime, "standard", top_level)
