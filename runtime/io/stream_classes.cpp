// Module vlkstreams: the stream classes and their buffer conditions, with
// their slot defaults, constructors, predicates and accessors. The slot
// positions that the kernel reader and the stream operations read directly
// come from stream_layout.h and are checked once the classes are made.
#include "class_specs.h"
#include "stream_layout.h"
#include "vlk/files.h"

namespace {
using namespace vlk::kit;
using namespace vlk::io;

// Builds the stream classes and their three buffer conditions from slot and argument tables, then
// defines their slot accessors and readers. Each class is made by make_spec_class in table order,
// so every superclass listed here is made before its subclasses. Once every class exists,
// top_level compares the slot positions the object system computed against the fixed positions in
// stream_layout.h. The C++ stream operations and the kernel reader index slots by those positions.
// A table edit that moves a checked slot is therefore caught at load time rather than read wrongly
// later.
VLK_LITERALS(elab(sym("internal.buffer-size")))

constexpr SlotSpec kStreamSlots[] = {
    {"internal.input-buffer", "", NIL, 0},
    {"internal.input-buffer-size", "", FIXNUM, 0},
    {"internal.input-buffer-position", "", FIXNUM, 0},
    {"internal.read-context", "", NIL, 0},
    {"internal.package", "", PACKAGE, 0},
    {"internal.abbreviate-package-p", "", NIL, 0},
    {"internal.left-margin", "", FIXNUM, 0},
    {"internal.right-margin", "", FIXNUM, 78},
    {"internal.output-buffer", "", NIL, 0},
    {"internal.output-buffer-size", "", FIXNUM, 0},
    {"internal.output-buffer-position", "", FIXNUM, 0},
    {"internal.print-context", "", NIL, 0},
    {"internal.prompt", "", PROMPT, 0},
    {"internal.prompt-stream", "prompt-stream", NIL, 0},
    {"internal.fill-buffer", "", NIL, 0},
    {"internal.flush-buffer", "", NIL, 0},
    {"internal.end-of-stream", "", NIL, 0},
    {"internal.interactivep", "interactivep", NIL, 0},
};
// Descriptor streams buffer a kernel block each way.
constexpr SlotSpec kPosixStreamSlots[] = {
    {"internal.input-buffer", "", BUFFER_SPACES, 0},
    {"internal.output-buffer", "", BUFFER_SPACES, 0},
    {"internal.output-buffer-size", "", BUFFER_SIZE, 0},
    {"internal.input-fd", "input-fd", NO_DEFAULT, 0},
    {"internal.output-fd", "output-fd", NO_DEFAULT, 0},
};
// File-stream slots follow the 18 stream slots and the two descriptor slots, so they sit at 20 to
// 22, the FS_ positions in the layout.
constexpr SlotSpec kFileStreamSlots[] = {
    {"internal.mode", "mode", NO_DEFAULT, 0},
    {"internal.name", "name", NO_DEFAULT, 0},
    {"internal.echo-stream", "echo-stream", NIL, 0},
};
// Socket slots also sit at 20 to 22, after the two descriptor slots, and are checked against the
// SOCKET_ positions.
constexpr SlotSpec kSocketSlots[] = {
    {"internal.service", "service", NO_DEFAULT, 0},
    {"internal.host", "host", NO_DEFAULT, 0},
    {"internal.protocol", "protocol", NO_DEFAULT, 0},
};
// A server has one slot of its own, which lands at 20, the same place as SOCKET_SERVICE.
constexpr SlotSpec kServerSlots[] = {{"internal.service", "service", NO_DEFAULT, 0}};
// String streams buffer output in pieces of 200 characters.
constexpr long kStringStreamBuffer = 200;
// These override inherited output-buffer slots, which keep their inherited positions 8 and 9. The
// string stream's one new slot, contents, lands at 18. The input buffer keeps the plain stream's
// () default until a fill stores a pending string there.
constexpr SlotSpec kStringStreamSlots[] = {
    {"internal.output-buffer", "", SPACES, kStringStreamBuffer},
    {"internal.output-buffer-size", "", FIXNUM, kStringStreamBuffer},
    {"internal.contents", "contents", NO_DEFAULT, 0},
};
// The stream slot follows the two slots of <condition>, so it lands at position 2 (IO_STREAM).
constexpr SlotSpec kIoConditionSlots[] = {{"internal.stream", "stream", NO_DEFAULT, 0}};
// The in-read-p flag follows the inherited stream slot, so it lands at position 3 (FB_IN_READ_P).
constexpr SlotSpec kFillBufferSlots[] = {{"internal.in-read-p", "in-read-p", NO_DEFAULT, 0}};

// Constructor arguments in the order callers pass them: streams.cpp calls
// internal.make-file-stream with name, input-fd, output-fd, mode, prompt-stream, interactivep and
// echo-stream, in this order.
constexpr const char *kFileStreamArgs[] = {"name", "input-fd", "output-fd", "mode", "prompt-stream",
                                           "interactivep", "echo-stream"};
// Socket constructor arguments, in the order the constructor expects them.
constexpr const char *kSocketArgs[] = {"input-fd", "output-fd", "service", "host", "protocol", "interactivep"};
// A server takes no host or protocol, only the two descriptors, its service and the interactive
// flag.
constexpr const char *kServerArgs[] = {"input-fd", "output-fd", "service", "interactivep"};
// A pipe has no slots of its own, so its constructor sets only inherited descriptor and
// interactive slots.
constexpr const char *kPipeArgs[] = {"input-fd", "output-fd", "interactivep"};
// The collector a string stream starts with, as built by internal.make-string-stream-from-list.
constexpr const char *kStringStreamArgs[] = {"contents"};
// Shared by the end-of-stream and flush-buffer constructors, which stream_condition calls with the
// stream alone.
constexpr const char *kStreamArg[] = {"stream"};
// stream_condition passes the stream and the in-read-p flag in this order when it first makes a
// fill condition.
constexpr const char *kFillBufferArgs[] = {"stream", "in-read-p"};

// Expands to the array and its element count, filling two fields of a ClassSpec. It works only on
// a true array, never on a pointer, and a null table must be written out as nullptr, 0.
#define SLOTS(a) a, long(sizeof a / sizeof *a)
// Same expansion as SLOTS, for argument-name arrays.
#define ARGS(a) a, long(sizeof a / sizeof *a)
// Each row gives the class name, its superclass, its own slot specs, a predicate name, a
// constructor name and the constructor's arguments. An empty string means no predicate or no
// constructor. The <stream> class and the three conditions have no constructor here. A <socket>
// has no predicate.
const ClassSpec kClasses[] = {
    {"<stream>", "<object>", SLOTS(kStreamSlots), "streamp", "", nullptr, 0},
    {"<posix-stream>", "<stream>", SLOTS(kPosixStreamSlots), "posix-stream-p", "", nullptr, 0},
    {"<file-stream>", "<posix-stream>", SLOTS(kFileStreamSlots), "file-stream-p", "internal.make-file-stream",
     ARGS(kFileStreamArgs)},
    {"<socket>", "<posix-stream>", SLOTS(kSocketSlots), "", "internal.make-socket", ARGS(kSocketArgs)},
    {"<server>", "<posix-stream>", SLOTS(kServerSlots), "internal.serverp", "internal.make-server",
     ARGS(kServerArgs)},
    {"<pipe>", "<posix-stream>", nullptr, 0, "pipep", "internal.make-pipe", ARGS(kPipeArgs)},
    {"<string-stream>", "<stream>", SLOTS(kStringStreamSlots), "string-stream-p", "internal.make-string-stream",
     ARGS(kStringStreamArgs)},
    {"<io-condition>", "<condition>", SLOTS(kIoConditionSlots), "", "", nullptr, 0},
    {"<end-of-stream>", "<io-condition>", nullptr, 0, "", "internal.make-end-of-stream", ARGS(kStreamArg)},
    {"<fill-buffer>", "<io-condition>", SLOTS(kFillBufferSlots), "", "internal.make-fill-buffer",
     ARGS(kFillBufferArgs)},
    {"<flush-buffer>", "<io-condition>", nullptr, 0, "", "internal.make-flush-buffer", ARGS(kStreamArg)},
};

// Accessor name, owning class and slot name, handed to define_accessor_macros as one table with
// its length.
const Accessor kAccessorMacros[] = {
    {"internal.stream-input-buffer", "<stream>", "internal.input-buffer"},
    {"internal.stream-input-buffer-size", "<stream>", "internal.input-buffer-size"},
    {"internal.stream-input-buffer-position", "<stream>", "internal.input-buffer-position"},
    {"internal.stream-read-context", "<stream>", "internal.read-context"},
    {"internal.stream-package", "<stream>", "internal.package"},
    {"internal.stream-abbreviate-package-p", "<stream>", "internal.abbreviate-package-p"},
    {"internal.stream-left-margin", "<stream>", "internal.left-margin"},
    {"internal.stream-right-margin", "<stream>", "internal.right-margin"},
    {"internal.stream-output-buffer", "<stream>", "internal.output-buffer"},
    {"internal.stream-output-buffer-size", "<stream>", "internal.output-buffer-size"},
    {"internal.stream-output-buffer-position", "<stream>", "internal.output-buffer-position"},
    {"internal.stream-print-context", "<stream>", "internal.print-context"},
    {"internal.stream-prompt", "<stream>", "internal.prompt"},
    {"internal.stream-prompt-stream", "<stream>", "internal.prompt-stream"},
    {"internal.stream-fill-buffer", "<stream>", "internal.fill-buffer"},
    {"internal.stream-flush-buffer", "<stream>", "internal.flush-buffer"},
    {"internal.stream-end-of-stream", "<stream>", "internal.end-of-stream"},
    {"internal.stream-interactive-p", "<stream>", "internal.interactivep"},
    {"internal.posix-stream-input-fd", "<posix-stream>", "internal.input-fd"},
    {"internal.posix-stream-output-fd", "<posix-stream>", "internal.output-fd"},
    {"internal.file-stream-mode", "<file-stream>", "internal.mode"},
    {"internal.file-stream-name", "<file-stream>", "internal.name"},
    {"internal.stream-echo-stream", "<file-stream>", "internal.echo-stream"},
    {"internal.string-stream-contents", "<string-stream>", "internal.contents"},
    {"internal.io-condition-stream", "<io-condition>", "internal.stream"},
    {"internal.fill-buffer-in-read-p", "<fill-buffer>", "internal.in-read-p"},
};
// Readers bound one at a time with bind_reader. The <server> service reader names the same slot
// name as the socket's.
const Accessor kReaders[] = {
    {"internal.socket-service", "<socket>", "internal.service"},
    {"internal.socket-host", "<socket>", "internal.host"},
    {"internal.socket-protocol", "<socket>", "internal.protocol"},
    {"internal.server-service", "<server>", "internal.service"},
};

// The kernel's descriptor buffer size, which new posix streams take.
VLK_DEFUN(buffer_size, "internal.buffer-size") { return ll_int2obj(vlk_bufsiz()); }

// Runs when the module loads. Classes come first, since accessors, readers and position checks all
// look the classes up by name.
void top_level()
{
    for (const ClassSpec &c : kClasses) make_spec_class(c);
    // The table's length is computed from the array itself, so adding a row needs no other edit.
    define_accessor_macros(kAccessorMacros, long(sizeof kAccessorMacros / sizeof *kAccessorMacros));
    // Readers are bound one by one, as the table is small.
    for (const Accessor &a : kReaders) bind_reader(a);
// Compares one class against one position table of stream_layout.h, using the table's element
// count.
#define CHECK(klass, table) check_class_positions(klass, table, long(sizeof table / sizeof *table))
    // Confirms that the string stream's overridden output-buffer slots kept the inherited
    // positions.
    CHECK("<string-stream>", kStreamPositions);
    // Confirms the same for the slots that <posix-stream> overrides, here reached through its
    // subclass.
    CHECK("<file-stream>", kStreamPositions);
    CHECK("<file-stream>", kFileStreamPositions);
    CHECK("<socket>", kPosixStreamPositions);
    CHECK("<socket>", kSocketPositions);
    CHECK("<pipe>", kPosixStreamPositions);
    CHECK("<string-stream>", kStringStreamPositions);
    // The fill-buffer check covers the inherited stream slot at 2 as well as in-read-p at 3.
    CHECK("<fill-buffer>", kFillBufferPositions);
#undef CHECK
}

}  // namespace

// Registers the module under the name vlkstreams in the standard set, with top_level as its
// initializer.
VLK_MODULE(vlkstreams, "standard", top_level)
