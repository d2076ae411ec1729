// ondrel-cli ls --json writes its listing without building a JSON document;
// the text must be exactly what nlohmann::json's dump(2) gives for the same
// entries, whatever bytes the names and fields hold, but for DEL and the C1
// controls, which it escapes where the library passes them raw.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli.h"
#include "container/bytes.h"
#include "container/charset.h"
#include "container/qxl_medium.h"
#include "tests/support/image_builder.h"
#include "tests/support/json_reference.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

nlohmann::json documentOf(QxlMedium& c) {
    nlohmann::json list = nlohmann::json::array();
    WalkOptions options;
    options.recursive = true;
    WalkTree(c, c.Root(), "", options, [&](const TreeEntry& t) {
        const QdosHeader& e = t.header;
        list.push_back({{"path", decodeWindows1252(t.path)},
                        {"name", decodeWindows1252(EntryName(e))},
                        {"slot", t.slot},
                        {"kind", IsDirectoryEntry(e) ? "directory" : "file"},
                        {"type", e.type()},
                        {"length", e.length()},
                        {"medium", MediumKindName(c.Kind())},
                        {"dataLength", e.dataLength()},
                        {"access", e.access()},
                        {"dataSpace", e.dataSpace()},
                        {"extraInfo", e.extraInfo()},
                        {"updateDate", e.updateDate()},
                        {"version", e.version()},
                        {"firstCluster", e.firstCluster()},
                        {"backupDate", e.backupDate()}});
    });
    return list;
}

std::string lsJson(const Bytes& image, int status = 0, const std::string& error = "") {
    const std::string dir = makeTempDir("lsjson");
    const std::string path = writeFile(dir + "/image.win", image);
    std::ostringstream out, err;
    EXPECT_EQ(cli::run({"ondrel-cli", "ls", "-R", "--json", path}, out, err), status);
    EXPECT_EQ(err.str(), error);
    std::filesystem::remove_all(dir);
    return out.str();
}

}  // namespace

TEST(LsJson, SameTextAsTheJsonLibrary) {
    ImageBuilder b;
    const auto root = b.root();
    std::string every;
    for (int c = 1; c < 256; ++c) every.push_back(static_cast<char>(c));
    FileSpec odd;
    odd.name = std::string("q\"b\\s\t\n\r\b\f\x01\x1f\x7f\x80\x81\x9d\xff");
    odd.type = 7;
    odd.access = 0xFF;
    odd.dataSpace = 0xFFFFFFFF;
    odd.extraInfo = 0x80000000u;
    odd.updateDate = 0x7C17DF49;
    odd.version = 65535;
    odd.backupDate = 1;
    b.addFile(root, odd);
    const auto dir = b.addDir(root, "docs");
    for (std::size_t i = 0; i < every.size(); i += 36) b.addFile(dir, every.substr(i, 36), "x");
    for (int i = 0; i < 300; ++i) b.addFile(dir, "many_" + std::to_string(i), "");  // output past its buffer
    const auto shortFile = b.addFile(dir, "short", "");
    b.patchEntry(shortFile, [](QdosHeader& e) { putBe32(e.bytes().data(), 10); });  // data length -54
    const auto huge = b.addFile(dir, "huge", "");
    b.patchEntry(huge, [](QdosHeader& e) { putBe32(e.bytes().data(), 0xFFFFFFFF); });
    const Bytes image = b.build();
    QxlMedium c(std::make_unique<MemorySource>(image));
    const std::string text = lsJson(image);
    EXPECT_EQ(text, controlsEscaped(documentOf(c).dump(2)) + "\n");
    EXPECT_NE(text.find(R"(\u001f\u007f)"
                        "\xE2\x82\xAC"
                        R"(\u0081\u009d)"),
              std::string::npos)
        << "the odd name";

    const Bytes empty = ImageBuilder().build();
    EXPECT_EQ(lsJson(empty), "[]\n");

    // A root that cannot be read to its end: the array holds the entries
    // listed before the error.
    ImageBuilder cut;
    cut.addFile(cut.root(), "first", "1");
    Bytes broken = cut.build();
    setLong(broken, 54, 64 * 40);
    EXPECT_EQ(lsJson(broken, 1, "ondrel-cli: unexpected end of QLWA file\n"), lsJson(cut.build()));
}
