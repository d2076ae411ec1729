// The information reports, line for line, on containers built in code.
#include <gtest/gtest.h>

#include <algorithm>

#include "browser/messages.h"
#include "browser/reports.h"
#include "container/error.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/win1_image.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

using Lines = std::vector<std::string>;

// A container's node object and the node objects of its root's entries, as
// the tree holds them after the container node has been expanded.
class Tree {
public:
    explicit Tree(Bytes image) {
        auto source = std::make_unique<MemorySource>(std::move(image));
        // The plain pointer is saved before ownership passes to the node, so that reads() can
        // still ask the source for its count.
        source_ = source.get();
        root = std::make_unique<TQlwaTreeViewNodeObject>(std::move(source));
    }
    // Appends to children, so it is meant to be called once per tree; a second call would double
    // the number that the container report is given.
    void list() {
        ListNodeChildren(*root, [&](ListedChild c) { children.push_back(std::move(c)); });
    }
    // Needs list() first, since children is empty until then. A missing name throws, which fails
    // the test with that name instead of handing back a dangling reference.
    TQlwaTreeViewNodeObject& child(const std::string& name) {
        for (auto& c : children)
            if (c.caption == name) return *c.object;
        throw std::runtime_error("no child " + name);
    }
    std::uint64_t reads() const { return source_->readCount(); }

    std::unique_ptr<TQlwaTreeViewNodeObject> root;
    std::vector<ListedChild> children;

private:
    // Not owned: it is valid for as long as root keeps the source it was given.
    MemorySource* source_;
};

// Puts every test under English, whatever language was in force before. A test that wants French
// opens a second scope inside this one, and English is back when that scope ends.
class Reports : public ::testing::Test {
protected:
    LanguageScope english_{kEnglish};
};

// Starts from an empty report and returns its lines alone. Tests that look at the caption, or at
// what happens to earlier lines, build their own ReportLines.
Lines fileReport(TQlwaTreeViewNodeObject& node, NodeListing listing = {}) {
    ReportLines r;
    FileReport(r, node, listing);
    return r.lines;
}

}  // namespace

TEST_F(Reports, ContainerReportOfTheWin1Example) {
    Tree tree(win1Image());
    ReportLines r;
    r.caption = "before";
    ContainerReport(r, *tree.root, NodeListing::Unlisted());
    // The figures hang together: 1536 / 64 = 24 places, less the first 64 bytes, leaves at most 23
    // entries. 800 clusters of 512 bytes make 409600 bytes, and 300 free ones make 153600.
    const Lines expected = {
        "Information on the root directory :",
        "Length: 1536",
        "Number of files & subdirectories: at most 23",
        "",
        "",
        "Information on the QXL.WIN (QLWA) file",
        "Name: WIN1",
        "Full name: WIN1                ",
        "Update check: 466:86",
        "",
        "Total size (bytes): 409600",
        "Free (bytes): 153600",
        "",
        "Cluster size (bytes): 512",
        "Number of clusters: 800",
        "Number of free clusters: 300",
    };
    EXPECT_EQ(r.lines, expected);
    EXPECT_EQ(r.caption, "before");  // the container report sets no caption

    // Once the node is listed, the caller passes the real number of children and the "at most"
    // goes away. The number of lines stays at 16, which is asserted before one is picked by index.
    tree.list();
    ReportLines listed;
    ContainerReport(listed, *tree.root, NodeListing::Listed(static_cast<std::int32_t>(tree.children.size())));
    ASSERT_EQ(listed.lines.size(), 16u);
    EXPECT_EQ(listed.lines[2], "Number of files & subdirectories: 17");
}

TEST_F(Reports, ContainerReportInFrench) {
    Tree tree(win1Image());
    // Opened after the tree was built, so the expected French lines show that the language is
    // looked up when the report is written, not when the container is opened.
    LanguageScope french(kFrench);
    ReportLines r;
    ContainerReport(r, *tree.root, NodeListing::Unlisted());
    const Lines expected = {
        "Données sur le répertoire racine :",
        "Longueur: 1536",
        "Nombre fichiers/sous-répertoires: au plus 23",
        "",
        "",
        "Données sur le support",
        "Nom: WIN1",
        "Nom complet: WIN1                ",
        "Numéro de vérification: 466:86",
        "",
        "Taille totale (octets): 409600",
        "Zone libre (octets): 153600",
        "",
        "Taille d'un bloc (\"cluster\") (octets): 512",
        "Nombre de blocs: 800",
        "Nombre de blocs libres: 300",
    };
    EXPECT_EQ(r.lines, expected);
}

