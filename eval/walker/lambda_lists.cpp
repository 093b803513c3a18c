// Part of module vlkwlke: lambda lists, bindings and environments.
#include "vlk/module_kit.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS()

void top_level() {}
}  // namespace

VLK_MODULE_PART(walker_lambda_lists, top_level)
