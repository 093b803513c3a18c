// The heap image's header: the area the executable gave, its status, its
// library and segment records, the save conditions and the root set.
#include "image.h"

#include <dlfcn.h>

#include <algorithm>
#include <cstring>

#include "flags.h"
#include "loaded_objects.h"
#include "roots.h"
#include "vlk/heap.h"
#include "vlk/kernel_io.h"

static_assert(sizeof(Image) % 16 == 0, "the static heap follows the header at a multiple of 16");
static_assert(sizeof(VlkImageSegment) == 96 && sizeof(VlkImageLibrary) == 40);

namespace vlk {

// The image area given by appli_config: header, length, the slack before and after it, and whether
// the image is used.
ImageArea image;

namespace {

// Status of a run without image area.
int64_t status_without_area;

// Without an image area, the error and warning bits go into a word local to this file.
int64_t &status_word() { return image.header ? image.header->init_status : status_without_area; }

bool building_or_restoring() { return vlkcrtbss[VLK_BSS_IMAGE_STARTUP] != 0; }

// The comparison is bounded because set_name leaves no terminator in a name that fills the whole
// field.
bool same_name(const char *a, const char *b) { return strncmp(a, b, VLK_IMAGE_NAME_BYTES) == 0; }

void set_name(char *dst, const char *src)
{
    memset(dst, 0, VLK_IMAGE_NAME_BYTES);
    strncpy(dst, src, VLK_IMAGE_NAME_BYTES);
}

// Records are filled in order, so the first empty name ends the used ones.
int libraries_used()
{
    int n = 0;
    while (n < VLK_IMAGE_LIBRARIES && image.header->libraries[n].name[0]) n++;
    return n;
}

// More records than the header holds: the last one is reused.
void too_many_libraries()
{
    // The image startup word is non-zero while an image is being built or restored.
    if (building_or_restoring()) {
        vlk_errprintf("** Internal Error: too many Velk libraries in the executable,");
        vlk_errprintf("   image restoration may fail.\n");
    } else {
        vlk_errprintf("* Warning: inconsistent internal state A21-31. Please call the hotline.\n");
    }
}

void too_many_segments()
{
    if (ll_get_current_debug() & kTraceRelocation)
        vlk_errprintf("* Warning: Overflowed relocation table -- image restoration may fail\n");
    if (building_or_restoring()) {
        vlk_errprintf("** Internal Error: too many Velk libraries in the executable,");
        vlk_errprintf("   image restoration may fail.\n");
    } else {
        vlk_errprintf("* Warning: inconsistent internal state A21-32. Please call the hotline.\n");
    }
}

// The name of a library that does not answer: its object's file name up to
// the first period.
const char *object_name_of(const void *entry, char *buf, size_t size)
{
    Dl_info info;
    const char *file = dladdr(entry, &info) && info.dli_fname ? info.dli_fname : "unknown";
    const char *base = strrchr(file, '/');
    snprintf(buf, size, "%s", base ? base + 1 : file);
    if (char *dot = strchr(buf, '.')) *dot = 0;
    return buf;
}

void fill_segment(VlkImageSegment *s, int type, uintptr_t a, uintptr_t b)
{
    s->sample_a = a;
    s->sample_b = b;
    // The samples are widened to 64 KB bounds, so a = 0x12345 gives 0x10000 and b = 0x12345 gives
    // 0x1FFFF.
    s->sample_a_low = a & ~uintptr_t(0xFFFF);
    s->sample_b_high = b | 0xFFFF;
    s->growth = 0;
    // With no samples, the range is empty, with low above high, so the first min and max in
    // vlk_proclaim_elaborating_library_pointer set both ends.
    if (a == 0 && b == 0) {
        s->low = UINTPTR_MAX;
        s->high = 0;
        return;
    }
    ObjectRanges r;
    bool code = type == VLK_SEG_PRIVATE_CODE || type == VLK_SEG_PUBLIC_CODE;
    // The object's code or data range is used when the object is found from a, or from b when a is
    // 0. Otherwise the range is the span between the two samples.
    if (loaded_object_ranges(a ? a : b, &r)) {
        s->low = code ? r.code_low : r.data_low;
        s->high = code ? r.code_high : r.data_high;
    } else {
        s->low = std::min(a, b);
        s->high = std::max(a, b);
    }
}

}  // namespace

const char *executable_path() { return reinterpret_cast<const char *>(&vlkcrtbss[VLK_BSS_EXEC_PATH]); }
const char *executable_path_copy() { return reinterpret_cast<const char *>(&vlkcrtbss[VLK_BSS_EXEC_PATH_COPY]); }

// "/a/b/prog" gives "/a/b", "/prog" gives "/", and a path without a slash gives ".".
void executable_directory(char *dir, size_t size)
{
    snprintf(dir, size, "%s", executable_path());
    char *slash = strrchr(dir, '/');
    if (slash == dir)
        dir[1] = 0;
    else if (slash)
        *slash = 0;
    else
        snprintf(dir, size, ".");
}

void appli_config(int use_image, long length, Image *area, long pre, long post)
{
    image = {area, length, pre, post, use_image != 0};
    // The heap starts after the pre slack and the header, and loses the post slack. A length that
    // leaves no heap does not place it.
    if (area && length > kHeaderBytes + pre + post)
        ll_heap_location(reinterpret_cast<char *>(area) + pre + kHeaderBytes, length - pre - post - kHeaderBytes);
}

// Where the header was recorded to be, minus where it is now.
intptr_t area_shift() { return intptr_t(image.header->location) - intptr_t(reinterpret_cast<uintptr_t>(image.header)); }

bool area_moved()
{
    intptr_t shift = area_shift();
    // A shift within the slack is tolerated: up to post bytes one way, or pre bytes the other.
    return shift > image.post || -shift > image.pre;
}

uint32_t save_conditions()
{
    // kSaveForce is always set, joined by not-saved or data-moved.
    uint32_t c = kSaveForce;
    if (!image.header || !image.header->saved)
        c |= kSaveNotSaved;
    else if (area_moved())
        c |= kSaveDataMoved;
    return c;
}

VlkImageLibrary *library_record(const char *name, bool create)
{
    int used = libraries_used();
    for (int i = used - 1; i >= 0; i--)
        if (same_name(image.header->libraries[i].name, name)) return &image.header->libraries[i];
    if (!create) return nullptr;
    // When the records are full, slot N-2 is overwritten again and again. The last slot is never
    // written, so libraries_used always stops there.
    if (used >= VLK_IMAGE_LIBRARIES - 1) {
        too_many_libraries();
        used = VLK_IMAGE_LIBRARIES - 2;
    }
    VlkImageLibrary *r = &image.header->libraries[used];
    r->build_time = 0;
    set_name(r->name, name);
    return r;
}

int segments_used()
{
    int n = 0;
    while (n < VLK_IMAGE_SEGMENTS && image.header->segments[n].name[0]) n++;
    return n;
}

void fill_empty_segment(VlkImageSegment *s) { fill_segment(s, int(s->type), 0, 0); }

VlkImageSegment *segment_record(const char *name, int type, bool create)
{
    int used = segments_used();
    for (int i = used - 1; i >= 0; i--) {
        VlkImageSegment *s = &image.header->segments[i];
        if (s->type == type && same_name(s->name, name)) return s;
    }
    if (!create) return nullptr;
    if (used >= VLK_IMAGE_SEGMENTS - 1) {
        too_many_segments();
        used = VLK_IMAGE_SEGMENTS - 2;
    }
    VlkImageSegment *s = &image.header->segments[used];
    // A new record starts zeroed with an empty range, and fill_segment fills it later.
    memset(s, 0, sizeof *s);
    s->type = type;
    set_name(s->name, name);
    fill_empty_segment(s);
    return s;
}

int locator_word_of_type(int type)
{
    static const int words[6] = {3, 4, 1, 2, 5, 6};  // private/public data, bss, code
    return words[type];
}

void ask_library(LL_library_locator entry, LibraryAnswer *out)
{
    // Being static, the buffer keeps the answered name valid after the return; the next library
    // that does not answer overwrites it.
    static char unanswered_name[VLK_IMAGE_NAME_BYTES + 1];
    VlkLibraryRecord r;
    vlk_locate_library(entry, &r);
    out->answered = r.answered;
    out->build_time = r.build_time;
    memcpy(out->begin, r.begin, sizeof out->begin);
    memcpy(out->end, r.end, sizeof out->end);
    out->name = r.answered ? reinterpret_cast<const char *>(r.end[VLK_LOCATOR_NAME])
                           : object_name_of(reinterpret_cast<const void *>(entry), unanswered_name,
                                            sizeof unanswered_name);
}

// The library records, then the six segment records of each
// library, their ranges taken from the loaded object that holds the samples.
namespace {
void record_libraries(int n, LL_library_locator *libraries)
{
    for (int i = 0; i < n; i++) {
        LibraryAnswer a;
        ask_library(libraries[i], &a);
        // The build time is recorded even for a library that does not answer, but segments are
        // recorded only for one that does.
        library_record(a.name, true)->build_time = int64_t(a.build_time);
        if (!a.answered) continue;
        for (int type = 0; type < 6; type++) {
            int w = locator_word_of_type(type);
            // The end word is passed as sample a and the begin word as sample b; fill_segment's
            // fallback range covers either order.
            fill_segment(segment_record(a.name, type, true), type, a.end[w], a.begin[w]);
        }
    }
}
}  // namespace

void init_image_roots()
{
    if (!image.header) return;
    vlk_library_elaboration_ending("libvlkcrt");
    // Registers 1 + VLK_ROOTSET_TYPES + 1 words from codeptr_clans as roots of the private data
    // segment.
    ll_check_in_roots(&image.header->codeptr_clans, 1 + VLK_ROOTSET_TYPES + 1, VLK_SEG_PRIVATE_DATA);
    vlk_library_elaboration_starting("libvlkcrt");
}

void vlk_executable_starting(int building)
{
    // When building, the records are cleared, so the eight segment records of "executable", then
    // those of "libvlkcrt", take slots 0 to 15. Otherwise the records are only looked up.
    if (building && image.header) {
        memset(image.header->libraries, 0, sizeof image.header->libraries);
        memset(image.header->segments, 0, sizeof image.header->segments);
    }
    if (image.header)
        for (const char *name : {"executable", "libvlkcrt"})
            for (int type = 0; type < 8; type++) segment_record(name, type, building);
    vlk_library_elaboration_starting("executable");
    vlk_library_elaboration_starting("libvlkcrt");
}

void record_image_libraries(int n, LL_library_locator *libraries)
{
    if (image.header) record_libraries(n, libraries);
}

// ---- the root set

void save_rootset(LL_object *record)
{
    LL_object *table = root_table_words();
    long words = 0;
    // Counts the root words, so that one vector can hold all of them.
    vlk_map_roots([](LL_object *, long n, long, void *c) { *static_cast<long *>(c) += n; }, &words);
    // Made before anything is read: the allocation changes roots' words.
    LL_object values = llv_make_vector(words * VLK_WORD_BYTES, 0);
    for (int i = 0; i < VLK_ROOTSET_VALUES; i++) record[i] = table[i];
    LL_object *out = ll_row_words(values);
    // Each root range is copied after the one before it, with out moving forward by n words.
    vlk_map_roots(
        [](LL_object *address, long n, long, void *c) {
            auto **o = static_cast<LL_object **>(c);
            memcpy(*o, address, size_t(n) * VLK_WORD_BYTES);
            *o += n;
        },
        &out);
    record[VLK_ROOTSET_VALUES] = values;
}

}  // namespace vlk

