// One small tree on each of the four media (a QXL.WIN container, a DD
// floppy, a microdrive cartridge and the container's ZIP archive), and every
// face of the command line and the mount run on each: what they show and
// write must agree across media wherever the media hold the same thing. A
// cartridge has no folders, so its tree is the others' without "docs".
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "container/medium.h"
#include "container/source.h"
#include "mount/mount_tree.h"
#include "tests/support/cli_run.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/matrix_media.h"
#include "tests/support/mdv_builder.h"
#include "tests/support/tree_snapshot.h"

namespace ondrel::test {
namespace {

// What differs between the media in the tests below. The name does three jobs: it picks the image
// file, labels the output folders and must equal what MediumKindName() gives.
struct MediumCase {
    const char* name;
    bool folders;
    // The first line of check's report and the words of its summary.
    const char* checkHead;
    const char* units;
};

const std::vector<MediumCase>& cases() {
    // The container has to come first: ExtractionsAgreeInEveryStyle keeps its trees as the
    // reference for the media that follow, which would otherwise be compared with empty ones.
    static const std::vector<MediumCase> all{
        {"qxlwin", true, "sound: 0 errors, 0 warnings, 0 notes; ", " clusters of 512 bytes: "},
        {"floppy", true, "medium: floppy\n", " blocks of 1536 bytes: 1 map, "},
        {"microdrive", false, "medium: microdrive\n", " sectors of 512 bytes: 1 map, "},
        {"zip", true, "medium: zip\n", "; 6 entries in 2 folders\n"},
    };
    return all;
}

// The four media in one temporary folder, the ZIP written by the command
// line from the container.
class Media {
public:
    // The container must be on disk before the zip command runs, since the archive is made from
    // it.
    Media() : dir_(makeTempDir("matrix")) {
        writeFile(path("qxlwin"), qxlImage());
        writeFile(path("floppy"), floppyImage());
        writeFile(path("microdrive"), mdvImage());
        const CliResult zip = runCli({"zip", path("qxlwin"), path("zip")});
        EXPECT_EQ(zip.status, 0) << zip.err;
    }
    ~Media() { std::filesystem::remove_all(dir_); }
    Media(const Media&) = delete;
    Media& operator=(const Media&) = delete;

    // Every image gets the same ending, the archive too, so the file name does not tell the
    // commands which medium they are given.
    std::string path(const std::string& medium) const { return dir_ + "/" + medium + ".img"; }
    // A new empty folder in the temporary folder.
    std::string folder(const std::string& name) const {
        // An existing folder would be kept with its contents, so each caller needs a name of its
        // own, such as "one-floppy-qlay".
        const std::string f = dir_ + "/" + name;
        std::filesystem::create_directories(f);
        return f;
    }

private:
    std::string dir_;
};

// Built at the first call and shared by all the tests, then removed when the program ends. The
// tests only read the images and write to folders with their own prefixes.
Media& media() {
    static Media m;
    return m;
}

// A snapshot without the entries a cartridge cannot hold (the folder).
TreeSnapshot withoutFolder(TreeSnapshot snapshot) {
    // Goes by the start of the path, so it drops the folder, what is inside it and any file beside
    // it whose name begins with "docs". No file of the root does.
    std::erase_if(snapshot, [](const auto& kv) { return kv.first.rfind("docs", 0) == 0; });
    return snapshot;
}

// What the QXL.WIN container gives, for the medium: the same, without the
// folder on a cartridge.
TreeSnapshot expectedFor(const MediumCase& c, const TreeSnapshot& qxl) { return c.folders ? qxl : withoutFolder(qxl); }

// Drops each line that has "docs" anywhere in it, so it works for plain listings and for long
// ones, where the path is not at the start.
std::string withoutFolderLines(const std::string& text) {
    std::string out;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start + 1);
        if (line.find("docs") == std::string::npos) out += line;
        start = end + 1;
    }
    return out;
}

