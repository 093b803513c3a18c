// What the two halves of the kernel reader share: the running read's context,
// the token kinds, and the entry points each half gives the other.
#pragma once

#include "vlk/object.h"
#include "vlk/reader.h"

namespace vlk::reader {

// Token kinds: what read_word answers. KIND_CUT says the read was cut short
// (a read error or an end of input already handled); its caller unwinds by
// returning, every level up to the entry point.
enum Kind {
    KIND_CUT = -1,
    KIND_LIST = 0,
    KIND_VECTOR = 1,
    KIND_FUNCTION = 2,
    KIND_FILENAME = 3,
    KIND_STRUCTURE = 4,
    KIND_MESSAGE = 5,
    KIND_CLASS = 6,
    KIND_QUOTE = 7,
    KIND_QUASIQUOTE = 8,
    KIND_UNQUOTE = 9,
    KIND_UNQUOTE_SPLICING = 10,
    KIND_STRING = 11,
    KIND_CHARACTER = 12,
    KIND_INTEGER = 13,
    KIND_FLOAT = 14,
    KIND_SHARP = 15,
    KIND_KEYWORD = 16,
    KIND_SYMBOL = 17,
    KIND_NAME = 19,
    KIND_EOS = 21,
    KIND_ADDRESS = 22,
    KIND_POINTER = 23,
    KIND_DOT_NAME = 24
};

// One running read, on the native stack of its entry point. The line fields
// cache the read state's line as addresses; they are written back to the
// state (sync) before anything that may read the same stream or fetch a line,
// and taken again (reload) after it.
struct Ctx {
    LL_object stream;
    LL_object state;
    const unsigned char *line;  // first byte of the current line
    const unsigned char *cur;   // next character
    const unsigned char *end;   // just after the line end
    LL_object regions;          // region table, or ()
    LL_object cut_result;       // answer of a read cut short
    bool cut;                   // the read was cut short
    bool form_started;          // an end of input is now an error
    long in_read;               // flag passed to internal.fill-buffer
    long form_line, form_column;
    long object_line, object_column;
};

// Character classes, indexed by the unsigned byte: the name characters, the
// name characters and the vertical bar, and the characters allowed inside
// strings and piped names (tab, 32 to 126, 160 to 255).
struct CharClasses {
    bool name[256];
    bool name_or_pipe[256];
    bool graph_or_tab[256];
};
extern const CharClasses classes;
inline bool name_char(unsigned char ch) { return classes.name[ch]; }

// Tokenizer.
int read_word(Ctx &c, LL_object *out);
LL_object plus_infinity();
LL_object minus_infinity();
LL_object quiet_nan();
void init_reader_floats();

// Object half, used by the tokenizer.
int read_error(Ctx &c, int code);  // answers KIND_CUT
long current_column(const Ctx &c);
long current_line(const Ctx &c);

}  // namespace vlk::reader
