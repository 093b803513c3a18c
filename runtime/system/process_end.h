// The end of the process for exit and internal.signal-end: what the standard
// streams still hold in their buffers is written out first, so nothing
// printed before the end is lost.
#pragma once

#include "vlk/kernel_io.h"
#include "vlk/module_kit.h"

namespace vlk::system {

// Flushes the standard output and error streams when the stream modules are
// elaborated, then ends the process with the status (anything but a fixnum
// for 0). A flush that fails still ends the process, from the cleanup of the
// protect frame while its error unwinds.
[[noreturn]] inline void end_process(kit::Word status)
{
    int code = ll_fixnump(status) ? int(ll_obj2int(status)) : 0;
    kit::protect(
        [] {
            for (const char *stream : {"stdout", "stderr"}) {
                kit::Word get = vlk_string2symbol(stream), flush = vlk_string2symbol("flush");
                if (kit::fbound(get) && kit::fbound(flush)) kit::call(flush, kit::call(get));
            }
            return kit::Word(0);
        },
        [code] { ll_out(code); });
    ll_out(code);
}

}  // namespace vlk::system
