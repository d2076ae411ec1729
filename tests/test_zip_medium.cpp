// ZIP archives as a medium: recognition, the tree of folders from entry
// paths, each file's QDOS header from its SMS/QDOS field (both forms) or
// made from the entry, data streamed and read in ranges through libzip,
// entries that cannot be read, damaged archives, the check's findings, and
// the round trip of a container through ondrel-cli zip.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>

#include "container/bilingual_error.h"
#include "container/bytes.h"
#include "container/check_text.h"
#include "container/medium.h"
#include "container/source.h"
#include "container/zip_medium.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"
#include "tests/support/thrown_text.h"
#include "tests/support/zip_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Little-endian whatever the host's byte order: the bytes are widened to int before the shift, so
// no bit is lost. Bytes 50 4B give 0x4B50. The caller must make sure that two bytes are there, as
// nothing is checked.
std::uint16_t le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
// The high half is made a uint32_t before its shift: left as a uint16_t it would be promoted to
// int, and a value with bit 15 set would be shifted into the sign. Bytes 50 4B 01 02 give
// 0x02014B50.
std::uint32_t le32(const std::uint8_t* p) { return le16(p) | (std::uint32_t{le16(p + 2)} << 16); }
void putLe16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}
void putLe32(std::uint8_t* p, std::uint32_t v) {
    putLe16(p, static_cast<std::uint16_t>(v));
    putLe16(p + 2, static_cast<std::uint16_t>(v >> 16));
}

// The 64 bytes of a QDOS header as a QL reports it (length = data length).
Bytes qdosHeader(std::uint32_t dataLength, std::uint8_t type, std::uint32_t dataSpace, const std::string& name,
                 std::uint32_t updateDate = 0, std::uint32_t backupDate = 0) {
    // Starts from zeros, so the fields not set below and the rest of the name's field stay zero.
    // The name must be at most 36 bytes: it goes in at byte 16, and the update date follows at
    // byte 52.
    Bytes h(64, 0);
    putBe32(h.data(), dataLength);
    h[5] = type;
    putBe32(h.data() + 6, dataSpace);
    putBe16(h.data() + 14, static_cast<std::uint16_t>(name.size()));
    std::memcpy(h.data() + 16, name.data(), name.size());
    putBe32(h.data() + 52, updateDate);
    putBe32(h.data() + 60, backupDate);
    return h;
}
Bytes qdos02(const Bytes& header) {
    // The length 8 is given because the text holds two NULs: built from the pointer alone, the
    // string would end at "QDOS02" and the header would start two bytes early. The whole field is
    // 8 + 64 = 72 bytes.
    Bytes field = bytesOf(std::string("QDOS02\0\0", 8));
    field.insert(field.end(), header.begin(), header.end());
    return field;
}
Bytes qzhd(const Bytes& header) {
    // This form has no padding after its four letters, so the header starts at byte 4 and the
    // field is 68 bytes.
    Bytes field = bytesOf("QZHD");
    field.insert(field.end(), header.begin(), header.end());
    return field;
}

// Describes one entry for libzipArchive. Each member has a default, so a test names only what
// matters to it; an unset optional means that the field is not written at all, which differs from
// a field written empty.
struct Item {
    std::string name = {};  // ending in '/' for a directory entry
    Bytes data = {};
    std::optional<Bytes> central = {};  // the SMS/QDOS field of the central directory
    // Looked at only when central is set too; alone it has no effect.
    std::optional<Bytes> local = {};    // of the local header (the central one when unset)
    bool deflate = false;
    time_t mtime = 0;                     // 0: libzip's choice
    std::optional<Bytes> timestamp = {};  // an extended timestamp field, both headers
    bool encrypt = false;
};

