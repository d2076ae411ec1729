/*
 * Composes the demo container in memory, along with the small Quill documents that it and the
 * other demo media hold. The container is described to an ImageBuilder as a tree, parents before
 * children because each add call needs the parent's node, and nothing is laid out until the final
 * build. A document is a 20-byte header, the text, and a zero-filled tail whose three sizes stand
 * in the header.
 */
#include "tests/support/demo_image.h"

#include "container/bytes.h"

namespace ondrel::test {

Bytes quillDocument(std::string_view body, std::string_view preamble) {
    Bytes doc(20, 0);
    putBe16(doc.data(), 20);
    std::copy_n("vrm1qdf0", 8, doc.begin() + 2);
    doc.insert(doc.end(), preamble.begin(), preamble.end());
    doc.insert(doc.end(), body.begin(), body.end());
    // Taken before the tail is appended, so it counts header, preamble and body only. With the
    // default 10-byte preamble and a 6-byte body it is 20 + 10 + 6 = 36, and the finished document
    // has 36 + 150 = 186 bytes.
    const auto textEnd = static_cast<std::uint32_t>(doc.size());
    // Paragraph table, free space and layout table follow the text; the
    // viewer never reads them.
    const std::uint16_t paragraphs = 24, freeSpace = 38, layout = 88;
    putBe32(doc.data() + 10, textEnd);
    putBe16(doc.data() + 14, paragraphs);
    putBe16(doc.data() + 16, freeSpace);
    putBe16(doc.data() + 18, layout);
    doc.resize(doc.size() + paragraphs + freeSpace + layout, 0);
    return doc;
}

Bytes demoImage() {
    using namespace std::string_view_literals;
    Geometry g;
    g.sectorsPerCluster = 4;
    g.mediumName = "ONDREL DEMO";
    g.spareClusters = 40;
    ImageBuilder b(g);
    const auto root = b.root();

    b.addFile(root, "boot",
              "100 REMark Ondrel Explorer demo container\n"
              "110 PRINT \"Hello from the QL\"\n"
              "120 LRUN win1_progs_hello_bas\n");
    b.addFile(root, "README_txt",
              "This container was written by the Ondrel Explorer build.\n"
              "It holds a few QDOS directories, text files, an executable,\n"
              "a Quill document and a binary file, for trying the explorer.\n");
    // An unused slot in the middle of the directory: it is the third, so the 64 bytes at 192 of
    // the root's content stay zero and the record of docs follows at 256.
    b.addFreeSlot(root);

    const auto docs = b.addDir(root, "docs");
    b.addFile(docs, "docs_letter_txt", "Dear QL user,\n\nThank you for keeping the QL alive.\n\nYours,\n  Ondrel\n");
    FileSpec letter;
    letter.name = "docs_letter_doc";
    // The sv suffix keeps the embedded zero bytes; a plain literal would end at the first one. The
    // split after \x88 is needed too, since the a of "ais" would be read as one more hex digit.
    letter.data = quillDocument(
        "Dear QL user,\0\0"
        "This is a \x0F"
        "Quill\x0F document with \x12"
        "italic\x12, \x10underlined\x10 and "
        "\x11struck\x11 words.\0"
        "Tabs:\tone\ttwo\tthree\0"
        "Accents from the QL: J\x83r\x98me, fran\x88"
        "ais.\0"
        "\x0FYours\0"
        "Ondrel"sv);
    b.addFile(docs, letter);
    const auto old = b.addDir(docs, "docs_old");
    b.addFile(old, "docs_old_notes_txt", "Old notes, kept for history.\n");

    const auto progs = b.addDir(root, "progs");
    FileSpec hello;
    hello.name = "progs_hello_exe";
    hello.type = 1;
    hello.dataSpace = 4096;
    hello.extraInfo = 0x00000801;
    // A tiny 68000 job: bra.s over the job header, then moveq #0,d0 / rts.
    hello.data = {0x60, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x4A, 0xFB, 0x00, 0x05,
                  'h',  'e',  'l',  'l',  'o',  0x00, 0x70, 0x00, 0x4E, 0x75};
    hello.updateDate = 0x7C17DF49;
    b.addFile(progs, hello);
    b.addFile(progs, "progs_hello_bas", "100 PRINT \"Hello, QL world!\"\n110 STOP\n");
    FileSpec data;
    data.name = "progs_table_bin";
    for (int i = 0; i < 600; ++i) data.data.push_back(static_cast<std::uint8_t>((i * 37) & 0xFF));
    b.addFile(progs, data);
    FileSpec rel;
    rel.name = "progs_lib_rel";
    rel.type = 2;
    rel.data = {0xFB, 0x01, 0x00, 0x00, 0x00, 0x10};
    b.addFile(progs, rel);
    return b.build();
}

}  // namespace ondrel::test
