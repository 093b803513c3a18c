// The configuration flags' settings, read by the start-up, the image code and
// the subsystems they drive.
#pragma once

#include <cstdint>

#include "vlk/flags.h"

namespace vlk {

// Save conditions: a heap is built and saved when (conditions & save_when) != 0.
enum : uint32_t {
    kSaveDataMoved = 0x1,
    kSaveNewExec = 0x2,
    kSaveNewIflag = 0x4,
    kSaveNotSaved = 0x8,
    kSaveNeeded = 0x9,
    kSaveForce = 0x10,
};

struct ConfigFlags {
    uint32_t save_when = kSaveNeeded;
    int unsavable_status = 0;  // exit status when an image cannot be restored
    bool image_run = true;
    bool free_row = true;
    bool gc_between_modules = false;
    bool pretend_saving = false;
    bool internal_debug = false;
    bool lllim = false;
    bool removable_executable = true;
    bool renamable_executable = true;
    const char *before_saving_message = "Saving image...\n";
    const char *after_saving_message = "...image is saved.\n";
};
extern ConfigFlags config;

// The command line as ll_parse_args received it.
int saved_argc();
char **saved_argv();

}  // namespace vlk
