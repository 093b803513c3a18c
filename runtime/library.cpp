// The run-time library's entry: its modules in their elaboration order (a
// module not yet written is absent), its locators and its build stamp.
#include "vlk/module_kit.h"
#include "vlk/runtime.h"

VLK_MODULE_DECLARE(vlkmrowe)
VLK_MODULE_DECLARE(vlkptre)
VLK_MODULE_DECLARE(vlkfixe)
VLK_MODULE_DECLARE(vlkfloate)
VLK_MODULE_DECLARE(vlkaddresse)
VLK_MODULE_DECLARE(vlklibexte)
VLK_MODULE_DECLARE(vlkvectore)
VLK_MODULE_DECLARE(vlkliste)
VLK_MODULE_DECLARE(vlkfore)
VLK_MODULE_DECLARE(vlkstringe)
VLK_MODULE_DECLARE(vlkboote)
VLK_MODULE_DECLARE(vlkapplye)
VLK_MODULE_DECLARE(vlklowose)
VLK_MODULE_DECLARE(vlkcharctre)

namespace {
// Stamps 0: the library's and each module's stamp is the time of the library
// file itself, so an image made with another build is refused.
const vlk::kit::Unit units[] = {
    VLK_UNIT(vlkmrowe, 0),
    VLK_UNIT(vlkptre, 0),
    VLK_UNIT(vlkfixe, 0),
    VLK_UNIT(vlkfloate, 0),
    VLK_UNIT(vlkaddresse, 0),
    VLK_UNIT(vlklibexte, 0),
    VLK_UNIT(vlkvectore, 0),
    VLK_UNIT(vlkliste, 0),
    VLK_UNIT(vlkfore, 0),
    VLK_UNIT(vlkstringe, 0),
    VLK_UNIT(vlkboote, 0),
    VLK_UNIT(vlkapplye, 0),
    VLK_UNIT(vlklowose, 0),
    VLK_UNIT(vlkcharctre, 0),
};
}  // namespace

VLK_LIBRARY(libvlkrt, 0, units)
