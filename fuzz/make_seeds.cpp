// Writes the seed corpora of the fuzz targets into DIR/container, DIR/check,
// DIR/extract, DIR/tree, DIR/quill, DIR/qlay, DIR/names, DIR/floppy,
// DIR/mdv and DIR/zip: small containers written by the image builder
// (intact, damaged, with hostile names and looping directories), Quill
// documents and other file data, qlay.dir files, the names of one folder,
// floppy and microdrive images (intact and damaged), and ZIP archives (the
// export's, deflated and stored, and hand-made ones with ZIP64 records and
// both forms of the SMS/QDOS field).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "container/bytes.h"
#include "container/medium.h"
#include "extraction/zip_export.h"
#include "tests/support/demo_image.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/helper_args.h"
#include "tests/support/image_builder.h"
#include "tests/support/mdv_builder.h"
#include "tests/support/zip_builder.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::string_view_literals;

namespace {

// Builds small images in memory with the test builders and saves them in one folder per fuzz
// target. The sample tree made first is the base of the container seeds, of two damaged ones and
// of the exported archives. Damage is done by building a sound image and then patching single
// fields at places the builder reports, so the rest of the image still reads as valid. The
// container folder has to be complete before it is copied to the targets that share it.
Bytes tree(std::uint16_t sectorsPerCluster, bool scatter) {
    Geometry g;
    g.sectorsPerCluster = sectorsPerCluster;
    g.scatter = scatter;
    g.spareClusters = 2;
    ImageBuilder b(g);
    const auto root = b.root();
    b.addFile(root, "boot", "10 PRINT 1\n");
    const auto docs = b.addDir(root, "docs");
    // The view points into a temporary document, which lives until addFile returns; the second
    // call gives the same length. The sv suffix keeps the zero byte inside the text.
    b.addFile(docs, "docs_a_doc",
              std::string_view(reinterpret_cast<const char*>(quillDocument("Hi\0"sv).data()),
                               quillDocument("Hi\0"sv).size()));
    b.addFreeSlot(docs);
    const auto sub = b.addDir(docs, "docs_sub");
    // 1500 bytes need at least three 512-byte sectors, so the file has a chain of several clusters
    // at one sector per cluster but fits in one cluster at four.
    FileSpec big{.name = "docs_sub_big", .data = Bytes(1500, 0x41), .type = 1, .dataSpace = 512};
    b.addFile(sub, big);
    FileSpec empty{.name = "empty", .allocate = false};
    b.addFile(root, empty);
    return b.build();
}

// Makes the folder and its parents first, so a caller may name one that does not exist yet. A
// folder that cannot be made throws, and nothing here catches it.
void put(const std::filesystem::path& dir, const std::string& name, const Bytes& bytes) {
    std::filesystem::create_directories(dir);
    writeFile((dir / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
    // A negative result means go on; any other value is the exit code. argv[1] is read only after
    // this test.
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
    // Offset 52 of the header holds the root's first cluster. Its map entry is made to point to
    // itself, so the chain never ends.
    setMapEntry(looping, be16(looping.data() + 52), be16(looping.data() + 52));
    // The root's length becomes 2560 bytes, 40 entries of 64. One cluster here is 512 bytes, so a
    // reader that trusts the length has to follow the loop to get that far.
    setLong(looping, 54, 64 * 40);
    put(containers, "looping_root.win", looping);
    // Half the bytes go while the header still claims the full size, so clusters in the lost half
    // are named but absent.
    Bytes cut = tree(1, true);
    cut.resize(cut.size() / 2);
    put(containers, "truncated.win", cut);

    // The check and extraction targets start from the same containers; the
    // extraction also from QL names that try to leave the folder.
    const auto extract = out / "extract";
    // The folders must exist before copy_file, which does not create them. It also throws when the
    // target file is already there, so DIR must not hold the seeds of an earlier run. Seeds put
    // into these folders later stay out of the others.
    for (const auto& copy : {out / "check", extract, out / "tree"}) {
        std::filesystem::create_directories(copy);
        for (const auto& seed : std::filesystem::directory_iterator(containers)) {
            std::filesystem::copy_file(seed.path(), copy / seed.path().filename());
        }
    }
    // Damaged containers, each named by what it shows.
    const auto check = out / "check";
    {
        ImageBuilder b;
        const auto file = b.addFile(b.root(), FileSpec{.name = "long", .data = Bytes(1500, 0x42)});
        Bytes image = b.build();
        // The map entry of the file's first cluster names the next one; 60000 lies far beyond the
        // clusters of this small image.
        setMapEntry(image, b.chain(file)[0], 60000);
        put(check, "cluster-index-too-big.win", image);
        // A fresh build, so the bad index above is not carried over. Zero ends the chain at the
        // first cluster while the directory entry keeps its full length.
        Bytes early = b.build();
        setMapEntry(early, b.chain(file)[0], 0);
        put(check, "chain-ends-early.win", early);
    }
    {
        ImageBuilder b;
        auto dir = b.root();
        // Each new directory becomes the parent of the next, so the file ends up below 70 levels.
        for (int depth = 0; depth < 70; ++depth) dir = b.addDir(dir, "d");
        b.addFile(dir, "deep", "x");
        put(check, "nested-too-deep.win", b.build());
    }
    {
        ImageBuilder b;
        // Names that climb, start at the root, hold a separator or are empty, and names that meet
        // the files the extraction writes itself, such as qlay.dir in both cases.
        for (const char* name : {"../up", "/etc/abs", "a/b", "..", ".", "", "qlay.dir", "QLAY.DIR", "x.QEM"}) {
            b.addFile(b.root(), name, "data");
        }
        // Here the directory's own name climbs, and the file in it climbs two levels more.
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
        // This vacant slot follows the entry of twice and takes the copy made below; without it
        // the copy would land beyond the root's last entry.
        b.addFreeSlot(b.root());
        b.addFile(twice, "twice_f", "x");
        Bytes image = b.build();
        // Offset 58 of an entry is its first cluster. With the root's cluster and the root's
        // length, loop lists the root's entries, itself among them.
        setWord(image, b.entryOffset(loop) + 58, b.chain(b.root())[0]);
        setLong(image, b.entryOffset(loop), static_cast<std::uint32_t>(b.content(b.root()).size()));
        // Entries are 64 bytes, so the next slot now repeats this one and the root names the same
        // directory twice.
        std::memcpy(image.data() + b.entryOffset(twice) + 64, image.data() + b.entryOffset(twice), 64);
        put(out / "tree", "loops.win", image);
    }

    // names inputs: style byte, charset byte, then (type, name length, name) per entry.
    const auto names = out / "names";
    // The length is one byte, so names must stay below 256 bytes. The entry {0, "a~2"} becomes the
    // bytes 0, 3, 'a', '~', '2'.
    auto namesInput = [](std::uint8_t style, const std::vector<std::pair<std::uint8_t, std::string>>& entries) {
        Bytes input{style, 0};
        for (const auto& [type, name] : entries) {
            input.push_back(type);
            input.push_back(static_cast<std::uint8_t>(name.size()));
            input.insert(input.end(), name.begin(), name.end());
        }
        return input;
    };
    // Names that are equal or differ only in case, shared among file types and a directory (type
    // 255).
    put(names, "dups.bin", namesInput(0, {{0, "a"}, {0, "A"}, {0, "a~2"}, {255, "a"}, {1, "a"}, {0, "a.QEM"}}));
    // Lengths of 33 to 36 bytes, up to the size of the name field in a QDOS header; one name
    // reaches 36 through two bytes outside ASCII.
    put(names, "qlay.bin",
        namesInput(4, {{0, "qlay.dir"},
                       {0, std::string(35, 'L')},
                       {0, std::string(36, 'L')},
                       {0, std::string(34, 'L') + "\xE9\xE9"},
                       {1, std::string(33, 'L')}}));

    // zip inputs: the export of the tree, deflated and stored; hand-made
    // archives with ZIP64 records, both field forms, folders implied.
    const auto zip = out / "zip";
    // ZipTree writes its archive itself rather than through put, so the folder must be made here.
    std::filesystem::create_directories(zip);
    for (const int level : {0, 6}) {
        auto medium = OpenMedium(std::make_unique<MemorySource>(tree(1, false)));
        ZipOptions options;
        options.level = level;
        ZipTree(*medium, medium->Root(), (zip / ("tree" + std::to_string(level) + ".zip")).string(), options);
    }
    {
        QdosHeader h;
        h.bytes()[5] = 1;
        putBe32(h.bytes().data() + 6, 2048);
        // The short form of the field: four letters and then the 64-byte header, 68 bytes against
        // the 72 of the form qdosField stands for.
        Bytes qzhd = {'Q', 'Z', 'H', 'D'};
        qzhd.insert(qzhd.end(), h.bytes().begin(), h.bytes().end());
        // The file a/b/c comes before the entry of its folder a/, and a/b has no entry at all, so
        // a reader has to supply it. The last name has a leading slash and a backslash.
        const std::vector<ZipSpec> entries = {
            {.name = "a/b/c", .data = bytesOf("abc"), .extra = qdosField(h)},
            {.name = "a/", .extra = timestampField(1000000000)},
            {.name = "old", .data = bytesOf("qzhd"), .extra = extraField(0xFB4A, qzhd)},
            {.name = "/abs\\name", .data = bytesOf("x")},
        };
        put(zip, "made.zip", buildZip(entries, {.comment = "seed"}));
        put(zip, "made64.zip", buildZip(entries, {.zip64 = true}));
    }

    const auto quill = out / "quill";
    // A hex escape takes every hex digit after it, so text that follows a code must not begin with
    // 0 to 9 or a to f. The sv suffix keeps what follows the first zero byte.
    put(quill, "letter.doc",
        quillDocument("Dear \x0FQL\x0F user,\0\x12italic\x12 \x10under\x10 \x11struck\x11\0Tabs:\tone\0\x83\x98"sv));
    put(quill, "empty.doc", quillDocument(""sv, ""sv));
    put(quill, "no_preamble_end.doc", quillDocument("text without zeros"sv, "page"sv));
    put(quill, "text.txt", bytesOf("Plain text\nover two lines\n"));
    Bytes binary(9000);
    // 7 is odd, so each run of 256 bytes holds every byte value once; byte 37 is 259 modulo 256,
    // which is 3.
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<std::uint8_t>(i * 7);
    put(quill, "binary.bin", binary);

    // qlay inputs: a name length byte, the name, a QDOS header, qlay.dir.
    const auto qlay = out / "qlay";
    // Each record adds 64 bytes, and an empty string leaves its record as QdosHeader constructs
    // it.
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
                // The field is filled with spaces before the name goes over them. For "boot" bytes
                // 16 to 19 hold the name, 20 to 51 stay spaces and the length word at 14 is 4. The
                // cap of 36 keeps a longer name inside the field.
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
    // The name is given in UTF-8, with two bytes for its last letter, while the record holds one
    // byte there.
    put(qlay, "free.bin", qlayInput("caf\xC3\xA9", {"a", "", "CAF\xC9"}));
    put(qlay, "long.bin", qlayInput(std::string(40, 'x'), {std::string(36, 'X')}));
    // 159 records make a directory of 10176 bytes in which no record bears the new name.
    put(qlay, "full.bin", qlayInput("new", std::vector<std::string>(159, "same")));

    // Floppy images, cut after the cylinders their trees use (the reader
    // reads what a cut image holds), and cartridges cut to the fuzzer's
    // longest input (the target lays them over a blank cartridge).
    constexpr std::size_t kLongestInput = 131072;
    const auto floppy = out / "floppy";
    for (const auto density : {FloppyDensity::DD, FloppyDensity::HD, FloppyDensity::ED}) {
        FloppyBuilder b(density, "SEED");
        b.addFile(b.root(), "boot", "10 PRINT 1\n");
        b.addVacantSlot(b.root(), "gone");
        const auto docs = b.addDir(b.root(), "docs");
        // With docs_sub the directory gets nine entries, 576 bytes, which is more than one
        // 512-byte sector.
        for (int i = 0; i < 8; ++i) b.addFile(docs, "docs_" + std::to_string(i), "x");
        const auto sub = b.addDir(docs, "docs_sub");
        const auto big =
            b.addFile(sub, FileSpec{.name = "docs_sub_big", .data = patternData(5000), .type = 1, .dataSpace = 512});
        b.reverseBlocks(big);
        Bytes image = b.build();
        const std::string name = density == FloppyDensity::DD ? "dd" : density == FloppyDensity::HD ? "hd" : "ed";
        Bytes twice = image;
        // A free block is marked as block 0 of docs, which docs already has, so two map entries
        // claim the same place.
        b.setMapEntry(twice, b.firstFreeBlock() + 1, b.fileNumber(docs), 0);
        Bytes missing = image;
        // The second block of the big file goes to another file number that keeps the low four
        // bits, 0x00C becoming 0xFDC, so the file has no block 1 left.
        b.setMapEntry(missing, b.blocks(big)[1], 0xFD0 | (b.fileNumber(big) & 0xF), 1);
        // Up to the end of the cylinder holding the last block in use.
        const FloppyLayout& l = b.layout();
        // The division rounds up to whole cylinders: 120 sectors at 18 a cylinder give 7
        // cylinders, 126 sectors, or 64512 bytes of 512-byte sectors.
        const std::size_t sectors = std::size_t{b.firstFreeBlock()} * l.sectorsPerBlock;
        const std::size_t used =
            (sectors + l.sectorsPerCylinder - 1) / l.sectorsPerCylinder * l.sectorsPerCylinder * l.sectorSize;
        // Pointers make the resize act on the images themselves; a list of the values would hold
        // copies.
        for (auto* bytes : {&image, &twice, &missing}) bytes->resize(std::min(used, kLongestInput));
        put(floppy, name + ".img", image);
        put(floppy, name + "_claimed_twice.img", twice);
        put(floppy, name + "_missing_block.img", missing);
    }
    const auto mdv = out / "mdv";
    {
        MdvBuilder b("SEED");
        b.addFile("boot", "10 PRINT 1\n");
        b.addFile(FileSpec{.name = "multi", .data = patternData(3000)});
        b.addFile(FileSpec{.name = "prog_exe", .data = patternData(600), .type = 1, .dataSpace = 4096});
        Bytes image = b.build();
        Bytes damaged = image;
        // The map lies in sector 0. slotOf turns a sector number into its position in the image,
        // since sectors need not lie in number order.
        setMdvMapEntry(damaged, b.slotOf(0), b.sectorOf(2, 1), 0xFD, 0);
        // Flipping bits with XOR changes the byte whatever it held, and no checksum is written
        // anew here.
        damaged[mdvDataOffset(b.slotOf(b.sectorOf(1, 0))) + 70] ^= 0x55;
        image.resize(kLongestInput);
        damaged.resize(kLongestInput);
        put(mdv, "cartridge.mdv", image);
        put(mdv, "damaged.mdv", damaged);
        MdvBuilder down;
        down.descendingSectors();
        for (int i = 0; i < 9; ++i) down.addFile("f" + std::to_string(i), "data");
        Bytes descending = down.build();
        // Keeps the end of the image where the two above keep the start. The image must be at
        // least kLongestInput bytes long, or the end iterator would fall before the beginning.
        descending.erase(descending.begin(), descending.end() - static_cast<std::ptrdiff_t>(kLongestInput));
        put(mdv, "descending_tail.mdv", descending);
        // Fourteen bytes, far less than one sector.
        put(mdv, "cut.mdv", Bytes{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xA5});
    }
    return 0;
}
