// The character set the explorer shows QL names and texts in. It starts as
// Windows-1252, byte for byte, and the Language menu's "QL character set"
// item switches it; like the language, it is not kept between runs. The
// windows read it at the moment they draw.
#pragma once

#include <string>
#include <string_view>

#include "container/charset.h"

namespace ondrel {

// Set to Windows1252 by the main window's construction; changed only by its
// Language menu.
extern Charset CurrentCharset;

// QL bytes (a name, a text) as the explorer shows them: UTF-8 in CurrentCharset.
inline std::string ShownText(std::string_view bytes) { return decodeText(bytes, CurrentCharset); }

}  // namespace ondrel
