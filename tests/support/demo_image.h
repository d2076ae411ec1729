// The bundled demo container: a few directories, text files, an executable,
// a Quill document and a binary file.
#pragma once

#include "tests/support/image_builder.h"

namespace ondrel::test {

// A Quill document with the given preamble text and body. The body holds the
// document's own codes (0 paragraph end, 15 bold, 16 underline, 18 italic...).
Bytes quillDocument(std::string_view body, std::string_view preamble = std::string_view("\0page nnn\0", 10));

Bytes demoImage();

}  // namespace ondrel::test