// The archive libzip writes for items, read back whole.
Bytes libzipArchive(const std::vector<Item>& items, const std::string& comment = "") {
    const std::string dir = makeTempDir("zipm");
    const std::string path = dir + "/a.zip";
    int error = 0;
    // The two flags together give an empty archive, whether or not the path exists. Nothing set up
    // below is on disk before zip_close.
    zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    EXPECT_NE(za, nullptr);
    for (const Item& item : items) {
        zip_int64_t i = -1;
        // A name ending in '/' makes a directory entry only if it has no data; with data it goes
        // through the file branch under the same name.
        if (!item.name.empty() && item.name.back() == '/' && item.data.empty()) {
            i = zip_dir_add(za, item.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            // The last argument 0 leaves the buffer with its owner: libzip does not free it, and
            // reads it only when the archive is written. The items must therefore stay alive and
            // unchanged until zip_close, which the reference to the caller's vector ensures.
            zip_source_t* s = zip_source_buffer(za, item.data.data(), item.data.size(), 0);
            i = zip_file_add(za, item.name.c_str(), s, ZIP_FL_ENC_UTF_8);
            zip_set_file_compression(za, static_cast<zip_uint64_t>(i), item.deflate ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 0);
        }
        EXPECT_GE(i, 0) << item.name;
        const auto index = static_cast<zip_uint64_t>(i);
        if (item.mtime != 0) zip_file_set_mtime(za, index, item.mtime, 0);
        if (item.central) {
            // The flags choose which of an entry's two headers receives the field. Writing each
            // copy by its own call is what lets a test make the two differ.
            zip_file_extra_field_set(za, index, 0xFB4A, ZIP_EXTRA_FIELD_NEW, item.central->data(),
                                     static_cast<zip_uint16_t>(item.central->size()), ZIP_FL_CENTRAL);
            const Bytes& local = item.local ? *item.local : *item.central;
            zip_file_extra_field_set(za, index, 0xFB4A, ZIP_EXTRA_FIELD_NEW, local.data(),
                                     static_cast<zip_uint16_t>(local.size()), ZIP_FL_LOCAL);
        }
        if (item.timestamp) {
            zip_file_extra_field_set(za, index, 0x5455, ZIP_EXTRA_FIELD_NEW, item.timestamp->data(),
                                     static_cast<zip_uint16_t>(item.timestamp->size()), ZIP_FL_LOCAL | ZIP_FL_CENTRAL);
        }
        if (item.encrypt) {
            EXPECT_EQ(zip_file_set_encryption(za, index, ZIP_EM_AES_256, "secret"), 0);
        }
    }
    if (!comment.empty()) zip_set_archive_comment(za, comment.data(), static_cast<zip_uint16_t>(comment.size()));
    // The archive is written here, with compression and encryption done at this point, so the file
    // may be read back only after this call, and the directory removed only after that.
    EXPECT_EQ(zip_close(za), 0);
    Bytes bytes = readFile(path);
    std::filesystem::remove_all(dir);
    return bytes;
}

// The offset of the central directory record named name.
std::size_t centralRecord(const Bytes& zip, const std::string& name) {
    // Tries every byte offset for the record's signature rather than starting from the end record,
    // and stops where the 46 fixed bytes of a record no longer fit. The name's length is at byte
    // 28 of a record and the name follows the fixed part. The first record of that name wins.
    for (std::size_t at = 0; at + 46 <= zip.size(); ++at) {
        if (le32(zip.data() + at) != 0x02014B50) continue;
        const std::uint16_t n = le16(zip.data() + at + 28);
        if (std::string(reinterpret_cast<const char*>(zip.data() + at + 46), n) == name) return at;
    }
    ADD_FAILURE() << "no record " << name;
    // ADD_FAILURE marks the test as failed without leaving the function, so some offset must still
    // be returned.
    return 0;
}
std::size_t localHeader(const Bytes& zip, const std::string& name) {
    // Bytes 42 to 45 of a central record hold the offset of the entry's local header, counted from
    // the archive's start, which here is the start of the bytes.
    return le32(zip.data() + centralRecord(zip, name) + 42);
}

// Goes straight to the ZIP reader. Tests of recognition call OpenMedium or IsZipArchive instead.
std::unique_ptr<Medium> open(const Bytes& zip) { return OpenZipMedium(std::make_unique<MemorySource>(zip)); }

std::map<std::string, MediumEntry> listing(Medium& m, const MediumEntry& dir,
                                           std::vector<std::string>* order = nullptr) {
    // Keyed by the name in the QDOS header, not by the archive's path. Of two entries with the
    // very same name the map keeps the later, while order receives both, in slot order; the map
    // itself is sorted and cannot show that order.
    std::map<std::string, MediumEntry> entries;
    auto cursor = m.OpenDirectory(dir, nullptr);
    for (std::uint32_t i = 0; i < cursor->Slots(); ++i) {
        const MediumEntry e = cursor->Entry(i);
        entries[EntryName(e.header)] = e;
        if (order != nullptr) order->push_back(EntryName(e.header));
    }
    cursor->Finish();
    return entries;
}

Bytes streamed(Medium& m, const MediumEntry& e) {
    Bytes all;
    // Joins the pieces in the order they arrive, and holds each to the limit of kStreamChunk on
    // the way, so every test that streams data checks that limit too.
    m.OpenData(e)->Stream([&](const std::uint8_t* p, std::size_t n) {
        EXPECT_LE(n, kStreamChunk);
        all.insert(all.end(), p, p + n);
    });
    return all;
}

std::vector<std::string> findingLines(Medium& m) {
    std::vector<std::string> lines;
    // Takes the findings as lines of text in the order the check reports them; the tests look them
    // up with hasLine, so they do not depend on that order.
    for (const CheckFinding& f : m.Check({}).findings) lines.push_back(FindingLine(f, Charset::Windows1252));
    return lines;
}

bool hasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

}  // namespace

