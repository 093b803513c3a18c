/* The heap image: an area in an executable's initialised data holding a
 * header and the static heap, which a first run builds and writes back into
 * the executable file and later runs take as it is. Also the types and the
 * entry point an executable's boot file uses. */
#ifndef VLK_IMAGE_H
#define VLK_IMAGE_H

#include "modules.h"
#include "object.h"

VLK_BEGIN_C

/* The area's first bytes, set by the boot file; the saved file is found by it. */
#define IMAGE_MARK "Here begins the image space"
/* Slack before and after the static heap: a heap shifted by no more than these
 * is moved back instead of counting as moved data. */
#define PRE_STATIC_HEAP_BUFFER_SIZE 16
#define POST_STATIC_HEAP_BUFFER_SIZE 16

#define VLK_IMAGE_LIBRARIES 250
#define VLK_IMAGE_SEGMENTS 1000
#define VLK_IMAGE_NAME_BYTES 32

typedef struct {
    int64_t build_time; /* seconds since 1970; 0 when the library did not answer */
    char name[VLK_IMAGE_NAME_BYTES];
} VlkImageLibrary;

/* The range of one segment type of one library, and how far it moved. */
typedef struct {
    uintptr_t low, high;  /* empty: low all ones, high 0 */
    uintptr_t sample_a;   /* from the end locator */
    uintptr_t sample_b;   /* from the begin locator */
    uintptr_t sample_a_low, sample_b_high;
    intptr_t growth;      /* set at restore */
    int64_t type;         /* segment type 0 to 7 */
    char name[VLK_IMAGE_NAME_BYTES];
} VlkImageSegment;

enum { VLK_ROOTSET_ADDRESSES, VLK_ROOTSET_COUNTS, VLK_ROOTSET_TYPES, VLK_ROOTSET_TICKET, VLK_ROOTSET_VALUES,
       VLK_ROOTSET_WORDS };

typedef struct Image {
    char mark[32];
    int64_t saved;       /* 1 once a heap was built in the area */
    int64_t init_status; /* bit 0 an error, bit 1 a warning occurred while building */
    uintptr_t location;  /* the area's address when the heap was built */
    VlkImageLibrary libraries[VLK_IMAGE_LIBRARIES];
    VlkImageSegment segments[VLK_IMAGE_SEGMENTS];
    LL_object codeptr_clans; /* list of (clan . word index), fixnums */
    LL_object rootset[VLK_ROOTSET_WORDS];
    LL_object codeptr_rows;  /* vector of the rows of those clans, when saved */
} Image;

/* A locator record (modules.h gives its words). */
typedef LL_object LL_library_location[VLK_LOCATOR_WORDS];

typedef LL_object (*LL_startup_function)(void);

int ll_application_main(int use_image, long image_length, Image *area, LL_startup_function init,
                        LL_startup_function run, const char *welcome, int argc, char **argv, char **envp,
                        int library_count, LL_library_locator *libraries, long pre_buffer, long post_buffer);

/* Image status bits; both answer 0. */
int ll_an_error_occured(void);
int ll_a_warning_occured(void);
void vlk_proclaim_elaborating_library_pointer(const void *address, long type);
void vlk_proclaim_elab_lib_code_ptr(const void *address);
long lli_ideal_image_size(void);
long lli_actual_image_size(void);

/* Relocation of an address saved in an image, by its segment type. */
void *vlk_reloc_pointer(void *address, int type);
int vlk_reloc_typed_pointer_status(void);
__attribute__((noreturn)) void vlk_please_rebuild_image(void);

VLK_END_C

#endif
