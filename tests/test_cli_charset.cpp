// ondrel-cli --charset: QL names and texts shown in the QL character set on
// request, byte for byte as Windows-1252 by default (quill excepted, which
// reads documents in the QL set unless told otherwise), names typed in
// either set found, and -R extraction naming PC files in the chosen set.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "cli/cli.h"
#include "tests/support/cli_run.h"
#include "tests/support/demo_image.h"

using namespace ondrel;
using namespace ondrel::test;
using namespace std::literals;

namespace {

// Medium "CAFÉ"; caf<é>_txt "J<é>r<ô>me <£>"; d<ö>/d<ö>_b<`>; lettre_doc,
// a Quill document with QL accents. <x> is the QL code of x.
class CliCharset : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = makeTempDir("charset");
        ImageBuilder b(Geometry{.mediumName = "CAF\xA3"});
        b.addFile(b.root(), "caf\x83_txt", "J\x83r\x98me \x60");
        const auto d = b.addDir(b.root(), "d\x84");
        b.addFile(d, "d\x84_b\x9F", "\x7F\xB5\x01");
        FileSpec doc;
        doc.name = "lettre_doc";
        doc.data = quillDocument(
            "Cher J\x83r\x98me,\0\x0F"
            "fran\x88"
            "ais\x0F\0"sv);
        b.addFile(b.root(), doc);
        image_ = writeFile(dir_ + "/image.win", b.build());
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }
    std::string dir_;
    std::string image_;
};

}  // namespace

TEST_F(CliCharset, NamesAndTextsInEitherSet) {
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string err;
    } const cases[] = {
        // Byte for byte by default, as scripts have it.
        {{"ls", "-R", image_}, "caf\u0192_txt\nd\u201E\nd\u201E/d\u201E_b\u0178\nlettre_doc\n", ""},
        {{"ls", "-R", "--charset", "ql", image_}, "café_txt\ndö\ndö/dö_b`\nlettre_doc\n", ""},
        {{"ls", "-l", "--charset", "ql", image_, "dö"}, "  0 data                3          0     4  dö/dö_b`\n", ""},
        {{"view", image_, "caf\u0192_txt"}, "J\u0192r\u02DCme `", "caf\u0192_txt   [bare text format]\n"},
        // A name typed in the QL set is found, and shown, in it.
        {{"view", "--charset", "ql", image_, "café_txt"}, "Jérôme £", "café_txt   [bare text format]\n"},
        {{"view", "--as", "hex", "--charset", "ql", image_, "dö/dö_b`"},
         "7FB5 01" + std::string(33, ' ') + "\t©€." + std::string(13, ' ') + "\r\n",
         ""},
        {{"quill", "--to", "txt", image_, "lettre_doc"}, "Cher Jérôme,\nfrançais\n", ""},
        {{"quill", "--to", "txt", "--charset", "windows-1252", image_, "lettre_doc"},
         "Cher J\u0192r\u02DCme,\nfran\u02C6ais\n",
         ""},
    };
    for (const Case& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.out) << c.args.back();
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CliCharset, JsonInfoAndQuillPage) {
    const CliResult json = runCli({"ls", "--json", "--charset", "ql", image_, "dö"});
    ASSERT_EQ(json.status, 0) << json.err;
    EXPECT_NE(json.out.find("\"name\": \"dö_b`\",\n    \"path\": \"dö/dö_b`\""), std::string::npos) << json.out;

    const CliResult info = runCli({"info", "--charset", "ql", image_});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_NE(info.out.find("\nName: CAFÉ\n"), std::string::npos) << info.out;
    EXPECT_NE(runCli({"info", image_}).out.find("\nName: CAF\u00A3\n"), std::string::npos);

    const CliResult html = runCli({"quill", "--to", "html", image_, "lettre_doc"});
    ASSERT_EQ(html.status, 0) << html.err;
    EXPECT_NE(html.out.find("<p>Cher Jérôme,</p>\n<p><b>français</b></p>"), std::string::npos) << html.out;
}

TEST_F(CliCharset, TreeExtractionNamesPcFilesInTheChosenSet) {
    const std::string ql = dir_ + "/ql", bytes = dir_ + "/bytes";
    ASSERT_EQ(runCli({"extract", "-R", "--charset", "ql", image_, ql}).status, 0);
    ASSERT_EQ(runCli({"extract", "-R", image_, bytes}).status, 0);
    for (const auto& [folder, names] :
         {std::pair{ql, std::vector<std::string>{"café_txt", "dö", "dö/dö_b`"}},
          std::pair{bytes, std::vector<std::string>{"caf\u0192_txt", "d\u201E", "d\u201E/d\u201E_b\u0178"}}}) {
        for (const std::string& name : names) EXPECT_TRUE(std::filesystem::exists(folder + "/" + name)) << name;
    }
    EXPECT_EQ(readFile(ql + "/café_txt"), bytesOf("J\x83r\x98me \x60"));  // the data stays as stored
}