// ls -l without its number column (the medium's own numbers differ).
std::string withoutNumbers(const std::string& listing) {
    std::string out;
    std::size_t start = 0;
    while (start < listing.size()) {
        const std::size_t end = listing.find('\n', start);
        std::string line = listing.substr(start, end - start);
        // Cuts out the five characters from position 37 on; a line of 50 characters comes out with
        // 45. Lines of 43 or fewer are kept whole.
        if (line.size() > 43) line.replace(37, 5, "");
        out += line + "\n";
        start = end + 1;
    }
    return out;
}

// A qlay.dir record is the entry as its directory holds it, so the word at
// 0x3A is each medium's own (the first cluster on QXL.WIN, the file number
// word on a floppy, 0 on a cartridge); it is left out of the comparison.
TreeSnapshot withoutMediumWords(TreeSnapshot snapshot) {
    // Works on its own copy of the snapshot, so the reference tree can be passed again for the
    // next medium.
    for (auto& [path, bytes] : snapshot) {
        if (path != "qlay.dir" && !path.ends_with("/qlay.dir")) continue;
        // Records are 64 bytes long, and both bytes of the word are cleared in each. In a file of
        // 128 bytes these are 58 and 59, then 122 and 123. A last piece shorter than a record is
        // left alone.
        for (std::size_t at = 0; at + 64 <= bytes.size(); at += 64) bytes[at + 0x3A] = bytes[at + 0x3B] = '\0';
    }
    return snapshot;
}

// The paths where two snapshots differ, for a message that stays short.
::testing::AssertionResult sameTree(const TreeSnapshot& got, const TreeSnapshot& want) {
    // The first pass finds paths that are missing or differ, the second those that only the tested
    // tree has. Just the paths are reported, never the contents.
    std::string differences;
    for (const auto& [path, bytes] : want) {
        const auto it = got.find(path);
        if (it == got.end()) {
            differences += " missing " + path + ";";
        } else if (it->second != bytes) {
            differences += " differs " + path + ";";
        }
    }
    for (const auto& kv : got) {
        if (!want.contains(kv.first)) differences += " extra " + kv.first + ";";
    }
    if (differences.empty()) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differences;
}

// The names as the --style option takes them; the mount test pairs the same five with the numbers
// its settings use.
const std::vector<std::string>& styles() {
    static const std::vector<std::string> all{"simple", "qlay", "qemul", "qlay+qemul", "simple+qemul"};
    return all;
}

TEST(MediaMatrix, ListingsInfoCheckAndFindAgree) {
    // The long listing of the container is the reference for all media, itself included.
    const CliResult qxlLong = runCli({"ls", "-R", "-l", media().path("qxlwin")});
    ASSERT_EQ(qxlLong.status, 0) << qxlLong.err;
    for (const MediumCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string image = media().path(c.name);
        const CliResult ls = runCli({"ls", "-R", image});
        EXPECT_EQ(ls.status, 0) << ls.err;
        // The order counts too: each medium must list the root's files as they were added, with
        // the folder after them and its note last.
        const std::string tree = "boot\nprog_exe\nbig_dat\nempty\ndocs\ndocs/docs_note\n";
        EXPECT_EQ(ls.out, c.folders ? tree : withoutFolderLines(tree));
        const CliResult longForm = runCli({"ls", "-R", "-l", image});
        EXPECT_EQ(withoutNumbers(longForm.out),
                  withoutNumbers(c.folders ? qxlLong.out : withoutFolderLines(qxlLong.out)));
        // What info prints depends on the medium, so only its success and that it prints something
        // are tested.
        for (const char* lang : {"en", "fr"}) {
            const CliResult info = runCli({"info", "--lang", lang, image});
            EXPECT_EQ(info.status, 0) << info.err;
            EXPECT_FALSE(info.out.empty());
        }
        const CliResult check = runCli({"check", image});
        EXPECT_EQ(check.status, 0) << check.out << check.err;
        // rfind with position 0 finds the text only at the very start, so this is a "begins with"
        // test.
        EXPECT_EQ(check.out.rfind(c.checkHead, 0), 0u) << check.out;
        EXPECT_NE(check.out.find(c.units), std::string::npos) << check.out;
        // The report names its medium (the check's JSON prints it), and so
        // does the report of one cut short before its first entry.
        const Bytes bytes = readFile(image);
        MemorySource whole(bytes);
        EXPECT_EQ(MediumKindName(CheckMedium(whole).report.medium), std::string(c.name));
        // The archive is left out of the cut: a ZIP file keeps its central directory at its end,
        // and the first 40 bytes hold none of it.
        if (c.name != std::string("zip")) {
            MemorySource cut(Bytes(bytes.begin(), bytes.begin() + 40));
            EXPECT_EQ(MediumKindName(CheckMedium(cut).report.medium), std::string(c.name));
        }
        // The pattern wants an underscore: it leaves out "boot", "empty" and the folder "docs",
        // but finds the note inside that folder.
        const CliResult found = runCli({"find", image, "*_*"});
        EXPECT_EQ(found.status, 0) << found.err;
        EXPECT_EQ(found.out, c.folders ? "prog_exe\nbig_dat\ndocs/docs_note\n" : "prog_exe\nbig_dat\n");
    }
}