TEST(ZipMedium, QdosFieldOfEitherFormGivesTheHeader) {
    struct Case {
        const char* form;
        Bytes (*field)(const Bytes&);
        bool deflate;
    };
    // Each form of the field is paired with one way of storing the data, so the two rounds cover
    // deflated and stored entries as well.
    for (const Case& c : {Case{"QDOS02", qdos02, true}, Case{"QZHD", qzhd, false}}) {
        SCOPED_TRACE(c.form);
        const Bytes data = patternData(3000);
        // The field gives the data length alone, 3000, where the medium's header must give 3064,
        // the 64 bytes of the header included.
        const Bytes header = qdosHeader(3000, 1, 8192, "game_exe", 0x5A000000, 0x5A001000);
        const Bytes zip =
            libzipArchive({{.name = "GAME_EXE", .data = data, .central = c.field(header), .deflate = c.deflate}});
        auto m = OpenMedium(std::make_unique<MemorySource>(zip));
        EXPECT_EQ(m->Kind(), MediumKind::Zip);
        const auto root = listing(*m, m->Root());
        ASSERT_EQ(root.size(), 1u);
        const MediumEntry& e = root.at("game_exe");  // the QL's name, not the PC's
        EXPECT_EQ(e.header.length(), 3000u + 64);
        EXPECT_EQ(e.header.type(), 1);
        EXPECT_EQ(e.header.dataSpace(), 8192u);
        EXPECT_EQ(e.header.updateDate(), 0x5A000000u);
        EXPECT_EQ(e.header.backupDate(), 0x5A001000u);
        // Compared from byte 4 on, because the length in bytes 0 to 3 is the one field that
        // differs between the two headers (3000 against 3064).
        EXPECT_TRUE(std::equal(header.begin() + 4, header.end(), e.header.bytes().begin() + 4));
        EXPECT_EQ(m->OpenData(e)->Size(), 3000u);
        EXPECT_EQ(streamed(*m, e), data);
        EXPECT_TRUE(m->Check({}).sound());
    }
}

TEST(ZipMedium, EntryWithoutFieldIsADataFileDatedByItsZipTime) {
    // 2020-01-02 03:04:06 UTC in an extended timestamp; DOS time otherwise
    // (local time both ways, so the same second comes back).
    Bytes stamp{0x01, 0, 0, 0, 0};
    // The first byte, 0x01, says that a modification time is present; the time follows in the next
    // four bytes, low byte first, in seconds from 1970.
    putLe32(stamp.data() + 1, 1577934246);
    // DOS time counts in steps of two seconds, so an odd second would not come back as it was.
    const time_t dosTime = 1600000000;  // even seconds
    const Bytes zip =
        libzipArchive({{.name = "notes.txt", .data = bytesOf("hello"), .deflate = true, .timestamp = stamp},
                       {.name = "plain.txt", .data = bytesOf("hi"), .mtime = dosTime}});
    auto m = open(zip);
    const auto root = listing(*m, m->Root());
    const QdosHeader& notes = root.at("notes.txt").header;
    EXPECT_EQ(notes.type(), 0);
    EXPECT_EQ(notes.length(), 5u + 64);
    EXPECT_EQ(notes.dataSpace(), 0u);
    // QDOS counts seconds from 1961, Unix time from 1970. Between them lie 9 years with two leap
    // days, 3287 days of 86400 seconds, or 283996800. The file's date is thus 1861931046.
    EXPECT_EQ(notes.updateDate(), 1577934246u + 283996800u);
    EXPECT_EQ(root.at("plain.txt").header.updateDate(), static_cast<std::uint32_t>(dosTime + 283996800));
    EXPECT_EQ(streamed(*m, root.at("notes.txt")), bytesOf("hello"));
}

