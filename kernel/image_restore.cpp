// Restoring a saved heap: the heap back at its place, the libraries checked
// against the image, the roots given their saved values, and the addresses
// that pointed into moved libraries relocated.
#include <climits>
#include <clocale>
#include <cstring>
#include <ctime>

#include <sys/mman.h>
#include <unistd.h>

#include "flags.h"
#include "heap.h"
#include "image.h"
#include "roots.h"
#include "vlk/kernel_io.h"

namespace vlk {

namespace {

// Indexed by segment type. check_libraries sets an entry when any library's segment of that type
// has nonzero growth, and data_moved and code_moved read it. The loop there only reaches types 0
// to 5.
bool moved_types[8];
// Set to 0 on each entry to vlk_reloc_pointer, and to 1 only when the address fell inside a saved
// segment of the type asked for. It is meaningful only right after that call.
int reloc_status;

bool traced() { return ll_get_current_debug() & kTraceRelocation; }

// Moves the heap bytes by area_shift (saved minus current). Example: length 1,000,000 with pre and
// post of 4096 each moves 1,000,000 - 8192 - kHeaderBytes bytes. memmove is needed because source
// and destination overlap whenever the shift is smaller than that length.
void move_heap_back()
{
    if (traced()) {
        vlktraceprintf("Starting heap relocation...\n");
        vlktraceprintf("ll_image @ 0x%lx\n", (unsigned long)reinterpret_cast<uintptr_t>(&image.header));
        vlktraceprintf("ll_image = 0x%lx\n", (unsigned long)reinterpret_cast<uintptr_t>(image.header));
        vlktraceprintf("ll_image->location = 0x%lx\n", (unsigned long)image.header->location);
    }
    intptr_t shift = area_shift();
    char *start = reinterpret_cast<char *>(image.header) + image.pre + kHeaderBytes;
    if (shift != 0) {
        if (traced()) vlktraceprintf("shifting heap %ld bytes ahead\n", long(shift));
        memmove(start + shift, start, size_t(image.length - image.pre - image.post - kHeaderBytes));
    } else if (traced()) {
        vlktraceprintf("no need to relocate heap\n");
    }
    if (traced()) vlktraceprintf("...heap relocation done.\n");
}

// Copies into the caller's buffer because ctime returns a static buffer; library_mismatch calls
// this twice in one argument list, and both results would otherwise share that buffer. The newline
// ctime appends is cut off so the date can sit inside a message line.
const char *time_text(int64_t t, char *buf, size_t size)
{
    time_t tt = time_t(t);
    snprintf(buf, size, "%s", ctime(&tt));
    buf[strcspn(buf, "\n")] = 0;
    return buf;
}

// Reports one library whose build differs from the image's; true for a mismatch.
bool library_mismatch(const char *name, int64_t recorded, int64_t current, bool first)
{
    // Equal times mean no mismatch, and that includes zero against zero. A zero on one side means
    // the image has no record or the library gave no build time, and each case gets its own
    // message.
    if (recorded == current) return false;
    const char *lead = first ? "**" : "  ";
    if (recorded == 0) {
        vlk_errprintf("%s Velk library %s expects Velk 3.3 calling protocol.\n", lead, name);
        vlk_errprintf("   Please rebuild the executable %s\n", executable_path());
    } else if (current == 0) {
        vlk_errprintf("%s Velk library %s expects old Velk 3.2 calling protocol.\n", lead, name);
        vlk_errprintf("   Please rebuild the library.\n");
    } else {
        char was[64], now[64];
        vlk_errprintf("%s Velk library %s contents changed.\n   Executable was made against library built at %s,\n"
                      "   The paths now contain a library built at     %s.\n",
                      lead, name, time_text(recorded, was, sizeof was), time_text(current, now, sizeof now));
    }
    return true;
}

// For each library, compares its build time with the image's record. For libraries that answered
// the probe, it sets each segment's growth to the locator sample now minus the sample saved.
// Example: saved 0x1000, now 0x3000 gives growth 0x2000. The unsigned difference cast to intptr_t
// gives a negative growth when the segment moved down.
void check_libraries(int n, LL_library_locator *libraries)
{
    if (traced()) vlktraceprintf("Starting libraries relocation analysis...\n");
    bool mismatch = false;
    for (int i = 0; i < n; i++) {
        LibraryAnswer a;
        ask_library(libraries[i], &a);
        VlkImageLibrary *rec = library_record(a.name, false);
        // mismatch is OR-ed so every library is checked and reported before stopping. Only the
        // first report gets the "**" lead, because first is passed as !mismatch.
        mismatch |= library_mismatch(a.name, rec ? rec->build_time : 0, int64_t(a.build_time), !mismatch);
        if (!a.answered) continue;
        for (int type = 0; type < 6; type++) {
            VlkImageSegment *s = segment_record(a.name, type, false);
            uintptr_t now = a.end[locator_word_of_type(type)];
            // A segment with no record, no saved sample or a zero sample now keeps the growth
            // stored in the image.
            if (!s || !s->sample_a || !now) continue;
            s->growth = intptr_t(now - s->sample_a);
            if (s->growth) moved_types[type] = true;
        }
    }
    // After the advice is printed, vlk_please_rebuild_image ends in vlk_fatal, so a mismatch stops
    // the restore.
    if (!mismatch) return;
    vlk_errprintf("   You should check the value of your %s environment variable:\n", "LD_LIBRARY_PATH");
    vlk_errprintf("   It should contain the directories containing the needed libraries.\n");
    vlk_errprintf("   If you have made sure that the %s environment variable is\n", "LD_LIBRARY_PATH");
    vlk_errprintf("   correct, try rebuilding the executable's image.\n");
    vlk_please_rebuild_image();
}

// A segment whose low is above its high is empty. overlap treats both bounds as inclusive.
bool used(const VlkImageSegment &s) { return s.low <= s.high; }
bool overlap(const VlkImageSegment &a, const VlkImageSegment &b) { return a.low <= b.high && b.low <= a.high; }

// Growth is printed as a sign and a magnitude so that -0x1000 does not show as a huge unsigned
// number.
void trace_segment(const VlkImageSegment &s)
{
    const char *type = vlk_segment_type_name(long(s.type));
    bool back = s.growth < 0;
    unsigned long moved = (unsigned long)(back ? -s.growth : s.growth);
    vlktraceprintf("0x%lx and 0x%lx sample %s %s. It moved %s0x%lx bytes.\n", (unsigned long)s.sample_a,
                   (unsigned long)s.sample_b, s.name, type, back ? "-" : "", moved);
    vlktraceprintf("When image was saved, %s %s ranged from 0x%lx to 0x%lx, with samples 0x%lx and 0x%lx. "
                   "Samples are now at 0x%lx and 0x%lx.\n",
                   s.name, type, (unsigned long)s.low, (unsigned long)s.high, (unsigned long)s.sample_a,
                   (unsigned long)s.sample_b, (unsigned long)(s.sample_a + s.growth),
                   (unsigned long)(s.sample_b + s.growth));
}

// Two segments of one library that overlap cannot have moved apart.
void check_overlaps()
{
    // A segment of type order[a] is compared with the same library's segment of every other type.
    // The table only sets the order in which pairs are examined and reported.
    static const int order[6] = {2, 3, 0, 1, 4, 5};
    int n = segments_used();
    Image *h = image.header;
    if (traced()) {
        vlktraceprintf("%d segments saved\n", n);
        for (int i = 0; i < n; i++) {
            const VlkImageSegment &s = h->segments[i];
            vlktraceprintf("saved segment%3d:  [0x%08lx..0x%08lx] %10s %s\n", i, (unsigned long)s.low,
                           (unsigned long)s.high, vlk_segment_type_name(long(s.type)), s.name);
        }
        for (int i = 8; i < n; i++)
            if (used(h->segments[i])) trace_segment(h->segments[i]);
    }
    // Segment records below index 8 are skipped here, as in the trace above and in
    // vlk_reloc_pointer.
    for (int i = 8; i < n; i++) {
        const VlkImageSegment &s = h->segments[i];
        for (int a = 0; a < 6; a++)
            for (int b = 0; b < 6; b++) {
                if (a == b || s.type != order[a]) continue;
                const VlkImageSegment *t = segment_record(s.name, order[b], false);
                // Reported only when both segments are used, their growths differ and their saved
                // ranges overlap. Example: data [0x1000..0x1fff] with growth 0 and code
                // [0x1800..0x27ff] with growth 0x1000 stop the restore.
                if (!t || !used(s) || !used(*t) || s.growth == t->growth || !overlap(s, *t)) continue;
                vlk_errprintf("** Velk library %s segments overlap: %s [0x%p..0x%p] (segment %d) and %s [0x%p..0x%p] "
                              "(segment %d); can't restore image.\n",
                              s.name, vlk_segment_type_name(long(s.type)), reinterpret_cast<void *>(s.low),
                              reinterpret_cast<void *>(s.high), i, vlk_segment_type_name(long(t->type)),
                              reinterpret_cast<void *>(t->low), reinterpret_cast<void *>(t->high),
                              int(t - h->segments));
                vlk_please_rebuild_image();
            }
    }
    if (traced()) vlktraceprintf("...lib relocation analysis done.\n");
}

// Types 0 to 3 count as data; the result decides whether restore_rootset relocates root addresses.
bool data_moved()
{
    for (int t = 0; t < 4; t++)
        if (moved_types[t]) return true;
    return false;
}

bool code_moved() { return moved_types[VLK_SEG_PRIVATE_CODE] || moved_types[VLK_SEG_PUBLIC_CODE]; }

// Copies reloc_status right after the call, so each of the two calls in relocate_code_word keeps
// its own status.
uintptr_t relocate_word(uintptr_t p, int type, int *status)
{
    uintptr_t r = reinterpret_cast<uintptr_t>(vlk_reloc_pointer(reinterpret_cast<void *>(p), type));
    *status = reloc_status;
    return r;
}

// Tries the word both as a private and as a public code address. If both match with different
// targets, the restore stops.
void relocate_code_word(LL_object row, size_t i)
{
    LL_object w = ll_row_ref(row, i);
    int as_private, as_public;
    LL_object priv = relocate_word(w, VLK_SEG_PRIVATE_CODE, &as_private);
    LL_object pub = relocate_word(w, VLK_SEG_PUBLIC_CODE, &as_public);
    if (as_private && as_public && priv != pub) {
        vlk_errprintf("** 0x%08lx relocation failed: can't decide where to relocate, as public or private: as public, "
                      "it goes to 0x%08lx, as private it goes to 0x%08lx.\n",
                      (unsigned long)w, (unsigned long)pub, (unsigned long)priv);
        vlk_please_rebuild_image();
    }
    // Public wins when it matched, private is used otherwise, and a word in neither kind of
    // segment stays as it was.
    LL_object result = as_public ? pub : as_private ? priv : w;
    // Derives the clan the same way codeptr_words_of does.
    long clan = long(ll_row_clan_word(row)) >> 2;
    if (traced()) {
        vlktraceprintf("Considering code pointer 0x%08lx->code: 0x%08lx (clan %ld)\n", (unsigned long)row,
                       (unsigned long)w, clan);
        if (result != w)
            vlktraceprintf("Relocated codeptr 0x%08lx->code: 0x%08lx -> 0x%08lx (clan=%ld)\n", (unsigned long)row,
                           (unsigned long)w, (unsigned long)result, clan);
        else
            vlktraceprintf("No need to relocate codeptr 0x%08lx->code: 0x%08lx (clan=%ld)\n", (unsigned long)row,
                           (unsigned long)w, clan);
    }
    ll_row_set(row, i, result);
}

// Private copies of the pages of [low, high) taken in one call, for pages
// about to be written; a kernel without the call leaves them to their faults.
void take_private_pages(uintptr_t low, uintptr_t high)
{
#ifdef MADV_POPULATE_WRITE
    // Rounds low down to a page boundary, which madvise requires; the kernel rounds the length up
    // to whole pages. A failing call is ignored, so the pages are then copied on their own faults.
    uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    low &= ~(page - 1);
    if (high > low) madvise(reinterpret_cast<void *>(low), high - low, MADV_POPULATE_WRITE);
#else
    (void)low, (void)high;
#endif
}

// The code pointers of the rows saved with the image as holding some. The
// restored heap lies in the executable's private file mapping, where a write
// to a page already read breaks its sharing with a TLB flush each: the used
// parts of the heap are copied in one go first.
void relocate_code_pointers()
{
    Image *h = image.header;
    if (traced()) vlktraceprintf("Starting function relocation...\n");
    // The two ranges are static_start to chunk_top and loner_bottom to static_end.
    take_private_pages(mm.static_start, mm.chunk_top);
    take_private_pages(mm.loner_bottom, mm.static_end);
    CodeptrTable table;
    make_codeptr_table(h->codeptr_clans, &table);
    LL_object rows = h->codeptr_rows;
    // Word 0 of the rows vector holds the count and the rows sit at 1 to n; with no vector there
    // is nothing to relocate.
    long n = rows ? long(ll_obj2int(ll_row_ref(rows, 0))) : 0;
    for (long k = 1; k <= n; k++) {
        LL_object row = ll_row_ref(rows, size_t(k));
        uint32_t words = codeptr_words_of(table, row);
        size_t count = ll_row_length(row) / VLK_WORD_BYTES;
        // A mask covers only words 0 to 31, while all ones means every word of the row. Example: a
        // 40-word row with mask 0b101 gets words 0 and 2 relocated; with UINT32_MAX it gets all
        // 40.
        for (size_t i = 0; i < count && (i < 32 || words == UINT32_MAX); i++)
            if (words == UINT32_MAX || (words >> i) & 1) relocate_code_word(row, i);
    }
    free_codeptr_table(&table);
    if (traced()) vlktraceprintf("...function relocation done.\n");
}

}  // namespace

// Copies the saved root-table words into the live table. Then, for each ticket with a nonzero
// count, it writes that many saved values to the root's address, taking the values one after
// another from the record's values row. Example: counts {2, 0, 3} give values 0 to 1 to ticket 0,
// none to ticket 1 and values 2 to 4 to ticket 2.
void restore_rootset(LL_object *record, bool relocate)
{
    bool trace = traced();
    if (trace) vlktraceprintf("Starting rootset restoration...\n");
    LL_object *table = root_table_words();
    for (int i = 0; i < VLK_ROOTSET_VALUES; i++) table[i] = record[i];
    LL_object *addresses = ll_row_words(table[VLK_ROOTSET_ADDRESSES]);
    const LL_object *counts = ll_row_words(table[VLK_ROOTSET_COUNTS]);
    const LL_object *types = ll_row_words(table[VLK_ROOTSET_TYPES]);
    const LL_object *values = ll_row_words(record[VLK_ROOTSET_VALUES]);
    long tickets = long(table[VLK_ROOTSET_TICKET]);
    if (trace && relocate) vlktraceprintf("Relocating data\n");
    for (long t = 0; t < tickets; t++) {
        if (!counts[t]) continue;
        // Each address must be relocated before the memcpy, which writes there; the relocated
        // address is also stored back into the addresses row.
        if (relocate) {
            LL_object was = addresses[t];
            addresses[t] = reinterpret_cast<LL_object>(vlk_reloc_pointer(reinterpret_cast<void *>(was), int(types[t])));
            if (trace)
                vlktraceprintf("Changing %s root: first_root[%ld]=0x%08lx (was 0x%lx)\n",
                               vlk_segment_type_name(long(types[t])), t, (unsigned long)addresses[t],
                               (unsigned long)was);
        }
        memcpy(reinterpret_cast<void *>(addresses[t]), values, counts[t] * VLK_WORD_BYTES);
        values += counts[t];
    }
    if (trace) vlktraceprintf("...rootset restoration done.\n");
}

void restore_image(int n, LL_library_locator *libraries)
{
    // Makes number formatting and parsing use the C locale's decimal point.
    setlocale(LC_NUMERIC, "C");

    // The heap goes back into place first, because the rootset and code-pointer rows read later
    // live in it. check_libraries computes the growths that check_overlaps, data_moved and
    // code_moved depend on.
    move_heap_back();
    check_libraries(n, libraries);
    check_overlaps();
    restore_rootset(image.header->rootset, data_moved());
    if (code_moved()) relocate_code_pointers();
    // The loner bytes counted so far were the building process's allocation;
    // this process counts its own from here, so a start that allocates
    // little does not begin with a collection of the whole restored heap.
    mm.loner_bytes_since_gc = 0;
    read_gc_stress_setting();  // the process's own, not the image's
    vlk_library_elaboration_starting("executable");
}

}  // namespace vlk

