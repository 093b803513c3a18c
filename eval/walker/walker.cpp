// Module vlkwlke: the walker, which turns forms into node trees. Its parts
// are elaborated in order: form dispatch and the walker's entry, special
// forms, lambda lists and environments, closure analysis, and module
// definitions with walker signalling.
#include "vlk/module_kit.h"

VLK_PART_DECLARE(walker_dispatch)
VLK_PART_DECLARE(walker_special_forms)
VLK_PART_DECLARE(walker_lambda_lists)
VLK_PART_DECLARE(walker_closures)
VLK_PART_DECLARE(walker_modules)

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level()
{
    vlk_part_walker_dispatch();
    vlk_part_walker_special_forms();
    vlk_part_walker_lambda_lists();
    vlk_part_walker_closures();
    vlk_part_walker_modules();
}
}  // namespace

VLK_MODULE(vlkwlke, "standard", top_level)
