// The printer's output primitives for the other printing modules (formatted
// output): characters and strings written into a stream's output buffer and
// counted in its print context, with the margin and character-limit checks.
#pragma once

#include "vlk/module_kit.h"

namespace vlk::io {

// The stream's print context, made on first need.
kit::Word print_context_for(kit::Word stream);
// One character (a newline is a line end); no_margin skips the margin check.
void write_char(kit::Word stream, char c, bool no_margin);
// n characters as they are, as one piece.
void write_text(kit::Word stream, const char *p, long n, bool no_margin);

}  // namespace vlk::io
