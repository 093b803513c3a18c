// The command line: top arguments, then flags with their values, sorted into
// configuration ("vlk-"), image ("lli-") and run flags; the configuration flags
// and their checks; the flag store, kept in the heap so an image carries it.
#include "flags.h"

#include <cstdio>
#include <cstring>

#include "vlk/heap.h"
#include "vlk/kernel_io.h"
#include "vlk/print.h"
#include "vlk/roots.h"

namespace vlk {

// Filled by apply_config_flags from the configuration flags; ll_parse_args first turns the two
// executable settings on.
ConfigFlags config;

namespace {

// ---- flag records

constexpr int kMaxRecords = 20;

// name points into the command-line word past its '-' and prefix; values are the count words after
// it.
struct FlagRecord {
    const char *name;
    int count;
    char **values;  // the command-line words themselves
};

// kKinds counts the kinds; kTop holds one record, the words before the first flag.
enum Kind { kConfig, kImage, kRun, kTop, kKinds };

struct FlagKind {
    const char *name;
    const char *prefix;
    FlagRecord records[kMaxRecords];
    int n;
};

// Run and top have no prefix: kind_of matches only config and image, so every other flag is a run
// flag.
FlagKind kinds[kKinds] = {{"config", "vlk-", {}, 0}, {"image", "lli-", {}, 0}, {"run", "", {}, 0}, {"top", "", {}, 0}};

// Kept by ll_parse_args for saved_argc, saved_argv and vlk_argv.
int argc_kept;
char **argv_kept;

// Any word starting with '-' begins a new flag, so no value can start with '-'.
bool is_flag_word(const char *w) { return w && w[0] == '-'; }

// vlk-trace is a config flag, lli-x an image flag, and trace alone a run flag.
Kind kind_of(const char *text)
{
    for (int k = kConfig; k < kRun; k++)
        if (strncmp(text, kinds[k].prefix, strlen(kinds[k].prefix)) == 0) return Kind(k);
    return kRun;
}

// One line per record, as ;;; -vlk-trace "io" "mm"; top arguments print without a flag name.
void print_flags(FILE *out)
{
    for (int k = 0; k < kKinds; k++) {
        const FlagKind &kind = kinds[k];
        if (k == kTop)
            fprintf(out, ";;; Here are the main arguments received:\n");
        else
            fprintf(out, ";;; Here are the %s flags received:\n", kind.name);
        for (int r = 0; r < kind.n; r++) {
            const FlagRecord &rec = kind.records[r];
            if (k == kTop)
                fprintf(out, ";;; ");
            else
                fprintf(out, ";;; %c%s%s ", '-', kind.prefix, rec.name);
            for (int v = 0; v < rec.count; v++) fprintf(out, "\"%s\" ", rec.values[v]);
            fprintf(out, "\n");
        }
    }
    fflush(out);
}

// More records of one kind than the table holds: reported like the other flag
// errors, before anything of the kernel starts.
[[noreturn]] void too_many_flags(const char *kind)
{
    vlk_errprintf("*** ERROR: too many %s flags (at most %d).\n", kind, kMaxRecords);
    vlk_errprintf("*** ERROR: couldn't parse config flags.\n");
    print_flags(vlkstderr);
    ll_out(1);
}

// The record past kMaxRecords of any kind ends the process through too_many_flags.
void add_record(Kind k, const char *name, int count, char **values)
{
    FlagKind &kind = kinds[k];
    if (kind.n == kMaxRecords) too_many_flags(kind.name);
    kind.records[kind.n++] = {name, count, values};
}

// ---- configuration flags

struct ValueName {
    // A word accepted as a value and the bits it adds to the flag's mask.
    const char *name;
    uint32_t mask;
};

// Distinct bits, so act_yes_no sees yes as 1, no as 2, both as 3 and no value as 0.
const ValueName kYesNo[] = {{"yes", 1}, {"no", 2}};
constexpr uint32_t kYes = 1, kNo = 2;

// Each value given ors its mask into the new trace mask; default and none add nothing.
const ValueName kTraceNames[] = {
    {"default", 0},           {"none", 0},
    {"fasl", 0x2},            {"command-args", 0x1000000},
    {"max", 0xFFFFCFFF},      {"command-args-fine", 0x4000000},
    {"gc-hint", 0x40000},     {"min", 0x15CC0000},
    {"mm-mapping", 0x1},      {"elaboration", 0x400000},
    {"mm-trace", 0x1000},     {"mm-sweep", 0x2000},
    {"execore-size", 0x800000}, {"mm-make", 0x4000},
    {"mm-bad-row", 0x4},      {"relocation", 0x10000000},
    {"mm-malloc", 0x8000},    {"malloc", 0x20000},
    {"hash", 0x20000000},     {"mm-strategy", 0x40000},
    {"it-crit", 0x20},        {"mm-gc", 0x3000},
    {"io", 0x40},             {"static", 0x800},
    {"mm", 0xF000},           {"literal-decoding", 0x10000},
    {"dynload", 0x80000},     {"it", 0x20},
    {"memory-doubt", 0x100000}, {"alloc", 0x4000},
    {"all", 0x7FFFFFFF},      {"canon", 0x8000000},
    {"gcverbose", 0x3000},
};

// The masks of the save conditions, ored together into save_when.
const ValueName kConditionNames[] = {
    {"datamoved", kSaveDataMoved}, {"newexec", kSaveNewExec}, {"newiflag", kSaveNewIflag},
    {"notsaved", kSaveNotSaved},   {"needed", kSaveNeeded},   {"anyerr", 0xFFFFFFEF},
    {"force", kSaveForce},
};

// "1" to "64", each standing for its number.
struct StatusNames {
    char text[64][3];
    // The names point into text, so a copy of this object would point back into the original.
    ValueName names[64];
    StatusNames()
    {
        for (int i = 0; i < 64; i++) {
            snprintf(text[i], sizeof text[i], "%d", i + 1);
            names[i] = {text[i], uint32_t(i + 1)};
        }
    }
};
const StatusNames kStatus;

// The bit is the one named command-args in kTraceNames; it turns on the explanation of each
// setting.
bool traced() { return ll_get_current_debug() & 0x1000000; }

void explain_save_when() { vlktraceprintf("Saveimagewhen mask is 0x%x\n", config.save_when); }
void explain_trace() { vlktraceprintf("Trace mask is 0x%x\n", ll_get_current_debug()); }
void explain_unsavable() { vlktraceprintf("Status returned when image is unsavable is 0x%x\n", config.unsavable_status); }
void explain_image_run() { vlktraceprintf(config.image_run ? "image must be ran.\n" : "image must not be ran.\n"); }

struct MaskFlag;
using Action = void (*)(const MaskFlag &, uint32_t);

// min and max bound the count of values; action receives the or of their masks.
struct MaskFlag {
    const char *name;
    int min, max;
    const ValueName *values;
    int n_values;
    Action action;
    // A yes/no flag: its setting, whether only "yes" turns it on (else only
    // "no" turns it off), and the explanations of off and on.
    bool ConfigFlags::*setting;
    bool only_yes;
    const char *if_off, *if_on;
};

// Takes no value; overwrites save_when, image_run and the whole trace mask. Records apply in
// command-line order, so a later -vlk-trace replaces this trace mask, while an earlier one is
// lost.
void act_save(const MaskFlag &, uint32_t)
{
    config.save_when = kSaveForce;
    config.image_run = false;
    ll_set_current_debug(0x400000);
    if (!traced()) return;
    vlktraceprintf("Save flag commands saveimagewhen, trace, and imagerun flags\n");
    explain_save_when();
    explain_trace();
    explain_unsavable();
    explain_image_run();
}

// The numbers are ored, not added: values 1 and 4 give 5, and no value gives 0.
void act_unsavable(const MaskFlag &, uint32_t m)
{
    config.unsavable_status = int(m);
    if (traced()) explain_unsavable();
}

// The whole debug mask is replaced, so no value clears it; traced then reads the new mask.
void act_trace(const MaskFlag &, uint32_t m)
{
    ll_set_current_debug(m);
    if (traced()) explain_trace();
}

void act_save_when(const MaskFlag &, uint32_t m)
{
    config.save_when = m;
    if (traced()) explain_save_when();
}

// With only_yes the setting is on only for exactly yes; otherwise it is off only for exactly no.
// Both values give mask 3 and no value gives 0, and either way pretend-saving ends off while the
// other yes/no flags end on.
void act_yes_no(const MaskFlag &f, uint32_t m)
{
    bool on = f.only_yes ? m == kYes : m != kNo;
    config.*f.setting = on;
    if (traced()) vlktraceprintf("%s", on ? f.if_on : f.if_off);
}

#define VLK_VALUES(a) a, int(sizeof a / sizeof a[0])
#define VLK_YES_NO(name, field, only_yes, off, on) \
    {name, 0, 1, VLK_VALUES(kYesNo), act_yes_no, &ConfigFlags::field, only_yes, off, on}
// Looked up by exact name once the vlk- prefix is stripped.
const MaskFlag kMaskFlags[] = {
    {"save", 0, 0, nullptr, 0, act_save, nullptr, false, nullptr, nullptr},
    {"unsavable-status", 0, 64, kStatus.names, 64, act_unsavable, nullptr, false, nullptr, nullptr},
    {"trace", 0, 33, VLK_VALUES(kTraceNames), act_trace, nullptr, false, nullptr, nullptr},
    VLK_YES_NO("image-run", image_run, false, "image must not be ran.\n", "image must be ran.\n"),
    VLK_YES_NO("free-row", free_row, false, "free-list and free-row disable.\n", "free-list and free-row enable.\n"),
    VLK_YES_NO("gc-between-modules", gc_between_modules, false, "not GCing between modules (normal).\n",
               "GCing between modules.\n"),
    VLK_YES_NO("pretend-saving", pretend_saving, true, "if image must be saved, we'll try.\n",
               "if image must be saved, we'll pretend.\n"),
    {"save-image-when", 0, 7, VLK_VALUES(kConditionNames), act_save_when, nullptr, false, nullptr, nullptr},
    VLK_YES_NO("internal-debug", internal_debug, false, "internal debug is off.\n", "internal debug is on.\n"),
    VLK_YES_NO("lllim", lllim, false, "callee is not lllim.\n", "callee is lllim.\n"),
    VLK_YES_NO("removable-executable", removable_executable, false, "executable is not removable.\n",
               "executable is removable.\n"),
    VLK_YES_NO("renamable-executable", renamable_executable, false, "executable is not renamable.\n",
               "executable is renamable.\n"),
};
#undef VLK_YES_NO
#undef VLK_VALUES

struct StringFlag {
    const char *name;
    const char **setting;
    const char *explanation;  // the text before the value
};

// The setting keeps the command-line word itself.
const StringFlag kStringFlags[] = {
    {"before-saving-message", &config.before_saving_message, "message before saving image shall be "},
    {"after-saving-message", &config.after_saving_message, "message after saving image shall be "},
};

void usage_head(const char *name, int min, int max, const char *tail)
{
    vlk_errprintf(";;; If specified, %c%s%s\n    ", '-', kinds[kConfig].prefix, name);
    if (max == 0)
        vlk_errprintf("must be passed no value.\n");
    else if (min == max)
        vlk_errprintf("must be passed %d values%s", min, tail);
    else
        vlk_errprintf("must be passed between %d and %d values%s", min, max, tail);
}

void mask_usage(const MaskFlag &f)
{
    usage_head(f.name, f.min, f.max, ", among:\n");
    for (int i = 0; i < f.n_values; i++) vlk_errprintf(";;; %s\n", f.values[i].name);
}

// Checks the value count; true when it is within the flag's bounds.
bool count_ok(const FlagRecord &r, int min, int max)
{
    if (r.count > max)
        vlk_errprintf("*** ERROR: too many values for %s flag %s: %d.\n", kinds[kConfig].name, r.name, r.count);
    else if (r.count < min)
        vlk_errprintf("*** ERROR: too few values for %s flag %s: %d.\n", kinds[kConfig].name, r.name, r.count);
    else
        return true;
    return false;
}

// Applies one mask flag; false when its values were wrong.
bool apply_mask_flag(const MaskFlag &f, const FlagRecord &r)
{
    bool ok = count_ok(r, f.min, f.max);
    uint32_t mask = 0;
    // Every value is checked so that each wrong one is reported; valid values still go into the
    // mask.
    for (int v = 0; v < r.count; v++) {
        int i = 0;
        while (i < f.n_values && strcmp(f.values[i].name, r.values[v]) != 0) i++;
        if (i < f.n_values) {
            mask |= f.values[i].mask;
        } else {
            vlk_errprintf("*** ERROR: invalid value for %s flag %s: %s.\n", kinds[kConfig].name, r.name, r.values[v]);
            ok = false;
        }
    }
    if (!ok) mask_usage(f);
    // The action runs even when the flag was wrong, with the masks of the valid values;
    // apply_config_flags then ends the process.
    f.action(f, mask);
    return ok;
}

bool apply_string_flag(const StringFlag &f, const FlagRecord &r)
{
    bool ok = count_ok(r, 1, 1);
    if (!ok) usage_head(f.name, 1, 1, ".\n");
    // Extra values are ignored after the error; with none the setting keeps its earlier value.
    if (r.count > 0) *f.setting = r.values[0];
    if (traced()) vlktraceprintf("%s%s\n", f.explanation, *f.setting);
    return ok;
}

void list_possible_flags()
{
    vlk_errprintf(";;; Possible %s flags are:\n", kinds[kConfig].name);
    for (const StringFlag &f : kStringFlags) vlk_errprintf(";;; %c%s%s\n", '-', kinds[kConfig].prefix, f.name);
    for (const MaskFlag &f : kMaskFlags) vlk_errprintf(";;; %c%s%s\n", '-', kinds[kConfig].prefix, f.name);
}

void apply_config_flags()
{
    bool error = false, unknown = false;
    const FlagKind &kind = kinds[kConfig];
    // Every record is checked before stopping, so one run reports all flag errors; the possible
    // flags are listed once if any name was unknown.
    for (int r = 0; r < kind.n; r++) {
        const FlagRecord &rec = kind.records[r];
        const MaskFlag *mask = nullptr;
        const StringFlag *string = nullptr;
        for (const MaskFlag &f : kMaskFlags)
            if (strcmp(f.name, rec.name) == 0) mask = &f;
        for (const StringFlag &f : kStringFlags)
            if (strcmp(f.name, rec.name) == 0) string = &f;
        if (mask) {
            error |= !apply_mask_flag(*mask, rec);
        } else if (string) {
            error |= !apply_string_flag(*string, rec);
        } else {
            vlk_errprintf("*** ERROR: unknown %s flag: %s.\n", kind.name, rec.name);
            error = unknown = true;
        }
    }
    if (unknown) list_possible_flags();
    if (!error) return;
    vlk_errprintf("*** ERROR: couldn't parse config flags.\n");
    print_flags(vlkstderr);
    ll_out(1);
}

// ---- the flag store: an association list (name . values) and the top
// arguments, in two registered cells.

struct FlagCells {
    // An association list of (name . values), newest entry first.
    LL_object store;
    // The words before the first flag as a list; ll_init_flag registers both cells as one root,
    // counted in words.
    LL_object top_arguments;
} cells;

LL_object string_list(char **words, int n)
{
    // Built from the last word back, so the list keeps command-line order; a null word becomes a 0
    // element.
    LL_object list = 0;
    for (int i = n - 1; i >= 0; i--) {
        LL_object s = words[i] ? ll_make_string_copying_c(words[i]) : 0;
        list = ll_make_cons(s, list);
    }
    return list;
}

LL_object find_entry(LL_object name)
{
    // Names are compared by their text; the first match wins.
    for (LL_object l = cells.store; l; l = ll_cdr(l))
        if (lli_eqstring(ll_car(ll_car(l)), name)) return ll_car(l);
    return 0;
}

void store_kind(Kind k)
{
    const FlagKind &kind = kinds[k];
    for (int r = 0; r < kind.n; r++) {
        // A flag given twice keeps the later values: ll_set_flag_values replaces the entry's
        // values in place.
        LL_object values = string_list(kind.records[r].values, kind.records[r].count);
        LL_object name = ll_make_string_copying_c(kind.records[r].name);
        if (ll_get_current_debug() & 0x4000000) {
            vlktraceprintf("\nNew flag binding:\n");
            ll_print_object(vlktraceout, name);
            ll_print_object(vlktraceout, values);
        }
        ll_set_flag_values(name, values);
    }
}

bool string_lists_equal(LL_object a, LL_object b)
{
    for (; a && b; a = ll_cdr(a), b = ll_cdr(b))
        if (!lli_eqstring(ll_car(a), ll_car(b))) return false;
    // Equal only if both lists end together: ("a") against ("a" "b") is false.
    return a == b;
}

}  // namespace

int saved_argc() { return argc_kept; }
char **saved_argv() { return argv_kept; }

}  // namespace vlk