using namespace vlk;

extern "C" {

int ll_an_error_occured(void)
{
    // Bit 1 marks an error and bit 2 a warning; both calls answer 0.
    status_word() |= 1;
    return 0;
}

int ll_a_warning_occured(void)
{
    status_word() |= 2;
    return 0;
}

long lli_ideal_image_size(void) { return lli_ideal_max_static_heap_size() + kHeaderBytes; }
long lli_actual_image_size(void) { return lli_actual_max_static_heap_size() + kHeaderBytes; }

void vlk_proclaim_elaborating_library_pointer(const void *address, long type)
{
    // Acts only during image startup with a header.
    if (!image.header || vlkcrtbss[VLK_BSS_IMAGE_STARTUP] == 0) return;
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    int used = segments_used();
    // The library is the one whose recorded object holds the address.
    for (int i = 8; i < used; i++) {
        VlkImageSegment *s = &image.header->segments[i];
        if (s->type != type || s->low == UINTPTR_MAX) continue;
        ObjectRanges mine, theirs;
        if (!loaded_object_ranges(a, &mine) || !loaded_object_ranges(s->sample_a, &theirs) ||
            mine.base != theirs.base)
            continue;
        bool trace = ll_get_current_debug() & kTraceRelocation;
        if (trace)
            vlktraceprintf("0x%08lx is in %s %s = %d\n", (unsigned long)a, s->name, vlk_segment_type_name(type), i);
        // The first matching record ends the search, whether or not the range had to stretch.
        if (a >= s->low && a <= s->high) return;
        s->low = std::min(s->low, a);
        s->high = std::max(s->high, a);
        if (trace)
            vlktraceprintf("0x%p stretches range of %s %s [0x%p..0x%p] #%d\n", address, s->name,
                           vlk_segment_type_name(type), reinterpret_cast<void *>(s->low),
                           reinterpret_cast<void *>(s->high), i);
        return;
    }
}

void vlk_find_library_segment_records(const char *name, long *records)
{
    for (int type = 0; type < VLK_SEGMENT_TYPES; type++) {
        // Missing records are created. Each type's answer is its slot index, or -1 without an
        // image header.
        VlkImageSegment *s = image.header ? segment_record(name, type, true) : nullptr;
        records[type] = s ? long(s - image.header->segments) : -1;
    }
}

void vlk_proclaim_elab_lib_code_ptr(const void *address)
{
    vlk_proclaim_elaborating_library_pointer(address, VLK_SEG_PUBLIC_CODE);
}

}  // extern "C"
