// The heap image inside the kernel: the area the executable gave, its header's
// records, building, saving and restoring.
#pragma once

#include <cstdint>

#include "vlk/image.h"
#include "vlk/library.h"

namespace vlk {

// The area as the executable gave it; null when it gave none.
struct ImageArea {
    Image *header;
    long length;  // the whole area, buffers included
    long pre, post;
    bool use;
};
extern ImageArea image;

constexpr long kHeaderBytes = long(sizeof(Image));
constexpr unsigned kTraceElaboration = 0x400000;
constexpr unsigned kTraceSizes = 0x800000;
constexpr unsigned kTraceRelocation = 0x10000000;

// The executable's full path (word 174 of vlkcrtbss) and its copy (word 110).
const char *executable_path();
const char *executable_path_copy();
// The executable's directory, "/" for the root directory.
void executable_directory(char *dir, size_t size);

void appli_config(int use_image, long length, Image *area, long pre, long post);
// The save conditions now; the start-up compares them with save-image-when.
uint32_t save_conditions();
// The shift of the area from where its heap was built (saved - current).
intptr_t area_shift();
bool area_moved();

// At kernel start: the header's code-pointer clan list and root-table words
// become roots (when the executable gave an area).
void init_image_roots();
void vlk_executable_starting(int building);
// Building: the library and segment records of the executable's libraries.
void record_image_libraries(int n, LL_library_locator *libraries);
void build_and_save_image(LL_startup_function init, const char *welcome, int n, LL_library_locator *libraries);
void build_image(LL_startup_function init, const char *welcome);
void restore_image(int n, LL_library_locator *libraries);

// Records of the header.
VlkImageLibrary *library_record(const char *name, bool create);
VlkImageSegment *segment_record(const char *name, int type, bool create);
int segments_used();
void fill_empty_segment(VlkImageSegment *s);
// One library's entry asked for its records: its name, build time and the
// two locator records (zero when it did not answer the probe).
struct LibraryAnswer {
    const char *name;
    unsigned long build_time;
    bool answered;
    LL_library_location begin, end;
};
void ask_library(LL_library_locator entry, LibraryAnswer *out);
// The locator word that samples a segment type.
int locator_word_of_type(int type);

void save_rootset(LL_object *record);
void restore_rootset(LL_object *record, bool relocate);
// The code-pointer table of a clan list: for each clan, the word indexes that
// hold code pointers (bit i for word i; all ones for every word).
struct CodeptrTable {
    uint32_t *words;  // indexed by clan, malloc'ed
    long clans;
};
void make_codeptr_table(LL_object clan_list, CodeptrTable *out);
void free_codeptr_table(CodeptrTable *t);
inline uint32_t codeptr_words_of(const CodeptrTable &t, LL_object row)
{
    long clan = long(ll_row_clan_word(row)) >> 2;
    return clan >= 0 && clan < t.clans ? t.words[clan] : 0;
}
// A vector of the live rows that hold code pointers: word 0 their count.
LL_object codeptr_rows(LL_object clan_list);

// The kernel's start when a heap is built: initialization, the init function
// and what ends a build.
void build_heap(LL_startup_function init, const char *welcome);

}  // namespace vlk