TEST(ZipMedium, FoldersComeFromDirectoryEntriesAndFromPaths) {
    // The entry "docs/" comes after a file inside docs, so the folder is first made from a path
    // and then met as an entry of its own; it must stay one folder.
    const Bytes zip = libzipArchive({{.name = "docs/guide/part1.txt", .data = bytesOf("one")},
                                     {.name = "top.txt", .data = bytesOf("t")},
                                     {.name = "docs/", .data = Bytes{}},
                                     {.name = "empty/", .data = Bytes{}},
                                     {.name = "docs/guide/part2.txt", .data = bytesOf("two")},
                                     {.name = "docs/readme", .data = bytesOf("r")}});
    auto m = open(zip);
    std::vector<std::string> order;
    const auto root = listing(*m, m->Root(), &order);
    EXPECT_EQ(order, (std::vector<std::string>{"docs", "top.txt", "empty"}));  // where first met
    EXPECT_EQ(m->Root().header.type(), 255);
    // A folder's length counts 64 bytes for each entry plus 64 for its own header: three entries
    // give 256. For docs, with two entries, it is 192.
    EXPECT_EQ(m->Root().header.length(), 4u * 64);
    const MediumEntry docs = root.at("docs");
    EXPECT_EQ(docs.header.type(), 255);
    EXPECT_EQ(listing(*m, root.at("empty")).size(), 0u);
    std::vector<std::string> inDocs;
    const auto docsList = listing(*m, docs, &inDocs);
    EXPECT_EQ(inDocs, (std::vector<std::string>{"guide", "readme"}));
    EXPECT_EQ(docs.header.length(), 3u * 64);
    const auto guide = listing(*m, docsList.at("guide"));
    ASSERT_EQ(guide.size(), 2u);
    EXPECT_EQ(streamed(*m, guide.at("part2.txt")), bytesOf("two"));
    // A folder's data is the headers of its entries, as a QDOS directory's.
    const Bytes records = streamed(*m, docs);
    // The streamed data leaves out the folder's own header, so two entries give 128 bytes, not the
    // 192 of the header's length.
    ASSERT_EQ(records.size(), 2u * 64);
    // The records follow the order of the listing: guide takes bytes 0 to 63 and readme starts at
    // byte 64.
    EXPECT_TRUE(std::equal(records.begin() + 64, records.end(), docsList.at("readme").header.bytes().begin()));
    EXPECT_TRUE(m->Check({}).sound());
}

// A path of 30,000 components (a 60 KB name) costs one look-up per
// component, and the memory of its folders, not of every prefix of it.
TEST(ZipMedium, DeepPathsMakeOneFolderPerComponent) {
    std::string deep;
    // Two bytes for each component make 60000, and the final "f" one more, which still fits the
    // 16-bit name length of a ZIP header.
    for (int i = 0; i < 30000; ++i) deep += "d/";
    auto m = open(test::buildZip({{.name = deep + "f", .data = bytesOf("x")}, {.name = deep, .data = Bytes{}}}));
    MediumEntry at = m->Root();
    // Walks down in a loop rather than by recursion, so the depth costs no stack here. A single
    // entry at each level shows that the second path, which names the deepest folder, joined the
    // folders of the first.
    for (int i = 0; i < 30000; ++i) {
        const auto entries = listing(*m, at);
        ASSERT_EQ(entries.size(), 1u) << i;
        at = entries.begin()->second;
    }
    EXPECT_EQ(streamed(*m, listing(*m, at).at("f")), bytesOf("x"));
}

TEST(ZipMedium, ReadsRangesAndPiecesOfLargeEntries) {
    // Two full chunks and a rest: with no piece allowed over kStreamChunk, streaming takes at
    // least three pieces, and the data must join without a gap at their borders.
    const Bytes data = patternData(kStreamChunk * 2 + 1234, 7);
    // Deflated data can only be unpacked from its start onwards, while stored data can be reached
    // at any offset; the same reads must give the same bytes from both.
    for (const bool deflate : {true, false}) {
        SCOPED_TRACE(deflate ? "deflated" : "stored");
        const Bytes zip = libzipArchive({{.name = "big", .data = data, .deflate = deflate}});
        auto m = open(zip);
        const MediumEntry e = listing(*m, m->Root()).at("big");
        EXPECT_EQ(streamed(*m, e), data);
        // One reader serves all the ranges below, so the step from offset 100 back to 10 tests
        // going backwards after data has already been read.
        auto reader = m->OpenData(e);
        // Forward, back, far forward, across the end.
        for (const std::uint64_t offset : {std::uint64_t{100}, std::uint64_t{10}, std::uint64_t{kStreamChunk + 5},
                                           std::uint64_t{data.size() - 10}}) {
            Bytes got(64);
            const std::size_t n = reader->Read(offset, got.data(), got.size());
            // A read that crosses the end is cut, not refused: 10 bytes before the end, a request
            // for 64 returns 10.
            EXPECT_EQ(n, std::min<std::size_t>(64, data.size() - offset));
            EXPECT_TRUE(
                std::equal(got.begin(), got.begin() + static_cast<long>(n), data.begin() + static_cast<long>(offset)));
        }
        Bytes none(4);
        // An offset equal to the size is allowed and gives zero bytes, so a caller can read on
        // until it gets 0.
        EXPECT_EQ(reader->Read(data.size(), none.data(), none.size()), 0u);
    }
}