TEST(MediaMatrix, CatAndViewGiveTheSameBytes) {
    // The expected bytes come from the file specs the images are built from, so an error shared by
    // all the media would still be seen.
    std::vector<std::pair<std::string, Bytes>> files;
    for (const FileSpec& f : rootFiles()) files.emplace_back(f.name, f.data);
    files.emplace_back("docs/docs_note", noteFile().data);
    for (const MediumCase& c : cases()) {
        SCOPED_TRACE(c.name);
        const std::string image = media().path(c.name);
        for (const auto& [path, data] : files) {
            if (!c.folders && path.find('/') != std::string::npos) continue;
            SCOPED_TRACE(path);
            const CliResult cat = runCli({"cat", image, path});
            EXPECT_EQ(cat.status, 0) << cat.err;
            EXPECT_EQ(cat.out, std::string(data.begin(), data.end()));
            const CliResult view = runCli({"view", image, path});
            const CliResult qxlView = runCli({"view", media().path("qxlwin"), path});
            // The status is compared with the container's and not with 0, so a file that view
            // turns down must be turned down alike on every medium.
            EXPECT_EQ(view.status, qxlView.status) << view.err;
            EXPECT_EQ(view.out, qxlView.out);
        }
    }
}

TEST(MediaMatrix, ExtractionsAgreeInEveryStyle) {
    for (const std::string& style : styles()) {
        SCOPED_TRACE(style);
        // Declared inside the style loop: each style has its own reference, as styles write
        // different files.
        TreeSnapshot qxlOne;
        TreeSnapshot qxlTree;
        for (const MediumCase& c : cases()) {
            SCOPED_TRACE(c.name);
            const std::string image = media().path(c.name);
            // Both medium and style are in the name, so no run finds files left by another.
            const std::string one = media().folder(std::string("one-") + c.name + "-" + style);
            const CliResult file = runCli({"extract", "--style", style, image, "prog_exe", one});
            EXPECT_EQ(file.status, 0) << file.err;
            const std::string all = media().folder(std::string("all-") + c.name + "-" + style);
            const CliResult tree = runCli({"extract", "-R", "-q", "--style", style, image, "/", all});
            EXPECT_EQ(tree.status, 0) << tree.err;
            if (c.name == std::string("qxlwin")) {
                qxlOne = snapshotOf(one);
                qxlTree = snapshotOf(all);
                // The tree has four files, a folder and a note in it, six entries at the least.
                // Without this, two empty extractions would count as equal.
                EXPECT_GE(qxlTree.size(), 6u);
                continue;
            }
            // Only prog_exe, a file of the root, is extracted here, so the reference needs no
            // change for a cartridge; the whole tree below does.
            EXPECT_TRUE(sameTree(withoutMediumWords(snapshotOf(one)), withoutMediumWords(qxlOne)));
            EXPECT_TRUE(sameTree(withoutMediumWords(snapshotOf(all)), withoutMediumWords(expectedFor(c, qxlTree))));
        }
    }
}