TEST_F(Reports, FileReportsOfTheExamples) {
    Tree tree(win1Image());
    tree.list();
    ReportLines r;
    FileReport(r, tree.child("exe"));
    EXPECT_EQ(r.caption, "QL file information");
    EXPECT_EQ(r.lines, (Lines{"File type: executable (#1)", "Length: 1024", "Data zone size: 512"}));
    // A subdirectory's length is printed without its first 64 bytes, unlike the root's, so here
    // the limit is simply 576 / 64 = 9.
    EXPECT_EQ(fileReport(tree.child("dir"), NodeListing::Unlisted()),
              (Lines{"File type: directory (#255)", "Length: 576", "Number of files & subdirectories: at most 9"}));
    // The 2 comes from the argument: the report prints the count it is handed and does not list
    // the directory itself.
    EXPECT_EQ(fileReport(tree.child("dir"), NodeListing::Listed(2)),
              (Lines{"File type: directory (#255)", "Length: 576", "Number of files & subdirectories: 2"}));
    EXPECT_EQ(fileReport(tree.child("odd")), (Lines{"File type: unknown (#7)", "Length: 136"}));

    LanguageScope french(kFrench);
    ReportLines fr;
    // This line is absent from the expected result below, so FileReport replaces earlier lines and
    // does not append to them.
    fr.lines = {"an earlier report"};
    FileReport(fr, tree.child("exe"));
    EXPECT_EQ(fr.caption, "Information sur un fichier QL");
    EXPECT_EQ(fr.lines, (Lines{"Type de fichier: exécutable (#1)", "Longueur: 1024", "Taille zone données: 512"}));
}

TEST_F(Reports, FieldsPrintAsSigned32BitValues) {
    ImageBuilder b;
    FileSpec big;
    big.name = "big";
    big.type = 1;
    // The top bit alone: read as a signed 32-bit value it is -2147483648, which is what the report
    // must print.
    big.dataSpace = 0x80000000u;
    b.addFile(b.root(), big);
    const auto empty = b.addFile(b.root(), "empty", "");
    // The first four bytes of an entry hold its recorded length. The printed length is that value
    // less 64, so clearing them gives 0 - 64 = -64.
    b.patchEntry(empty, [](QdosHeader& e) { e.bytes()[0] = e.bytes()[1] = e.bytes()[2] = e.bytes()[3] = 0; });
    b.addFile(b.root(), "rel", "r", 2);
    b.addFile(b.root(), "data", "d", 0);
    Tree tree(b.build());
    tree.list();
    EXPECT_EQ(fileReport(tree.child("big")),
              (Lines{"File type: executable (#1)", "Length: 0", "Data zone size: -2147483648"}));
    // A recorded length of 0 leaves -64 for the data.
    EXPECT_EQ(fileReport(tree.child("empty")), (Lines{"File type: data (#0)", "Length: -64"}));
    EXPECT_EQ(fileReport(tree.child("rel")), (Lines{"File type: relogeable (#2)", "Length: 1"}));
    EXPECT_EQ(fileReport(tree.child("data")), (Lines{"File type: data (#0)", "Length: 1"}));
}

TEST_F(Reports, CountLineBeforeAndAfterListing) {
    // A root of length 64 has no slot; a directory of free slots counts them
    // until it is listed; a directory whose entry records a length below 64
    // has no slot either.
    ImageBuilder b;
    const auto frees = b.addDir(b.root(), "frees");
    for (int i = 0; i < 5; ++i) b.addFreeSlot(frees);
    const auto shortDir = b.addDir(b.root(), "short");
    // Byte 3 is the lowest byte of the recorded length, which becomes 10. The report then prints
    // 10 - 64 = -54, and the slot count stops at 0 instead of going negative.
    b.patchEntry(shortDir, [](QdosHeader& e) { e.bytes()[3] = 10; });
    Tree tree(b.build());
    tree.list();
    EXPECT_EQ(fileReport(tree.child("frees"), NodeListing::Unlisted())[2],
              "Number of files & subdirectories: at most 5");
    EXPECT_EQ(fileReport(tree.child("frees"), NodeListing::Listed(0))[2], "Number of files & subdirectories: 0");
    EXPECT_EQ(fileReport(tree.child("short"), NodeListing::Unlisted()),
              (Lines{"File type: directory (#255)", "Length: -54", "Number of files & subdirectories: at most 0"}));

    // An image with no entries at all: the root's length is just the 64 bytes that precede the
    // slots, and 64 / 64 - 1 = 0.
    Tree bare(ImageBuilder().build());
    ReportLines r;
    ContainerReport(r, *bare.root, NodeListing::Unlisted());
    EXPECT_EQ(r.lines[1], "Length: 64");
    EXPECT_EQ(r.lines[2], "Number of files & subdirectories: at most 0");
    ReportLines listed;
    ContainerReport(listed, *bare.root, NodeListing::Listed(0));
    EXPECT_EQ(listed.lines[2], "Number of files & subdirectories: 0");
}