using namespace vlk;

extern "C" {

// Addresses in the static heap, addresses with no header and addresses in no saved segment of the
// given type are returned unchanged, with status 0. The downward scan keeps its last hit, so the
// lowest-indexed segment (index 8 or above) that holds p wins, with both bounds inclusive.
void *vlk_reloc_pointer(void *address, int type)
{
    uintptr_t p = reinterpret_cast<uintptr_t>(address);
    reloc_status = 0;
    if (in_static_heap(p)) {
        if (traced()) vlktraceprintf("* internal warning: 0x%lx belongs to the heap. Not relocating. Strange.\n", (unsigned long)p);
        return address;
    }
    const VlkImageSegment *found = nullptr;
    Image *h = image.header;
    for (int i = segments_used() - 1; h && i >= 8; i--) {
        const VlkImageSegment &s = h->segments[i];
        if (s.type == type && p >= s.low && p <= s.high) found = &s;
    }
    if (!found) return address;
    if (traced())
        vlktraceprintf("0x%lx belongs to [0x%lx..0x%lx] of %s %s (%s0x%lx bytes growth)\n", (unsigned long)p,
                       (unsigned long)found->low, (unsigned long)found->high, found->name,
                       vlk_segment_type_name(type), found->growth < 0 ? "-" : "",
                       (unsigned long)(found->growth < 0 ? -found->growth : found->growth));
    reloc_status = 1;
    // Growth is added as unsigned, so a negative growth wraps into a subtraction. Example: 0x5000
    // with growth -0x1000 gives 0x4000.
    return reinterpret_cast<void *>(p + uintptr_t(found->growth));
}

int vlk_reloc_typed_pointer_status(void) { return reloc_status; }

// Writes unsavable_status first when it is set, then the directory and command to use, and ends in
// vlk_fatal.
void vlk_please_rebuild_image(void)
{
    if (config.unsavable_status) ll_out(config.unsavable_status);
    char dir[PATH_MAX];
    executable_directory(dir, sizeof dir);
    vlk_errprintf("   To rebuild the image, please make sure you have write access\n   to the directory %s, then run:\n   %s -vlk-save\n",
                  dir, executable_path());
    vlk_fatal("can't restore image");
}

}  // extern "C"