TEST(MediaMatrix, ZipAndBackKeepsTheTree) {
    const CliResult qxlLong = runCli({"ls", "-R", "-l", media().path("qxlwin")});
    for (const MediumCase& c : cases()) {
        SCOPED_TRACE(c.name);
        // The archive goes to a new folder of its own, away from the shared images.
        const std::string zipped = media().folder(std::string("zip-") + c.name) + "/back.zip";
        const CliResult zip = runCli({"zip", media().path(c.name), zipped});
        // Stops the test here on failure, since everything below reads the archive just written.
        ASSERT_EQ(zip.status, 0) << zip.err;
        const CliResult back = runCli({"ls", "-R", "-l", zipped});
        EXPECT_EQ(back.status, 0) << back.err;
        // The archive of a cartridge must not gain a folder either, so it is compared with the
        // listing without "docs".
        EXPECT_EQ(withoutNumbers(back.out), withoutNumbers(c.folders ? qxlLong.out : withoutFolderLines(qxlLong.out)));
        for (const FileSpec& f : rootFiles()) {
            const CliResult cat = runCli({"cat", zipped, f.name});
            EXPECT_EQ(cat.out, std::string(f.data.begin(), f.data.end())) << f.name;
        }
    }
}

// The mount serves what extract -R writes, in every style, on every medium.
TEST(MediaMatrix, TheMountServesWhatExtractionWrites) {
    // The numbers add up: "simple" is 1 and "qemul" adds 4, so "simple+qemul" is 5, and "qlay", 3,
    // becomes 7 with it.
    const std::vector<std::pair<std::string, int>> styleValues{
        {"simple", 1}, {"qlay", 3}, {"qemul", 4}, {"qlay+qemul", 7}, {"simple+qemul", 5}};
    for (const auto& [style, value] : styleValues) {
        SCOPED_TRACE(style);
        for (const MediumCase& c : cases()) {
            SCOPED_TRACE(c.name);
            const std::string image = media().path(c.name);
            MountSettings settings;
            settings.style = value;
            // Declared before the tree, whose log callback refers to it, so that it is destroyed
            // after the tree.
            std::vector<std::string> log;
            MountTree tree(OpenMedium(std::make_unique<MemorySource>(readFile(image))), settings,
                           [&](const std::string& line) { log.push_back(line); });
            TreeSnapshot served;
            // A std::function because it calls itself for each folder. The entries are gathered
            // first and visited only after ReadDir has returned, so no file is opened and no
            // folder entered from inside the callback.
            std::function<void(MountIno, const std::string&)> walk = [&](MountIno folder, const std::string& prefix) {
                std::vector<std::pair<std::string, MountAttr>> entries;
                tree.ReadDir(folder, 0, [&](const std::string& name, const MountAttr& a, std::uint64_t) {
                    entries.emplace_back(name, a);
                    // True asks for the next entry; the listing is wanted to its end.
                    return true;
                });
                for (const auto& [name, a] : entries) {
                    const std::string path = prefix.empty() ? name : prefix + "/" + name;
                    if (a.directory) {
                        // A folder has no bytes, so "/" stands for it. The snapshot of the
                        // extracted folder has to use the same mark for the two trees to compare
                        // equal.
                        served[path] = "/";
                        walk(a.ino, path);
                        continue;
                    }
                    const auto opened = tree.Open(a.ino);
                    std::string bytes(a.size, '\0');
                    const std::size_t got =
                        tree.Read(opened.handle, 0, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size());
                    // Cut to what was really read, so a short read shows up as a difference
                    // instead of being hidden by zero bytes.
                    bytes.resize(got);
                    tree.Release(opened.handle);
                    served[path] = bytes;
                }
            };
            walk(kMountRootIno, "");
            // log.front() is only evaluated when the expectation fails, and then the log has at
            // least one line.
            EXPECT_TRUE(log.empty()) << log.front();
            const std::string all = media().folder(std::string("mount-") + c.name + "-" + style);
            const CliResult extracted = runCli({"extract", "-R", "-q", "--style", style, image, "/", all});
            EXPECT_EQ(extracted.status, 0) << extracted.err;
            // Nothing is masked here: both trees come from the same medium, so even the words that
            // differ between media must agree.
            EXPECT_TRUE(sameTree(served, snapshotOf(all)));
        }
    }
}

