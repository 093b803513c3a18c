// Module vlkprins: the print context that every printed stream carries (its
// column, the character and level counts of the running print and their
// limits) and the <end-of-line> condition that each context keeps for its
// stream.
#include "class_specs.h"
#include "stream_layout.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

VLK_LITERALS(sym("internal.<print-context>"))

// One printing operation stops after 500000 characters and prints objects
// nested deeper than 100 levels as &.
constexpr long kMaxChars = 500000;
constexpr long kMaxLevels = 100;

constexpr SlotSpec kPrintContextSlots[] = {
    {"internal.lines", "", FIXNUM, 0},          {"internal.chars", "", FIXNUM, 0},
    {"internal.max-chars", "", FIXNUM, kMaxChars}, {"internal.levels", "", FIXNUM, 0},
    {"internal.max-levels", "", FIXNUM, kMaxLevels}, {"internal.column", "", FIXNUM, 0},
    {"internal.eol", "", NIL, 0},
};
constexpr SlotSpec kEndOfLineSlots[] = {{"internal.ignore-lmargin-p", "", NIL, 0}};
constexpr const char *kStreamArg[] = {"stream"};

const ClassSpec kClasses[] = {
    {"internal.<print-context>", "<object>", kPrintContextSlots, PRINT_CONTEXT_SLOTS, "", "internal.make-print-context",
     nullptr, 0},
    {"<end-of-line>", "<io-condition>", kEndOfLineSlots, 1, "", "internal.make-end-of-line", kStreamArg, 1},
};

const Accessor kAccessorMacros[] = {
    {"internal.print-context-lines", "internal.<print-context>", "internal.lines"},
    {"internal.print-context-chars", "internal.<print-context>", "internal.chars"},
    {"internal.print-context-max-chars", "internal.<print-context>", "internal.max-chars"},
    {"internal.print-context-levels", "internal.<print-context>", "internal.levels"},
    {"internal.print-context-max-levels", "internal.<print-context>", "internal.max-levels"},
    {"internal.print-context-column", "internal.<print-context>", "internal.column"},
    {"internal.print-context-eol", "internal.<print-context>", "internal.eol"},
    {"internal.eol-ignore-lmargin-p", "<end-of-line>", "internal.ignore-lmargin-p"},
};

void top_level()
{
    for (const ClassSpec &c : kClasses) make_spec_class(c);
    define_accessor_macros(kAccessorMacros, long(sizeof kAccessorMacros / sizeof *kAccessorMacros));
    check_class_positions("internal.<print-context>", kPrintContextPositions,
                          long(sizeof kPrintContextPositions / sizeof *kPrintContextPositions));
    check_class_positions("<end-of-line>", kEndOfLinePositions,
                          long(sizeof kEndOfLinePositions / sizeof *kEndOfLinePositions));
}

}  // namespace

VLK_MODULE(vlkprins, "standard", top_level)