TEST(ZipMedium, EntriesThatCannotBeReadAreListedAndRefuse) {
    Bytes zip =
        libzipArchive({{.name = "secret.txt", .data = bytesOf("hidden words"), .deflate = true, .encrypt = true},
                       {.name = "lzma.bin", .data = bytesOf("payload")},
                       {.name = "fine.txt", .data = bytesOf("fine")}});
    // Method 14 (LZMA) in both headers of lzma.bin.
    putLe16(zip.data() + centralRecord(zip, "lzma.bin") + 10, 14);
    // The method is at byte 10 of the central record but at byte 8 of the local header. Only the
    // number changes: the data stays as stored, so the refusal must come from the method and not
    // from a failed unpacking.
    putLe16(zip.data() + localHeader(zip, "lzma.bin") + 8, 14);
    auto m = open(zip);
    const auto root = listing(*m, m->Root());
    ASSERT_EQ(root.size(), 3u);
    // OpenData itself must succeed, as it is called outside thrownText: the refusal comes on use.
    // Read, Check and Stream must all give the same message, so it does not matter which of them a
    // caller tries first.
    const auto refusal = [&](const char* name) {
        auto reader = m->OpenData(root.at(name));
        std::uint8_t byte = 0;
        const std::string read = thrownText([&] { reader->Read(0, &byte, 1); });
        EXPECT_EQ(thrownText([&] { reader->Check(); }), read);
        EXPECT_EQ(thrownText([&] { reader->Stream([](const std::uint8_t*, std::size_t) {}); }), read);
        return read;
    };
    EXPECT_EQ(refusal("secret.txt"), "the ZIP entry is encrypted: its data cannot be read");
    EXPECT_EQ(refusal("lzma.bin"),
              "the ZIP entry is compressed by method 14: only stored and deflated data can be read");
    // Here only the French text is tested. If nothing were thrown the block would pass in silence,
    // but the calls to refusal above have already required the error from this same Check.
    try {
        m->OpenData(root.at("lzma.bin"))->Check();
    } catch (const BilingualError& e) {
        EXPECT_EQ(e.in(kFrench),
                  "l'entrée ZIP est compressée par la méthode 14 : seules les données stockées ou compressées par "
                  "deflate se lisent");
    }
    EXPECT_EQ(streamed(*m, root.at("fine.txt")), bytesOf("fine"));
    const auto lines = findingLines(*m);
    EXPECT_TRUE(hasLine(lines, "error: secret.txt: the entry is encrypted and cannot be read"));
    EXPECT_TRUE(hasLine(
        lines, "error: lzma.bin: the entry is compressed by method 14: only stored and deflated data can be read"));
    // The exact count shows that fine.txt brings no finding.
    EXPECT_EQ(lines.size(), 2u);
}

