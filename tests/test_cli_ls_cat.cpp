// ondrel-cli ls and cat against the bytes the image builder wrote, and
// against the container made by another QXL.WIN tool.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>

#include "cli/cli.h"
#include "container/bytes.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"
#include "tests/support/samples.h"

using namespace ondrel;
using namespace ondrel::test;

// Checks ls and cat by running the command line on images whose contents the test knows, then
// comparing listing, JSON fields and file bytes. The parameter is the number of sectors per
// cluster, so the same tree is read back under several cluster sizes. The plain tests after it
// cover exit statuses, directories damaged or looping through a patched cluster number, and a
// sample container compared with the files it was made from.
class CliTree : public ::testing::TestWithParam<std::uint16_t> {};

TEST_P(CliTree, ListingAndReadingAgreeWithTheBuilder) {
    Geometry g;
    g.sectorsPerCluster = GetParam();
    g.scatter = true;
    ImageBuilder b(g);
    const auto root = b.root();
    FileSpec big;
    big.name = "big_bin";
    // The pattern repeats every 253 bytes, which shares no factor with the cluster size, so no two
    // full clusters of this file are alike and one read out of order changes the output.
    for (int i = 0; i < 5000; ++i) big.data.push_back(static_cast<std::uint8_t>(i % 253));
    big.type = 1;
    // The top bit is set on purpose: read as a signed 32-bit number, this would come out negative
    // in the JSON.
    big.dataSpace = 0x80000001u;
    big.extraInfo = 0x801;
    big.updateDate = 0x7C17DF49;
    big.version = 3;
    big.backupDate = 9;
    const auto bigNode = b.addFile(root, big);
    // Leaves slot 1 of the root empty between big_bin and docs. The listing must pass over it yet
    // still count it, which is why docs is expected at slot 2 below.
    b.addFreeSlot(root);
    const auto docs = b.addDir(root, "docs");
    b.addFile(docs, "docs_letter_txt", "Dear QL,\nHello.\n");
    const auto sub = b.addDir(docs, "docs_sub");
    b.addFile(sub, "docs_sub_caf\xE9", "caf\xE9");
    b.addFile(root, "last", "");
    TempImage image(b.build());

    const CliResult ls = runCli({"ls", "-R", "--json", image.path()});
    ASSERT_EQ(ls.status, 0) << ls.err;
    const auto list = nlohmann::json::parse(ls.out);
    std::vector<std::string> paths;
    for (const auto& e : list) paths.push_back(e["path"]);
    // The walk goes depth first: a directory comes just before its contents, and last follows the
    // whole of docs. The stored byte E9 appears as C3 A9, since JSON text is UTF-8.
    const std::vector<std::string> expected = {
        "big_bin", "docs", "docs/docs_letter_txt", "docs/docs_sub", "docs/docs_sub/docs_sub_caf\xC3\xA9", "last"};
    EXPECT_EQ(paths, expected);

    const auto& first = list[0];
    // The cluster number depends on the layout, so it is taken from the builder and not written as
    // a constant. The lengths are fixed: 5064 is the 5000 data bytes plus the 64-byte header.
    const QdosHeader e = b.entry(bigNode);
    EXPECT_EQ(first["name"], "big_bin");
    EXPECT_EQ(first["slot"], 0);
    EXPECT_EQ(first["kind"], "file");
    EXPECT_EQ(first["type"], 1);
    EXPECT_EQ(first["length"], 5064);
    EXPECT_EQ(first["dataLength"], 5000);
    EXPECT_EQ(first["access"], 0);
    EXPECT_EQ(first["dataSpace"], 0x80000001u);
    EXPECT_EQ(first["extraInfo"], 0x801);
    EXPECT_EQ(first["updateDate"], 0x7C17DF49);
    EXPECT_EQ(first["version"], 3);
    EXPECT_EQ(first["firstCluster"], e.firstCluster());
    EXPECT_EQ(first["backupDate"], 9);
    EXPECT_EQ(list[1]["kind"], "directory");
    EXPECT_EQ(list[1]["slot"], 2);
    EXPECT_EQ(list[5]["dataLength"], 0);
    EXPECT_EQ(list[3]["firstCluster"], b.entry(sub).firstCluster());

    const CliResult cat = runCli({"cat", image.path(), "big_bin"});
    ASSERT_EQ(cat.status, 0) << cat.err;
    EXPECT_EQ(cat.out, std::string(big.data.begin(), big.data.end()));
    EXPECT_EQ(runCli({"cat", image.path(), "docs/docs_letter_txt"}).out, "Dear QL,\nHello.\n");
    EXPECT_EQ(runCli({"cat", image.path(), "docs/docs_sub/docs_sub_caf\xE9"}).out, "caf\xE9");

    // Without -R only the directory's own entries; a PATH starts lower.
    EXPECT_EQ(runCli({"ls", image.path()}).out, "big_bin\ndocs\nlast\n");
    EXPECT_EQ(runCli({"ls", image.path(), "docs"}).out, "docs/docs_letter_txt\ndocs/docs_sub\n");
}

