// One small tree held by every medium that can hold it, for the tests that
// compare the faces across media: four files at the root (a text, an
// executable with its data space, data over several blocks, an empty file)
// and a folder "docs" with one note, which a microdrive cartridge, having no
// folders, leaves out.
#pragma once

#include <vector>

#include "tests/support/floppy_builder.h"
#include "tests/support/image_builder.h"
#include "tests/support/mdv_builder.h"

namespace ondrel::test {

inline constexpr std::uint32_t kMatrixDate = 0x5A000000;

// The files of the tree's root, in slot order, and the folder's one file.
inline std::vector<FileSpec> rootFiles() {
    FileSpec boot{.name = "boot", .data = bytesOf("10 PRINT \"HELLO\"\n20 STOP\n"), .updateDate = kMatrixDate};
    FileSpec prog = executable("prog_exe", patternData(700, 1), 4096);
    prog.updateDate = kMatrixDate + 1;
    FileSpec big{.name = "big_dat", .data = patternData(5000, 2), .updateDate = kMatrixDate + 2};
    FileSpec empty{.name = "empty", .data = {}, .updateDate = kMatrixDate + 3};
    return {boot, prog, big, empty};
}
inline FileSpec noteFile() { return {.name = "docs_note", .data = bytesOf("a note\n"), .updateDate = kMatrixDate + 4}; }

inline Bytes qxlImage() {
    ImageBuilder b;
    for (const FileSpec& f : rootFiles()) b.addFile(b.root(), f);
    b.addFile(b.addDir(b.root(), "docs"), noteFile());
    return b.build();
}

inline Bytes floppyImage() {
    FloppyBuilder b(FloppyDensity::DD, "MATRIX");
    for (const FileSpec& f : rootFiles()) b.addFile(b.root(), f);
    b.addFile(b.addDir(b.root(), "docs"), noteFile());
    return b.build();
}

inline Bytes mdvImage() {
    MdvBuilder b("MATRIX");
    for (const FileSpec& f : rootFiles()) b.addFile(f);
    return b.build();
}

}  // namespace ondrel::test