TEST(ZipMedium, CheckReportsWhatTheArchiveGetsWrong) {
    // In the archive below the entries are made to bring one finding each, apart from "twice",
    // which is there only to make a namesake for TWICE. An entry added here needs its line and the
    // count at the end changed with it.
    const Bytes header = qdosHeader(4, 0, 0, "data_bin");
    // Differs from the central field in type and data space but has the right data length, so the
    // only finding is that the two fields differ.
    Bytes otherLocal = qdosHeader(4, 1, 100, "data_bin");
    Bytes zip = libzipArchive({
        {.name = "back\\slash", .data = bytesOf("b")},
        {.name = "/abs/file", .data = bytesOf("a")},
        {.name = "../up", .data = bytesOf("u")},
        {.name = "data_bin", .data = bytesOf("abcd"), .central = qdos02(header), .local = qdos02(otherLocal)},
        {.name = "short_bin", .data = bytesOf("abcdef"), .central = qdos02(qdosHeader(4, 0, 0, "short_bin"))},
        {.name = "odd", .data = bytesOf("o"), .central = bytesOf("QDOS01xx")},
        {.name = "pc_name", .data = bytesOf("p"), .central = qdos02(qdosHeader(1, 0, 0, "ql_name"))},
        {.name = std::string(40, 'n'), .data = bytesOf("n")},
        {.name = "crc.txt", .data = bytesOf("checked data")},
        {.name = "twice", .data = bytesOf("1")},
        {.name = "TWICE", .data = bytesOf("2")},
    });
    // One byte of crc.txt's stored data changed.
    const std::size_t local = localHeader(zip, "crc.txt");
    // The data starts after the 30 fixed bytes of the local header, the name (length at byte 26)
    // and the extra fields (length at byte 28). The entry is stored, so this turns the first
    // letter 'c' (0x63) into 'C' (0x43) and leaves the size right: only the CRC can reveal it.
    zip[local + 30 + le16(zip.data() + local + 26) + le16(zip.data() + local + 28)] ^= 0x20;
    auto m = open(zip);
    const auto root = listing(*m, m->Root());
    // The central directory's field gives the header.
    EXPECT_EQ(root.at("data_bin").header.type(), 0);
    // The leading '/' makes no folder with an empty name: "abs" stands directly in the root.
    EXPECT_EQ(root.at("abs").header.type(), 255);
    // ".." is kept as an ordinary folder name, so it does not lead out of the root.
    EXPECT_EQ(root.at("..").header.type(), 255);
    EXPECT_EQ(root.at("odd").header.type(), 0);
    // The 40 letters are cut to 36, the most a QDOS header holds, and the entry is found under the
    // cut name.
    EXPECT_EQ(root.at(std::string(36, 'n')).header.nameLength(), 36);
    EXPECT_EQ(thrownText([&] { streamed(*m, root.at("crc.txt")); }), "the ZIP entry's data does not match its CRC");

    const auto lines = findingLines(*m);
    for (const char* line : {
             "warning: back\\\\slash: the entry name holds '\\', which a ZIP archive does not take for a folder "
             "separator",
             "warning: abs/file: the entry name starts with '/': it is taken from the archive's root",
             "warning: ../up: the entry name holds a \"..\" component, kept as a name",
             "warning: data_bin: the SMS/QDOS fields of the local header and of the central directory differ: the "
             "central directory's is used",
             "warning: short_bin: the QDOS header gives a data length of 4 where the entry holds 6 bytes",
             "warning: odd: the SMS/QDOS field of 8 bytes is of no known form: the entry is a data file",
             "note: ql_name: the archive names the entry pc_name",
             "warning: nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn: the name length 40 is over 36",
             "error: crc.txt: the data does not match its CRC",
             "warning: TWICE: another entry of this directory has the same name",
         }) {
        EXPECT_TRUE(hasLine(lines, line)) << line;
    }
    // With the ten lines each found above, this count rules out further ones. Of the pair "twice"
    // and "TWICE", only the later is reported.
    EXPECT_EQ(lines.size(), 10u);
}

