// Time values and broken-down times: conversions, fields and formatting.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "vlk/errors.h"
#include "vlk/files.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/numbers.h"
#include "vlk/signals.h"
#include "vlk/symbols.h"

namespace {

// Words of a broken-down time vector, in the order of the C library's record.
enum { kSec, kMin, kHour, kMday, kMon, kYear, kWday, kYday, kDst, kGmtoff, kZone, kTmWords };

LL_object tm_vector(const struct tm &tm)
{
    LL_object v = lli_make_array(kTmWords * VLK_WORD_BYTES, LL_CW_VECTOR);
    const long fields[kDst + 1] = {tm.tm_sec, tm.tm_min,  tm.tm_hour, tm.tm_mday, tm.tm_mon,
                                   tm.tm_year, tm.tm_wday, tm.tm_yday, tm.tm_isdst};
    for (int i = 0; i <= kDst; i++) ll_row_set(v, i, LL_object(fields[i]));
    ll_row_set(v, kGmtoff, LL_object(tm.tm_gmtoff));
    ll_row_set(v, kZone, LL_object(tm.tm_zone));
    return v;
}

// A time the C library cannot break down (its year does not fit the
// record) answers () with the system error recorded.
LL_object tm_result(const struct tm *tm)
{
    if (tm) return tm_vector(*tm);
    vlk_set_system_error(vlk_strerror(nullptr, errno));
    return 0;
}

// The entries read and write a record's words only when it is a vector of
// at least the record's words; otherwise they call `error` with their own
// name and, should it return, answer without touching the record.
bool record_ok(LL_object v, const char *caller)
{
    bool vector = ll_thing_clan(v) == LL_CW_VECTOR;
    if (vector && ll_vector_length(v) >= kTmWords) return true;
    ll_user_error(ll_symbol_from_strings(nullptr, caller), ll_symbol_from_strings(nullptr, vector ? "erroob" : "errvec"),
                  v);
    return false;
}

long word(LL_object v, int i) { return long(ll_row_ref(v, i)); }

long field(LL_object v, int i, const char *caller) { return record_ok(v, caller) ? word(v, i) : 0; }

long set_field(LL_object v, int i, long value)
{
    ll_row_set(v, i, LL_object(value));
    return value;
}

long set_field(LL_object v, int i, long value, const char *caller)
{
    return record_ok(v, caller) ? set_field(v, i, value) : value;
}

// A zone word that Velk code may have changed is handed to the C library only
// when it is one of the zone names the C library itself gives out.
const char *known_zone(LL_object word)
{
    static const char *universal = [] {
        time_t zero = 0;
        struct tm tm;
        return gmtime_r(&zero, &tm)->tm_zone;
    }();
    const char *zone = reinterpret_cast<const char *>(word);
    if (zone && (zone == tzname[0] || zone == tzname[1] || zone == universal)) return zone;
    return nullptr;
}

// The C library's record of a checked vector.
struct tm tm_of(LL_object v)
{
    struct tm tm = {};
    tm.tm_sec = int(word(v, kSec));
    tm.tm_min = int(word(v, kMin));
    tm.tm_hour = int(word(v, kHour));
    tm.tm_mday = int(word(v, kMday));
    tm.tm_mon = int(word(v, kMon));
    tm.tm_year = int(word(v, kYear));
    tm.tm_wday = int(word(v, kWday));
    tm.tm_yday = int(word(v, kYday));
    tm.tm_isdst = int(word(v, kDst));
    tm.tm_gmtoff = word(v, kGmtoff);
    tm.tm_zone = known_zone(ll_row_ref(v, kZone));
    return tm;
}

// The time-format buffer, grown by doubling; an empty result is taken as a
// buffer too small only up to a size no real format needs.
char *time_buffer;
size_t time_buffer_size = 255;

size_t format_time(const char *format, const struct tm &tm)
{
    size_t ceiling = 4096 + 256 * strlen(format);
    for (;;) {
        if (!time_buffer) {
            time_buffer = static_cast<char *>(malloc(time_buffer_size));
            if (!time_buffer) vlk_abort("no memory left for the time buffer");
        }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"  // strftime reads no argument list
        size_t n = strftime(time_buffer, time_buffer_size, format, &tm);
#pragma GCC diagnostic pop
        if (n > 0 || time_buffer_size >= ceiling) return n;
        free(time_buffer);
        time_buffer = nullptr;
        time_buffer_size *= 2;
    }
}

// Floor division and its remainder, for negative counts too.
long floor_div(long a, long b) { return a / b - (a % b != 0 && (a < 0) != (b < 0)); }
long floor_mod(long a, long b) { return a - b * floor_div(a, b); }

// Days from 1970-01-01 to the date (month 1-12) of the proleptic Gregorian
// calendar, with years counted from March so the leap day ends a year.
long days_from_civil(long y, long m, long d)
{
    y -= m <= 2;
    long era = floor_div(y, 400), yoe = y - era * 400;
    long doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy - 719468;
}

// The year of a day counted from 1970-01-01.
long year_of_day(long z)
{
    z += 719468;
    long era = floor_div(z, 146097), doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    return yoe + era * 400 + (mp >= 10);
}

}  // namespace

