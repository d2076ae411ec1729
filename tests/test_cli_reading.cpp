// Containers as other tools write them: files of length 64 without a
// cluster read as empty in every command, directories whose length the
// container cannot hold (2^31 and more included) fail wherever they are
// listed, and the container another tool made reads file by file.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "container/bytes.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"
#include "tests/support/samples.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;

// The tail every error here shares. The expectations below put the command's own prefix before it:
// nothing more, "docs: ", or ".: " for the root in find.
constexpr const char* kUnexpectedEnd = "unexpected end of QLWA file";

}  // namespace

// The three files differ in cluster and type but not in content, so one table of expectations
// serves them all. A difference between "none" and "one" would mean that a missing cluster shows
// through to the user.
TEST(CliReading, EmptyFilesReadAsEmptyWithOrWithoutACluster) {
    ImageBuilder b;
    b.addFile(b.root(), FileSpec{.name = "none", .data = {}, .allocate = false});
    b.addFile(b.root(), FileSpec{.name = "one", .data = {}, .allocate = true});
    // An executable needs the Q-emuLator header: its file is the header alone.
    b.addFile(b.root(), FileSpec{.name = "exe", .data = {}, .type = 1, .dataSpace = 512, .allocate = false});
    TempImage image(b.build());

    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    };
    for (const char* name : {"none", "one", "exe"}) {
        SCOPED_TRACE(name);
        // Only the plain view writes to stderr, its caption, so stdout stays empty there too. With
        // --json an empty file still gives a complete object, with no lines in it.
        const Case cases[] = {
            {{"cat", image.path(), name}, "", ""},
            {{"view", image.path(), name}, "", std::string(name) + "   [bare text format]\n"},
            {{"view", "--as", "text", image.path(), name}, "", ""},
            {{"view", "--as", "hex", image.path(), name}, "", ""},
            {{"view", "--as", "hex", "--json", image.path(), name},
             "{\n  \"lines\": [],\n  \"truncated\": false\n}\n",
             ""},
        };
        for (const Case& c : cases) {
            const CliResult r = runCli(c.args);
            EXPECT_EQ(r.status, 0) << c.args[0] << " " << r.err;
            EXPECT_EQ(r.out, c.out) << c.args[0];
            EXPECT_EQ(r.err, c.err) << c.args[0];
        }
        // Not a Quill document, rather than a read error.
        const CliResult quill = runCli({"quill", "--to", "txt", image.path(), name});
        EXPECT_EQ(quill.status, 1);
        EXPECT_EQ(quill.err, std::string("ondrel-cli: not a Quill document: ") + name + "\n");

        for (const char* style : {"simple", "qemul", "qlay+qemul"}) {
            const std::string target = image.file(std::string(name) + "_" + style);
            const CliResult r = runCli({"extract", "--style", style, image.path(), name, target});
            // ASSERT, because the reads below need the files this run writes.
            ASSERT_EQ(r.status, 0) << style << ": " << r.err;
            // Only "exe" gets a header, and only in the two styles that write one. For "exe",
            // simple gives the bare file, qemul the .QEM file, and qlay+qemul both. For "none" and
            // "one", qemul gives the bare file, as there is no header to write.
            const bool header = std::string(name) == "exe" && std::string(style) != "simple";
            const bool bare = std::string(style) != "qemul" || !header;
            if (bare) {
                EXPECT_EQ(readFile(target), Bytes{}) << style;
            }
            if (header) {
                const Bytes qemul = readFile(target + ".QEM");
                // 30 bytes are the header alone, since no data follows it.
                EXPECT_EQ(qemul.size(), 30u) << style;
            }
        }
    }
    // The whole tree, as before: every file written empty.
    const CliResult tree = runCli({"extract", "-R", image.path(), image.file("tree")});
    EXPECT_EQ(tree.status, 0) << tree.err;
    // file_size throws for a missing file, so this also proves that each one was written. For
    // "exe" the size 0 shows that no header was put into the file.
    for (const char* name : {"none", "one", "exe"}) EXPECT_EQ(fs::file_size(image.file("tree/") + name), 0u);
}