// With 512-byte sectors these are clusters of 512, 1024 and 2048 bytes, so the 5064 bytes of
// big_bin span 10, 5 and 3 clusters.
INSTANTIATE_TEST_SUITE_P(SectorsPerCluster, CliTree, ::testing::Values(1, 2, 4));

TEST(Cli, ErrorsAndUsage) {
    ImageBuilder b;
    b.addFile(b.root(), "a", "x");
    TempImage image(b.build());
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string errStart;
    };
    // Status 1 means that a well-formed command failed on its image or path, such as ls on a plain
    // file; status 2 means that the command line itself is wrong, a missing argument or no command
    // at all.
    const Case cases[] = {
        {{"ls", "/nonexistent/image.win"}, 1, "ondrel-cli: "},
        {{"cat", image.path(), "missing"}, 1, "ondrel-cli: "},
        {{"ls", image.path(), "a"}, 1, "ondrel-cli: "},
        {{"cat", image.path()}, 2, "ondrel-cli: "},
        {{"frobnicate"}, 2, "ondrel-cli: "},
        {{}, 2, "ondrel-cli: "},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_EQ(r.err.rfind(c.errStart, 0), 0u) << r.err;
    }
    Bytes notContainer(1000, 'x');
    TempImage bad(notContainer);
    const CliResult r = runCli({"ls", bad.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ondrel-cli: Not a QXL.WIN-formatted file !\n");
    for (const char* cmd : {"ls", "cat"}) {
        const CliResult help = runCli({cmd, "--help"});
        EXPECT_EQ(help.status, 0);
        EXPECT_NE(help.out.find("IMAGE"), std::string::npos);
    }
}

TEST(Cli, DamagedSubdirectoryIsReportedAndTheRestListed) {
    ImageBuilder b;
    const auto root = b.root();
    const auto docs = b.addDir(root, "docs");
    b.addFile(docs, "docs_a", "a");
    b.addFile(root, "after", "b");
    // Offset 58 of the 64-byte entry is the big-endian first cluster, and 9999 lies beyond the
    // image. The entry itself stays readable in the root, so docs is still listed; only going into
    // it fails, and the walk goes on to after.
    b.patchEntry(docs, [](QdosHeader& e) { putBe16(e.bytes().data() + 58, 9999); });
    TempImage image(b.build());
    const CliResult r = runCli({"ls", "-R", image.path()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "docs\nafter\n");
    EXPECT_EQ(r.err, "ondrel-cli: docs: cluster index too big\n");
}

TEST(Cli, LoopingDirectoryIsNotEnteredTwice) {
    ImageBuilder b;
    const auto root = b.root();
    const auto docs = b.addDir(root, "docs");
    // A directory entry written by hand: length 128 (the header and one slot) at 0, type 255 at 5,
    // name length 4 at 14 and the name from 16. Its cluster is filled in once the image is built.
    QdosHeader loop;
    loop.bytes()[5] = 255;
    putBe32(loop.bytes().data(), 128);
    putBe16(loop.bytes().data() + 14, 4);
    std::memcpy(loop.bytes().data() + 16, "back", 4);
    b.addRawSlot(docs, loop);
    Bytes image = b.build();
    // The "back" entry, slot 0 of docs, points at docs' own first cluster.
    const std::uint16_t docsCluster = b.entry(docs).firstCluster();
    // The offset skips to the cluster, over the directory's 64-byte header, then to byte 58 of
    // slot 0; for cluster 10 that is 5120 + 64 + 58 = 5242. It holds for one-sector clusters only.
    setWord(image, std::uint64_t{docsCluster} * 512 + 64 + 58, docsCluster);
    TempImage file(image);
    const CliResult r = runCli({"ls", "-R", file.path()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "docs\ndocs/back\n");
}

TEST(Cli, PeerGeneratedSample) {
    ONDREL_NEED_SAMPLES(samples);
    const std::string path = samples + "/peer-generated/qxltool_1mb_512b_clusters.win";
    const CliResult ls = runCli({"ls", "-R", "--json", path});
    ASSERT_EQ(ls.status, 0) << ls.err;
    const auto list = nlohmann::json::parse(ls.out);
    // Keyed by path, so the order of the listing is not checked here. Lengths include the 64-byte
    // header: docs, with three entries, has 4 slots of 64, which is 256.
    std::map<std::string, std::pair<std::uint32_t, int>> found;
    for (const auto& e : list) found[e["path"]] = {e["length"], e["type"]};
    const std::map<std::string, std::pair<std::uint32_t, int>> expected = {
        {"FT_bas", {390, 0}},
        {"QSBB_BAS", {973, 0}},
        {"QLMIRES_doc", {2298, 0}},
        {"rotate_exe", {260, 1}},
        {"docs", {256, 255}},
        {"docs/docs_licence_doc", {2328, 0}},
        {"docs/docs_tabs_doc", {2112, 0}},
        {"docs/docs_sub", {128, 255}},
        {"docs/docs_sub/docs_sub_ascii_doc", {2112, 0}},
    };
    EXPECT_EQ(found, expected);
    // The files read back as the samples they were copied from.
    const std::pair<const char*, const char*> copies[] = {
        {"FT_bas", "/qlay/WIN1/FT_bas"},
        {"QSBB_BAS", "/qlay/WIN1/QSBB_BAS"},
        {"QLMIRES_doc", "/quill/sqlux_QLMIRES_doc"},
        {"docs/docs_licence_doc", "/quill/smsqe_licence_doc"},
        {"docs/docs_tabs_doc", "/quill/quillview_tabs_doc"},
        {"docs/docs_sub/docs_sub_ascii_doc", "/quill/quillview_ascii_doc"},
    };
    for (const auto& [inside, outside] : copies) {
        const CliResult cat = runCli({"cat", path, inside});
        ASSERT_EQ(cat.status, 0) << cat.err;
        const Bytes want = readFile(samples + outside);
        EXPECT_EQ(cat.out, std::string(want.begin(), want.end())) << inside;
    }
    const CliResult rotate = runCli({"cat", path, "rotate_exe"});
    const Bytes code = readFile(samples + "/qemulator/sqlux_rotate_code");
    // Of the 260 bytes listed, 64 are the header and 196 remain: 188 of code, equal to the sample
    // after its first 30 bytes, then XTcc and four bytes that are not compared. The size is
    // asserted first because substr throws when it starts past the end.
    ASSERT_EQ(rotate.out.size(), 196u);
    EXPECT_EQ(rotate.out.substr(0, 188), std::string(code.begin() + 30, code.end()));
    EXPECT_EQ(rotate.out.substr(188, 4), "XTcc");
}