using namespace vlk;

extern "C" {

void ll_read_flags(int argc, char **argv)
{
    // Counts are reset, so reading again replaces the records.
    for (FlagKind &k : kinds) k.n = 0;
    int i = 1;
    while (i < argc && !is_flag_word(argv[i])) i++;
    // A top record is added even with no top arguments. For prog x y -vlk-trace io mm -foo: top (x
    // y), config trace (io mm), run foo with no values.
    add_record(kTop, "top arguments", i - 1, argv + 1);
    while (i < argc) {
        const char *text = argv[i] + 1;
        Kind k = kind_of(text);
        int first = ++i;
        while (i < argc && !is_flag_word(argv[i])) i++;
        add_record(k, text + strlen(kinds[k].prefix), i - first, argv + first);
    }
}

void ll_parse_args(int argc, char **argv)
{
    argc_kept = argc;
    argv_kept = argv;
    // These two default to on before the flags are applied.
    config.removable_executable = true;
    config.renamable_executable = true;
    ll_read_flags(argc, argv);
    // Flag errors end the process here, before the kernel starts.
    apply_config_flags();
    if (ll_get_current_debug() & 0x1000000) print_flags(vlktraceout);
}

void ll_init_flag(void) { ll_check_in_roots(&cells.store, sizeof cells / VLK_WORD_BYTES, VLK_SEG_PRIVATE_BSS); }

// Image flags go into the store, which a saved image carries.
void ll_parse_iflags(void) { store_kind(kImage); }

void ll_parse_rflags(void)
{
    store_kind(kRun);
    const FlagRecord &top = kinds[kTop].records[0];
    // The n check leaves 0 when ll_read_flags has not run.
    cells.top_arguments = kinds[kTop].n ? string_list(top.values, top.count) : 0;
}

// 1 when each image flag on this command line matches the store, which may come from a restored
// image; each difference is printed on vlkstdout. Flags only in the store are not compared.
int ll_check_new_iflags(void)
{
    int same = 1;
    const FlagKind &kind = kinds[kImage];
    for (int r = 0; r < kind.n; r++) {
        LL_object name = ll_make_string_copying_c(kind.records[r].name);
        LL_object fresh = string_list(kind.records[r].values, kind.records[r].count);
        LL_object entry = find_entry(name);
        if (entry && string_lists_equal(ll_cdr(entry), fresh)) continue;
        same = 0;
        fprintf(vlkstdout, "%s flag %s has changed from ", kind.name, kind.records[r].name);
        ll_print_object(vlkstdout, entry ? ll_cdr(entry) : 0);
        fprintf(vlkstdout, " to ");
        ll_print_object(vlkstdout, fresh);
        fflush(vlkstdout);
    }
    return same;
}

LL_object ll_get_flag_values(LL_object name)
{
    if (!name) return cells.top_arguments;
    LL_object entry = find_entry(name);
    // A missing flag answers fixnum 0, telling it from a flag given with no values, whose list is
    // empty.
    return entry ? ll_cdr(entry) : ll_int2obj(0);
}

LL_object ll_get_flag(LL_object name)
{
    // Missing gives 0, no values gives t, one value the value itself, more the whole list: -foo a
    // gives "a", -foo a b gives ("a" "b").
    LL_object values = ll_get_flag_values(name);
    if (values == ll_int2obj(0)) return 0;
    if (!values) return ll_t();
    return ll_cdr(values) ? values : ll_car(values);
}

LL_object ll_set_flag_values(LL_object name, LL_object values)
{
    // Replaces an existing entry's values in place, else pushes a new entry at the front.
    if (LL_object entry = find_entry(name)) {
        ll_rplacd(entry, values);
    } else {
        LL_object e = ll_make_cons(name, values);
        cells.store = ll_make_cons(e, cells.store);
    }
    return values;
}

LL_object ll_set_flag(LL_object name, LL_object value) { return ll_set_flag_values(name, ll_make_cons(value, 0)); }

// A fresh list of every command-line word on each call.
LL_object vlk_argv(void) { return string_list(argv_kept, argc_kept); }

// The bit named mm-strategy in kTraceNames, as a fixnum.
LL_object ll_trace_mm_strategy(void) { return ll_int2obj(0x40000); }

}  // extern "C"