extern "C" {

time_t vlk_time(void) { return time(nullptr); }
unsigned vlk_sleep(unsigned seconds) { return sleep(seconds); }
time_t vlk_inttotime(long n) { return time_t(n); }
time_t vlk_btotime(LL_object bigint) { return time_t(vlk_btoulong(bigint)); }

LL_object vlk_timetolong(time_t t) { return vlk_longtoi_gen(long(t)); }

int vlk_time_eq(time_t a, time_t b) { return a == b; }
int vlk_time_lt(time_t a, time_t b) { return a < b; }

LL_object vlk_localtime(time_t t)
{
    struct tm tm;
    return tm_result(localtime_r(&t, &tm));
}

LL_object vlk_gmtime(time_t t)
{
    struct tm tm;
    return tm_result(gmtime_r(&t, &tm));
}

long vlk_tm_sec(LL_object v) { return field(v, kSec, __func__); }
long vlk_tm_min(LL_object v) { return field(v, kMin, __func__); }
long vlk_tm_hour(LL_object v) { return field(v, kHour, __func__); }
long vlk_tm_mday(LL_object v) { return field(v, kMday, __func__); }
long vlk_tm_mon(LL_object v) { return field(v, kMon, __func__); }
long vlk_tm_year(LL_object v) { return field(v, kYear, __func__); }
long vlk_tm_wday(LL_object v) { return field(v, kWday, __func__); }
long vlk_tm_yday(LL_object v) { return field(v, kYday, __func__); }
long vlk_tm_dst(LL_object v) { return field(v, kDst, __func__); }
long vlk_set_tm_sec(LL_object v, long x) { return set_field(v, kSec, x, __func__); }
long vlk_set_tm_min(LL_object v, long x) { return set_field(v, kMin, x, __func__); }
long vlk_set_tm_hour(LL_object v, long x) { return set_field(v, kHour, x, __func__); }
long vlk_set_tm_mday(LL_object v, long x) { return set_field(v, kMday, x, __func__); }
long vlk_set_tm_mon(LL_object v, long x) { return set_field(v, kMon, x, __func__); }
long vlk_set_tm_year(LL_object v, long x) { return set_field(v, kYear, x, __func__); }
long vlk_set_tm_dst(LL_object v, long x) { return set_field(v, kDst, x, __func__); }

// An unknown summer-time flag is settled by a first conversion; the given
// date and time are then converted with it. Only the flag, the day of week
// and the day of year are written back.
time_t vlk_mktime(LL_object v)
{
    if (!record_ok(v, __func__)) return -1;
    struct tm tm = tm_of(v);
    if (tm.tm_isdst < 0) {
        struct tm given = tm;
        mktime(&tm);
        tm.tm_sec = given.tm_sec;
        tm.tm_min = given.tm_min;
        tm.tm_hour = given.tm_hour;
        tm.tm_mday = given.tm_mday;
        tm.tm_mon = given.tm_mon;
        tm.tm_year = given.tm_year;
    }
    time_t t = mktime(&tm);
    set_field(v, kDst, tm.tm_isdst);
    set_field(v, kWday, tm.tm_wday);
    set_field(v, kYday, tm.tm_yday);
    return t;
}

// Universal time without the C library, for every year of the Gregorian
// calendar: days since 1970 by the civil-date day count (400-year eras of
// 146097 days). A month outside 0-11 moves the year; the summer-time flag
// becomes 0, and the day of week and day of year are those of the instant.
time_t vlk_gmktime(LL_object v)
{
    if (!record_ok(v, __func__)) return -1;
    long y = word(v, kYear) + 1900, m = word(v, kMon);
    y += floor_div(m, 12);
    m = floor_mod(m, 12);
    long days = days_from_civil(y, m + 1, 1) + word(v, kMday) - 1;
    long t = word(v, kSec) + 60 * (word(v, kMin) + 60 * (word(v, kHour) + 24 * days));
    long day = floor_div(t, 86400);
    set_field(v, kWday, floor_mod(day + 4, 7));
    set_field(v, kYday, day - days_from_civil(year_of_day(day), 1, 1));
    set_field(v, kDst, 0);
    return time_t(t);
}

LL_object vlk_strftime(const char *format, LL_object v)
{
    if (!record_ok(v, __func__)) return 0;
    struct tm tm = tm_of(v);
    size_t n = format_time(format, tm);
    return ll_make_substring_copying_c(time_buffer, long(n));
}

}  // extern "C"
