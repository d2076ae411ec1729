/*
 * Defines the one character set variable that the explorer's windows share.
 */
#include "browser/charset_choice.h"

namespace ondrel {

Charset CurrentCharset = Charset::Windows1252;

}  // namespace ondrel
