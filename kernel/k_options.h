// The kernel's option list, the command-line parser that fills it, and the kernel information texts.
#pragma once
#include <cstdint>

#include "sos/ktext/kresult.h"

class knamedlist;
class kstring;

// The options of the running program: keys as written ("-gui", "-kplain"...), plus "arg0" (the
// program path) and "arg1" (the words before the first option). Filled once at start-up.
knamedlist* option_list();

// Arguments beginning with one of the prefix characters (and longer than one character) become keys;
// the words after a key are its value, joined by blanks. A repeated key keeps its earlier words.
// Entries already in the list stay unless replaced. Returns the list's entry count.
int32_t parse_command_line(knamedlist* options, const char* prefixes, int argc, const char* const* argv);

// The value of an option of the option list; K_NOTFOUND when the option is missing.
kresult kernel_option(const char* name, kstring* out);

// Kernel information item 0 to 20 as text; K_BADARG for no output or an index outside K_OK .. K_VISITED,
// K_NOTFOUND for an item that cannot be answered.
kresult kernel_info_text(int32_t index, kstring* out);