// A damaged medium says what is wrong in the user's language on every face
// that shows it: the command line's top level and check's refusal, and the
// mount's log.
TEST(MediaMatrix, DamageSpeaksTheChosenLanguage) {
    FloppyBuilder b;
    // With its header the file takes 4064 bytes, three blocks of 1536, so there is a block 1 in
    // the middle to lose.
    const auto multi = b.addFile(b.root(), FileSpec{.name = "multi", .data = patternData(4000)});
    Bytes image = b.build();
    // The map entry of the file's second block no longer names the file, while the directory stays
    // intact.
    b.setMapEntry(image, b.blocks(multi)[1], 0xFD1, 1);
    TempImage broken(image);
    const Bilingual missing{"image de disquette QL : le bloc 1 du fichier 001 n'est pas dans la carte",
                            "QL floppy image: block 1 of file 001 is not in the map"};
    for (const std::uint8_t language : {kFrench, kEnglish}) {
        const std::string lang = language == kFrench ? "fr" : "en";
        SCOPED_TRACE(lang);
        const CliResult view = runCli({"view", "--lang", lang, broken.path(), "multi"});
        EXPECT_EQ(view.status, 1);
        EXPECT_EQ(view.err, "ondrel-cli: " + std::string(missing.in(language)) + "\n");

        // 50 bytes are fewer than the 96 of a floppy's header, so check refuses the image with
        // status 2 instead of giving a report.
        TempImage cut(Bytes(image.begin(), image.begin() + 50));
        const CliResult check = runCli({"check", "--lang", lang, cut.path()});
        EXPECT_EQ(check.status, 2);
        EXPECT_EQ(check.err, language == kFrench ? "ondrel-cli: image de disquette QL : le fichier contient 50 des 96 "
                                                   "octets de son en-tête\n"
                                                 : "ondrel-cli: QL floppy image: the file holds 50 of the 96 bytes of "
                                                   "its header\n");

        // The mount is called directly and gets no --lang, so the language is set for the rest of
        // this turn of the loop.
        const LanguageScope scope(language);
        std::vector<std::string> log;
        MountTree tree(OpenMedium(std::make_unique<MemorySource>(image)), {},
                       [&](const std::string& line) { log.push_back(line); });
        const MountAttr file = tree.Lookup(kMountRootIno, "multi");
        // Lookup and opening must still work on the damaged file; the error is due only when the
        // missing block is read.
        const auto opened = tree.Open(file.ino);
        std::vector<std::uint8_t> bytes(4000);
        // With the 64-byte header, data bytes 2000 to 2999 are bytes 2064 to 3063 of the file, all
        // inside block 1, which runs from 1536 to 3071.
        EXPECT_THROW(tree.Read(opened.handle, 2000, bytes.data(), 1000), MountFailure);
        // The exception's own text is not looked at: the reason has to be in the log, once, after
        // the file's path.
        EXPECT_EQ(log, std::vector<std::string>{"multi: " + std::string(missing.in(language))});
    }
}

}  // namespace
}  // namespace ondrel::test