TEST(ZipMedium, DamagedArchivesSayWhatIsWrong) {
    const Bytes zip =
        libzipArchive({{.name = "a.txt", .data = bytesOf("aaaa")}, {.name = "b.txt", .data = bytesOf("bbbb")}});
    ASSERT_TRUE(IsZipArchive(*std::make_unique<MemorySource>(zip)));
    struct Case {
        const char* what;
        Bytes bytes;
        const char* error;
    };
    // Without a comment the end record is the last 22 bytes, so cutting 30 removes it whole, along
    // with the last 8 bytes of the central directory.
    Bytes cut(zip.begin(), zip.end() - 30);
    Bytes badRecord = zip;
    // Replaces the 'P' of the record's signature. b.txt is the second entry, hence "record 2" in
    // the message: records are counted from 1.
    badRecord[centralRecord(zip, "b.txt")] = 'X';
    Bytes pastEnd = zip;
    // The end record closes with the directory's offset (4 bytes) and the comment's length (2
    // bytes), so the offset starts 6 bytes before the end. Set to the file's size, it puts the
    // directory wholly outside the file.
    putLe32(pastEnd.data() + pastEnd.size() - 6, static_cast<std::uint32_t>(zip.size()));  // the directory's offset
    for (const Case& c : {
             Case{"cut short", cut,
                  "ZIP archive: the end of central directory record is missing (is the archive cut short?)"},
             Case{"second record damaged", badRecord, "ZIP archive: central directory record 2 is damaged"},
             Case{"directory past the end", pastEnd,
                  "ZIP archive: the central directory runs past the end of the file"},
         }) {
        SCOPED_TRACE(c.what);
        // Recognition must not depend on an undamaged directory: an archive refused here could not
        // reach the ZIP reader through OpenMedium, and its user would not get the precise message.
        EXPECT_TRUE(IsZipArchive(*std::make_unique<MemorySource>(c.bytes)));
        EXPECT_EQ(thrownText([&] { OpenMedium(std::make_unique<MemorySource>(c.bytes)); }), c.error);
        // The check of such an archive is its one finding.
        MemorySource source(c.bytes);
        // Where OpenMedium throws, CheckMedium returns the same error as a finding and still names
        // the kind of medium.
        const MediumCheck check = CheckMedium(source);
        EXPECT_EQ(check.kind, MediumKind::Zip);
        ASSERT_EQ(check.report.findings.size(), 1u);
        // The finding carries the thrown text with its "ZIP archive: " taken off and "error:
        // archive: " put in front, so the two messages must be changed together.
        EXPECT_EQ(FindingLine(check.report.findings[0], Charset::Windows1252),
                  "error: archive: " + std::string(c.error).substr(std::string("ZIP archive: ").size()));
        // Nothing past the directory could be examined, so the report must not pass for a complete
        // one.
        EXPECT_FALSE(check.report.complete);
    }
    try {
        open(badRecord);
    } catch (const BilingualError& e) {
        EXPECT_EQ(e.in(kFrench), "archive ZIP : l'enregistrement 2 du répertoire central est endommagé");
    }
    // Neither a container nor random bytes are archives.
    ImageBuilder b;
    b.addFile(b.root(), "f", "x");
    EXPECT_FALSE(IsZipArchive(*std::make_unique<MemorySource>(b.build())));
    EXPECT_FALSE(IsZipArchive(*std::make_unique<MemorySource>(patternData(5000))));
    // An archive without entries is one.
    const Bytes empty = {0x50, 0x4B, 0x05, 0x06, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // These 22 bytes are an end record alone: the file begins with 50 4B 05 06, so recognition
    // cannot insist on a local header at the start.
    ASSERT_TRUE(IsZipArchive(*std::make_unique<MemorySource>(empty)));
    EXPECT_EQ(listing(*open(empty), open(empty)->Root()).size(), 0u);
}

TEST(ZipMedium, FactsGiveEntriesAndComment) {
    auto m = open(
        libzipArchive({{.name = "d/", .data = Bytes{}}, {.name = "d/f", .data = bytesOf("f")}}, "QL software, 1986"));
    const std::vector<MediumFact> facts = m->Facts();
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts[0].label.english, "entries");
    // Directory entries count too: "d/" and "d/f" make 2.
    EXPECT_EQ(facts[0].value, "2");
    EXPECT_EQ(facts[1].label.in(kFrench), "commentaire de l'archive");
    EXPECT_EQ(facts[1].value, "QL software, 1986");
    // No comment, no line for it.
    EXPECT_EQ(open(libzipArchive({{.name = "f", .data = bytesOf("f")}}))->Facts().size(), 1u);
}

