// Module vlktimem: the setf inverses of the time-field readers, of getcwd
// and of path, for the walker and the compiler.
#include "forms.h"

namespace {
using namespace vlk::kit;

VLK_LITERALS(elab(sym("internal.put-setf-inverse")), elab(sym("time-sec")), elab(sym("internal.time-sec-set")),
             elab(sym("time-min")), elab(sym("internal.time-min-set")), elab(sym("time-mday")),
             elab(sym("internal.time-mday-set")), elab(sym("time-hour")), elab(sym("internal.time-hour-set")),
             elab(sym("time-mon")), elab(sym("internal.time-mon-set")), elab(sym("time-year")),
             elab(sym("internal.time-year-set")), elab(sym("getcwd")), elab(sym("internal.getcwd-set")),
             elab(sym("path")), elab(sym("internal.path-set")))

void top_level()
{
    // Each row pairs a reader symbol, first, with the symbol registered as its setf inverse,
    // second.
    const Word inverses[][2] = {
        {SYM("time-sec"), SYM("internal.time-sec-set")},   {SYM("time-min"), SYM("internal.time-min-set")},
        {SYM("time-mday"), SYM("internal.time-mday-set")}, {SYM("time-hour"), SYM("internal.time-hour-set")},
        {SYM("time-mon"), SYM("internal.time-mon-set")},   {SYM("time-year"), SYM("internal.time-year-set")},
        {SYM("getcwd"), SYM("internal.getcwd-set")},       {SYM("path"), SYM("internal.path-set")},
    };
    // One call of internal.put-setf-inverse per row, in table order, made when top_level runs.
    for (const auto &inverse : inverses) call(SYM("internal.put-setf-inverse"), inverse[0], inverse[1]);
}

}  // namespace

VLK_MODULE(vlktimem, "standard", top_level)