TEST(CliReading, DirectoryLengthsTheContainerCannotHoldFailWhereverListed) {
    // 2^31 - 64, 2^31 and 2^32 - 64: either side of the signed limit, and the last is -64 as a
    // signed value. All are multiples of 64, so no length ends inside a 64-byte entry.
    for (const std::uint32_t length : {0x7FFFFFC0u, 0x80000000u, 0xFFFFFFC0u}) {
        for (const bool root : {true, false}) {
            SCOPED_TRACE(testing::Message() << std::hex << length << (root ? " root" : " docs"));
            ImageBuilder b;
            b.addFile(b.root(), "a", "alpha");
            const auto docs = b.addDir(b.root(), "docs");
            b.addFile(docs, "docs_b", "beta");
            Bytes image = b.build();
            // The length is changed only after the build, so the entries and their data stay
            // intact and can still be listed up to the failing point.
            if (root) {
                setLong(image, 54, length);
            } else {
                setLong(image, b.entryOffset(docs), length);
            }
            TempImage file(image);
            // The entries before the failing point are listed, then the error
            // names the directory (the root's error is the command's own).
            const std::string error = root ? std::string("ondrel-cli: ") + kUnexpectedEnd + "\n"
                                           : std::string("ondrel-cli: docs: ") + kUnexpectedEnd + "\n";

            const CliResult ls = runCli({"ls", "-R", file.path()});
            EXPECT_EQ(ls.status, 1);
            EXPECT_EQ(ls.out, "a\ndocs\ndocs/docs_b\n");
            EXPECT_EQ(ls.err, error);

            // Here the damaged directory is the one asked for, so the error doesn't name it, even
            // for docs.
            const CliResult plain = runCli({"ls", file.path(), root ? "" : "docs"});
            EXPECT_EQ(plain.status, 1);
            EXPECT_EQ(plain.err, std::string("ondrel-cli: ") + kUnexpectedEnd + "\n");

            const CliResult find = runCli({"find", file.path(), "*b"});
            // The status is 2 although a match was printed: the read error outweighs the find.
            EXPECT_EQ(find.status, 2);
            EXPECT_EQ(find.out, "docs/docs_b\n");
            EXPECT_EQ(find.err, root ? std::string("ondrel-cli: .: ") + kUnexpectedEnd + "\n" : error);

            const CliResult extract = runCli({"extract", "-R", file.path(), file.file("out")});
            EXPECT_EQ(extract.status, 1);
            EXPECT_NE(extract.err.find(kUnexpectedEnd), std::string::npos) << extract.err;
            // The failure doesn't cost the files that could be read: docs_b is written whole,
            // whichever directory is damaged.
            EXPECT_EQ(readFile(file.file("out/docs/docs_b")), bytesOf("beta"));

            // info prints the data length as before, a signed 32-bit value.
            if (!root) {
                const CliResult info = runCli({"info", file.path(), "docs"});
                EXPECT_EQ(info.status, 0) << info.err;
                // The 64 is taken off unsigned, then the result is read as signed: 0x7FFFFFC0
                // gives 2147483520, 0x80000000 gives 2147483584, and 0xFFFFFFC0 gives -128.
                EXPECT_NE(info.out.find("Length: " + std::to_string(static_cast<std::int32_t>(length - 64)) + "\n"),
                          std::string::npos)
                    << info.out;
            }
        }
    }
}

TEST(CliReading, EveryFileOfThePeerGeneratedSampleReads) {
    ONDREL_NEED_SAMPLES(samples);
    const std::string path = samples + "/peer-generated/qxltool_1mb_512b_clusters.win";
    const CliResult ls = runCli({"ls", "-R", "--json", path});
    ASSERT_EQ(ls.status, 0) << ls.err;
    const std::string out = makeTempDir("peer");
    int files = 0;
    for (const auto& e : nlohmann::json::parse(ls.out)) {
        if (e["kind"] != "file") continue;
        // JSON paths carry no escapes, so passing one back as a typed path works only while no
        // name in the sample needs them.
        const std::string inside = e["path"];
        SCOPED_TRACE(inside);
        ++files;
        const std::uint64_t length = e["dataLength"];
        const CliResult cat = runCli({"cat", path, inside});
        ASSERT_EQ(cat.status, 0) << cat.err;
        EXPECT_EQ(cat.out.size(), length);
        for (const char* as : {"auto", "text", "hex"}) {
            const CliResult view = runCli({"view", "--as", as, path, inside});
            EXPECT_EQ(view.status, 0) << as << ": " << view.err;
        }
        // Numbered targets keep the container's names out of the PC's file system and can't
        // collide.
        const std::string target = out + "/" + std::to_string(files);
        const CliResult extract = runCli({"extract", path, inside, target});
        ASSERT_EQ(extract.status, 0) << extract.err;
        // Two commands must agree on every byte, which also shows that extract adds no header by
        // default.
        EXPECT_EQ(readFile(target), bytesOf(cat.out));
    }
    // Without this, a listing with no files would pass with nothing checked.
    EXPECT_GT(files, 0);
    fs::remove_all(out);
}
