/*
 * Builds a demo floppy and a demo microdrive cartridge from fixed contents. Each file passes
 * through demoFile, which gives it one constant date, so the result does not depend on the clock.
 * The floppy gets a tree whose entry names carry their directory as a prefix, while the cartridge
 * gets a flat list of names.
 */
#include "tests/support/demo_media.h"

#include "tests/support/demo_image.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/mdv_builder.h"

namespace ondrel::test {

namespace {

using namespace std::string_view_literals;

constexpr std::uint32_t kDemoDate = 0x7C17DF49;

// Fields that are not parameters keep the defaults of FileSpec. Only the job needs the last two
// arguments, type 1 and a data space of 4096.
FileSpec demoFile(std::string name, Bytes data, std::uint8_t type = 0, std::uint32_t dataSpace = 0) {
    FileSpec f;
    f.name = std::move(name);
    f.data = std::move(data);
    f.type = type;
    f.dataSpace = dataSpace;
    f.updateDate = kDemoDate;
    f.backupDate = kDemoDate;
    return f;
}

Bytes helloJob() {
    // A tiny 68000 job: bra.s over the job header, then moveq #0,d0 / rts.
    return {0x60, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x4A, 0xFB, 0x00, 0x05,
            'h',  'e',  'l',  'l',  'o',  0x00, 0x70, 0x00, 0x4E, 0x75};
}

}  // namespace

Bytes demoFloppyImage() {
    // The name has exactly the 10 characters the floppy header holds; the builder would cut a
    // longer one.
    FloppyBuilder b(FloppyDensity::DD, "ONDREL FLP");
    const auto root = b.root();
    b.addFile(root,
              demoFile("boot", bytesOf("100 REMark Ondrel Explorer demo floppy\n110 LRUN flp1_progs_hello_bas\n")));
    b.addFile(root, demoFile("README_txt",
                             bytesOf("A QL floppy image (DD, 720 KB) written by the Ondrel Explorer build.\n")));
    const auto docs = b.addDir(root, "docs");
    b.addFile(docs,
              demoFile("docs_letter_doc", quillDocument("Dear QL user,\0\0A \x0FQuill\x0F document on a floppy.\0"sv)));
    const auto old = b.addDir(docs, "docs_old");
    b.addFile(old, demoFile("docs_old_notes_txt", bytesOf("Old notes, kept for history.\n")));
    const auto progs = b.addDir(root, "progs");
    b.addFile(progs, demoFile("progs_hello_exe", helloJob(), 1, 4096));
    b.addFile(progs, demoFile("progs_hello_bas", bytesOf("100 PRINT \"Hello, QL world!\"\n110 STOP\n")));
    // With its 64-byte header the file has 3064 bytes, so it is the one file here that needs a
    // second 1536-byte block; 8 bytes of that block stay unused.
    b.addFile(progs, demoFile("progs_table_bin", patternData(3000, 9)));
    return b.build();
}

Bytes demoMdvImage() {
    MdvBuilder b("ONDREL MDV");
    b.addFile(demoFile("boot", bytesOf("100 REMark Ondrel Explorer demo cartridge\n110 LRUN mdv1_hello_bas\n")));
    b.addFile(
        demoFile("README_txt", bytesOf("A QL microdrive cartridge image written by the Ondrel Explorer build.\n")));
    b.addFile(demoFile("letter_doc", quillDocument("Dear QL user,\0\0A \x0FQuill\x0F document on a cartridge.\0"sv)));
    b.addFile(demoFile("hello_exe", helloJob(), 1, 4096));
    b.addFile(demoFile("hello_bas", bytesOf("100 PRINT \"Hello, QL world!\"\n110 STOP\n")));
    b.addFile(demoFile("table_bin", patternData(3000, 9)));
    return b.build();
}

}  // namespace ondrel::test