// A container written by ondrel-cli zip opens back with the same files:
// the same headers, byte for byte, and the same data.
TEST(ZipMedium, RoundTripThroughTheZipCommand) {
    ImageBuilder b;
    FileSpec game = executable("game_exe", patternData(70000, 3), 20480);
    game.updateDate = 0x6B000000;
    game.backupDate = 0x6B000100;
    game.version = 2;
    b.addFile(b.root(), game);
    b.addFile(b.root(), "readme_txt", "Read me first\n");
    // A file without data must come back as an entry with its header, not be left out.
    b.addFile(b.root(), "empty", "");
    // The PC names differ ("caf\u00e9_x", "note_1"): the QL names come back.
    b.addFile(b.root(), "caf\xE9/x", "accent and slash");
    b.addFile(b.root(), "note\x01", "control");
    const auto progs = b.addDir(b.root(), "progs");
    b.addFile(progs, "progs_boot", "10 PRINT \"boot\"\n");
    const auto deep = b.addDir(progs, "progs_deep");
    b.addFile(deep, executable("progs_deep_tool", patternData(1500, 9), 512));
    TempImage image(b.build());

    // Runs the command at both ends of the compression scale; the files must come back the same
    // from either.
    for (const char* level : {"-0", "-9"}) {
        SCOPED_TRACE(level);
        const std::string out = image.file(std::string("tree") + level + ".zip");
        const CliResult r = runCli({"zip", level, image.path(), out});
        ASSERT_EQ(r.status, 0) << r.err;
        auto m = open(readFile(out));
        auto c = OpenMedium(FileSource::open(image.path()));
        std::size_t files = 0;
        // Each directory of the container against the archive's folder.
        std::function<void(const MediumEntry&, const MediumEntry&)> compare = [&](const MediumEntry& dir,
                                                                                  const MediumEntry& folder) {
            const auto entries = listing(*m, folder);
            std::size_t n = 0;
            for (const auto& [name, e] : listing(*c, dir)) {
                // A container's directory can hold empty slots, which have no counterpart in the
                // archive. They are passed over before n is counted, or the comparison of sizes
                // below would fail.
                if (IsEmptyEntry(e.header)) continue;
                ++n;
                const auto found = entries.find(name);
                // A failed ASSERT leaves only this call of compare, not the test; the caller goes
                // on with its next entry.
                ASSERT_NE(found, entries.end()) << name;
                const QdosHeader& got = found->second.header;
                EXPECT_EQ(got.type(), e.header.type()) << name;
                // For directories only the type is compared here; what they hold is compared by
                // the recursive call. The byte for byte comparison below is for files.
                if (IsDirectoryEntry(e.header)) {
                    compare(e, found->second);
                    continue;
                }
                ++files;
                EXPECT_EQ(got.bytes(), e.header.bytes()) << name;
                EXPECT_EQ(streamed(*m, found->second), streamed(*c, e)) << name;
            }
            // The loop shows that nothing is missing from the archive; equal counts show that it
            // has nothing extra.
            EXPECT_EQ(entries.size(), n);
        };
        compare(c->Root(), m->Root());
        // Five files in the root, one in progs and one in progs_deep. The count guards against a
        // listing that comes back empty on both sides, which would otherwise pass.
        EXPECT_EQ(files, 7u);
        EXPECT_TRUE(m->Check({}).sound());
    }
}

// The ZIP64 end records, and an entry past 2 GB read through libzip's 64-bit
// sizes: its data a hole in a sparse file, read near its end.
TEST(ZipMedium, Zip64RecordsAndAnEntryPast2GB) {
    QdosHeader header;
    header.bytes()[5] = 1;
    putBe32(header.bytes().data() + 6, 4096);
    const Bytes small = test::buildZip({{.name = "a/b", .data = bytesOf("abc"), .extra = qdosField(header)}},
                                       {.zip64 = true, .comment = "64"});
    auto m = open(small);
    const MediumEntry b = listing(*m, listing(*m, m->Root()).at("a")).at("b");
    EXPECT_EQ(b.header.dataSpace(), 4096u);
    EXPECT_EQ(streamed(*m, b), bytesOf("abc"));
    // Facts come in order, the entries first and the comment second. The comment must be found
    // although ZIP64 end records stand before the ordinary end record.
    EXPECT_EQ(m->Facts()[1].value, "64");

    const std::string dir = makeTempDir("zip64");
    const std::string path = dir + "/big.zip";
    // 2147483748, just above the largest signed 32-bit number, so a size or offset held in one
    // would overflow.
    const std::uint64_t zeros = (std::uint64_t{1} << 31) + 100;
    // The entry "after" matters by its place: its local header lies past 2 GB, so reading it tests
    // large offsets as well as large sizes.
    writeZip(path, {{.name = "first", .data = bytesOf("1")},
                    {.name = "huge", .data = bytesOf("head"), .zeros = zeros},
                    {.name = "after", .data = bytesOf("tail")}});
    auto big = OpenZipMedium(FileSource::open(path));
    const auto root = listing(*big, big->Root());
    const MediumEntry huge = root.at("huge");
    auto reader = big->OpenData(huge);
    EXPECT_EQ(reader->Size(), zeros + 4);
    // 2147483748 + 4 + 64 = 2147483816 still fits the header's length when taken as unsigned.
    EXPECT_EQ(huge.header.length(), zeros + 4 + 64);
    // Filled with 0xFF so that the zeros expected below can only have come from the read.
    Bytes got(8, 0xFF);
    // The data is the 4 bytes of "head" followed by the zeros, so these 8 bytes are its very last
    // and the read ends exactly at the size.
    EXPECT_EQ(reader->Read(zeros - 4, got.data(), got.size()), 8u);
    EXPECT_EQ(got, Bytes(8, 0));
    // Goes back over more than 2 GB with the same reader, to the only bytes of the entry that are
    // not zero.
    EXPECT_EQ(reader->Read(0, got.data(), 4), 4u);
    EXPECT_EQ(Bytes(got.begin(), got.begin() + 4), bytesOf("head"));
    EXPECT_EQ(streamed(*big, root.at("after")), bytesOf("tail"));
    std::filesystem::remove_all(dir);
}
