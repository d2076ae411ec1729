// Writes the seed corpora of the fuzz targets into DIR/container, DIR/check,
// DIR/extract, DIR/tree, DIR/quill, DIR/qlay and DIR/names: small containers
// written by the image builder (intact, damaged, with hostile names and
// looping directories), Quill documents and other file data, qlay.dir
// files, and the names of one folder.
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "container/bytes.h"
#include "tests/support/demo_image.h"
#include "tests/support/helper_args.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::string_view_literals;

namespace {

Bytes tree(std::uint16_t sectorsPerCluster, bool scatter) {
    Geometry g;
    g.sectorsPerCluster = sectorsPerCluster;
    g.scatter = scatter;
    g.spareClusters = 2;
    ImageBuilder b(g);
    const auto root = b.root();
    b.addFile(root, "boot", "10 PRINT 1\n");
    const auto docs = b.addDir(root, "docs");
    b.addFile(docs, "docs_a_doc",
              std::string_view(reinterpret_cast<const char*>(quillDocument("Hi\0"sv).data()),
                               quillDocument("Hi\0"sv).size()));
    b.addFreeSlot(docs);
    const auto sub = b.addDir(docs, "docs_sub");
    FileSpec big{.name = "docs_sub_big", .data = Bytes(1500, 0x41), .type = 1, .dataSpace = 512};
    b.addFile(sub, big);
    FileSpec empty{.name = "empty", .allocate = false};
    b.addFile(root, empty);
    return b.build();
}

void put(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    writeFile((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    const int usage = ondrel::test::HelperUsage(argc, argv, argc == 2, 1, "usage: ondrel-fuzz-seeds DIR\n");
    if (usage >= 0) return usage;
    const std::filesystem::path out = argv[1];

    const auto containers = out / "container";
    put(containers, "demo.win", demoImage());
    put(containers, "header.win", minimalHeader(1, 4));
    for (const std::uint16_t spc : {1, 2, 4}) {
        put(containers, "tree" + std::to_string(spc) + ".win", tree(spc, false));
        put(containers, "scattered" + std::to_string(spc) + ".win", tree(spc, true));
    }
    Bytes looping = tree(1, false);
    setMapEntry(looping, be16(looping.data() + 52), be16(looping.data() + 52));
    setLong(looping, 54, 64 * 40);
    put(containers, "looping_root.win", looping);
    Bytes cut = tree(1, true);
    cut.resize(cut.size() / 2);
    put(containers, "truncated.win", cut);

    // The check and extraction targets start from the same containers; the
    // extraction also from QL names that try to leave the folder.
    const auto extract = out / "extract";
    for (const auto& copy : {out / "check", extract, out / "tree"}) {
        std::filesystem::create_directories(copy);
        for (const auto& seed : std::filesystem::directory_iterator(containers)) {
            std::filesystem::copy_file(seed.path(), copy / seed.path().filename());
        }
    }
    {
        ImageBuilder b;
        for (const char* name : {"../up", "/etc/abs", "a/b", "..", ".", "", "qlay.dir", "QLAY.DIR", "x.QEM"}) {
            b.addFile(b.root(), name, "data");
        }
        const auto dir = b.addDir(b.root(), "../dir");
        b.addFile(dir, "../../deeper", "more");
        put(extract, "hostile_names.win", b.build());
    }

    {
        // The tree's listing: a directory that holds the root again, and one
        // that holds its child twice.
        ImageBuilder b;
        const auto loop = b.addDir(b.root(), "loop");
        const auto twice = b.addDir(b.root(), "twice");
        b.addFreeSlot(b.root());
        b.addFile(twice, "twice_f", "x");
        Bytes image = b.build();
        setWord(image, b.entryOffset(loop) + 58, b.chain(b.root())[0]);
        setLong(image, b.entryOffset(loop), static_cast<std::uint32_t>(b.content(b.root()).size()));
        std::memcpy(image.data() + b.entryOffset(twice) + 64, image.data() + b.entryOffset(twice), 64);
        put(out / "tree", "loops.win", image);
    }

    // names inputs: style byte, charset byte, then (type, name length, name) per entry.
    const auto names = out / "names";
    auto namesInput = [](std::uint8_t style, const std::vector<std::pair<std::uint8_t, std::string>>& entries) {
        Bytes input{style, 0};
        for (const auto& [type, name] : entries) {
            input.push_back(type);
            input.push_back(static_cast<std::uint8_t>(name.size()));
            input.insert(input.end(), name.begin(), name.end());
        }
        return input;
    };
    put(names, "dups.bin", namesInput(0, {{0, "a"}, {0, "A"}, {0, "a~2"}, {255, "a"}, {1, "a"}, {0, "a.QEM"}}));
    put(names, "qlay.bin",
        namesInput(4, {{0, "qlay.dir"},
                       {0, std::string(35, 'L')},
                       {0, std::string(36, 'L')},
                       {0, std::string(34, 'L') + "\xE9\xE9"},
                       {1, std::string(33, 'L')}}));

    const auto quill = out / "quill";
    put(quill, "letter.doc",
        quillDocument("Dear \x0FQL\x0F user,\0\x12italic\x12 \x10under\x10 \x11struck\x11\0Tabs:\tone\0\x83\x98"sv));
    put(quill, "empty.doc", quillDocument(""sv, ""sv));
    put(quill, "no_preamble_end.doc", quillDocument("text without zeros"sv, "page"sv));
    put(quill, "text.txt", bytesOf("Plain text\nover two lines\n"));
    Bytes binary(9000);
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7);
    put(quill, "binary.bin", binary);

    // qlay inputs: a name length byte, the name, a QDOS header, qlay.dir.
    const auto qlay = out / "qlay";
    auto qlayInput = [](const std::string& name, const std::vector<std::string>& records) {
        Bytes input{static_cast<std::uint8_t>(name.size())};
        input.insert(input.end(), name.begin(), name.end());
        QdosHeader header;
        putBe32(header.bytes().data(), 64 + 100);
        header.bytes()[5] = 1;
        putBe32(header.bytes().data() + 6, 4096);
        input.insert(input.end(), header.bytes().begin(), header.bytes().end());
        for (const std::string& r : records) {
            QdosHeader rec;
            if (!r.empty()) {
                putBe32(rec.bytes().data(), 64 + 10);
                std::memset(rec.bytes().data() + 16, ' ', 36);
                std::memcpy(rec.bytes().data() + 16, r.data(), std::min<std::size_t>(r.size(), 36));
                putBe16(rec.bytes().data() + 14, static_cast<std::uint16_t>(std::min<std::size_t>(r.size(), 36)));
            }
            input.insert(input.end(), rec.bytes().begin(), rec.bytes().end());
        }
        return input;
    };
    put(qlay, "new.bin", qlayInput("boot", {}));
    put(qlay, "found.bin", qlayInput("BOOT", {"readme", "", "boot"}));
    put(qlay, "free.bin", qlayInput("caf\xC3\xA9", {"a", "", "CAF\xC9"}));
    put(qlay, "long.bin", qlayInput(std::string(40, 'x'), {std::string(36, 'X')}));
    put(qlay, "full.bin", qlayInput("new", std::vector<std::string>(159, "same")));
    return 0;
}
