// Module vlkbasicdfs: the definition classes of messages, macros, literals,
// setf definitions, classes, generic and other functions, products, external
// interfaces, features, languages, verifiers and methods, each with its
// constructor and registered under its definition type.
#include "definition_classes.h"
#include "node_classes.h"

namespace {
using namespace vlk::kit;
using namespace vlk::walk;

VLK_LITERALS(elab(sym("walk.add-definition-class")))

void top_level()
{
    for (const DefinitionClass &d : kOtherDefinitions) make_definition_class(d.node, d.type);
}

}  // namespace

VLK_MODULE(vlkbasicdfs, "standard", top_level)