TEST_F(Reports, HeaderNameAndSizeEdges) {
    // Zero bytes in the name show as blanks; name bytes are Windows-1252;
    // sizes past 2^31 print exactly.
    Bytes image = minimalHeader(1, 2);
    // A name length of 3 cuts the "Name" line to Q, blank and é, while "Full name" shows all 20
    // bytes from 6 to 25.
    setWord(image, 4, 3);
    image[6] = 'Q';
    image[7] = 0;
    image[8] = static_cast<std::uint8_t>(0xE9);
    std::fill(image.begin() + 9, image.begin() + 25, ' ');
    image[25] = 0;
    // 0x8000 is 32768 sectors of 512 bytes, or 16777216 bytes a cluster. 256 clusters make
    // 4294967296, one more than 32 unsigned bits can hold, and the 255 free ones (0x00FF) make
    // 4278190080.
    setWord(image, 34, 0x8000);  // 16 MiB clusters
    setWord(image, 42, 0x0100);  // 256 of them
    setWord(image, 44, 0x00FF);
    Tree tree(image);
    ReportLines r;
    ContainerReport(r, *tree.root, NodeListing::Unlisted());
    // The byte 0xE9 is é in Windows-1252 and comes out as the two UTF-8 bytes C3 A9, so it counts
    // as one character of the three.
    EXPECT_EQ(r.lines[6], "Name: Q \xC3\xA9");
    EXPECT_EQ(r.lines[7], "Full name: Q \xC3\xA9" + std::string(17, ' '));
    EXPECT_EQ(r.lines[10], "Total size (bytes): 4294967296");
    EXPECT_EQ(r.lines[11], "Free (bytes): 4278190080");
    EXPECT_EQ(r.lines[13], "Cluster size (bytes): 16777216");
}

TEST_F(Reports, ErrorsRaiseMessage19InTheLanguageInForce) {
    Tree tree(win1Image());
    tree.list();
    ReportLines r;
    {
        LanguageScope french(kFrench);
        try {
            // The root node has no file header to report on, so this call must throw. FAIL ends
            // the test at once if it does not.
            FileReport(r, *tree.root);
            FAIL() << "no error";
        } catch (const QlwaError& e) {
            EXPECT_STREQ(e.what(), "erreur interne: header not found");
        }
        // The caption is set before the header is looked for, so it is already changed when the
        // error leaves FileReport.
        EXPECT_EQ(r.caption, "Information sur un fichier QL");
    }
    try {
        // An executable has no entries to count, so asking for its count line is an error. The
        // French scope has closed by now and the text is English again.
        EntryCountLine(r, tree.child("exe"), NodeListing::Unlisted());
        FAIL() << "no error";
    } catch (const QlwaError& e) {
        EXPECT_STREQ(e.what(), "internal error");
    }
}

TEST_F(Reports, ReportsReadNothingFromTheContainer) {
    Tree tree(win1Image());
    const auto before = tree.reads();
    ReportLines r;
    ContainerReport(r, *tree.root, NodeListing::Unlisted());
    EXPECT_EQ(tree.reads(), before);
    tree.list();
    // A second mark, because listing is allowed to read. The reports after it are compared with
    // this count and not with the first one.
    const auto listed = tree.reads();
    for (const char* name : {"exe", "dir", "odd"}) FileReport(r, tree.child(name), NodeListing::Unlisted());
    ContainerReport(r, *tree.root, NodeListing::Listed(17));
    EXPECT_EQ(tree.reads(), listed);
}
