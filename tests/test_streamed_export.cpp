// Exports fed by a stream from the container: every data byte read once for
// all the outputs, a damaged chain failing before anything is written, and
// a file far bigger than the memory the process may use.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "browser/messages.h"
#include "container/container.h"
#include "container/entry_data.h"
#include "container/error.h"
#include "container/qxl_medium.h"
#include "extraction/export_file.h"
#include "tests/support/image_builder.h"
#include "tests/support/language_scope.h"
#include "tests/support/recording_source.h"
#include "tests/support/thrown_text.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

namespace fs = std::filesystem;

// Exports a file from a built image and checks which bytes are read from the source, what lands in
// the target folder and which error comes out. In the in-process tests an ImageBuilder makes the
// image, a QxlMedium opens it, and an EntryData over a QxlEntryReader feeds ExportFile through
// this helper, which returns the thrown text, or an empty string on success. The last test runs
// the command line program in a child process instead, because its memory limit would otherwise
// bind the test process too.
std::string exportError(ExtractOptions& options, const std::string& target, const QdosHeader& header, EntryData& data) {
    return thrownText([&] { ExportFile(options, target, header, data); });
}

}  // namespace

TEST(StreamedExport, EachDataByteIsReadOnceForAllTheOutputs) {
    Geometry g;
    g.scatter = true;
    g.spareClusters = 50;
    ImageBuilder b(g);
    const Bytes expected = patternData(3 * kStreamChunk / 2);  // more than one piece
    b.addFile(b.root(), FileSpec{.name = "prog", .data = expected, .type = 1, .dataSpace = 4096});
    auto source = std::make_unique<RecordingSource>(b.build());
    // Ownership of the source moves to the medium below, so this reference to its log is valid
    // only while c lives.
    RecordingSource& log = *source;
    QxlMedium c(std::move(source));
    const QdosHeader entry = c.root().Entry(0);
    const std::string dir = makeTempDir("streamed");

    ExtractOptions options;
    options.SetValue(7);  // bare file, Q-emuLator file with its header, qlay.dir record
    // Reads made while opening the medium and looking up the entry lie before this mark and are
    // not counted.
    const std::size_t from = log.log.size();
    EntryData data(std::make_unique<QxlEntryReader>(c.map(), entry));
    EXPECT_EQ(exportError(options, dir + "/prog", entry, data), "");

    const std::uint64_t dataStart = std::uint64_t{b.mapClusters()} * b.clusterSize();
    auto reads = log.dataReadsSince(from, dataStart);
    // Sorted by offset, an overlap shows as a read that starts before the previous one ends: 512
    // bytes at 1000 followed by a read at 1200 fails, as 1200 < 1512. With no overlap, a byte sum
    // equal to the file's size shows that nothing was repeated.
    std::sort(reads.begin(), reads.end());
    std::uint64_t bytes = 0, last = 0;
    for (const auto& [offset, n] : reads) {
        EXPECT_GE(offset, last) << "read twice";
        last = offset + n;
        bytes += n;
    }
    EXPECT_EQ(bytes, expected.size());
    EXPECT_EQ(readFile(dir + "/prog"), expected);
    const Bytes qemul = readFile(dir + "/prog.QEM");
    ASSERT_EQ(qemul.size(), 30 + expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), qemul.begin() + 30));
    EXPECT_EQ(fs::file_size(dir + "/qlay.dir"), 64u);
    fs::remove_all(dir);
}

TEST(StreamedExport, ADamagedChainFailsBeforeAnythingIsWritten) {
    LanguageScope english(kEnglish);
    struct Case {
        const char* what;
        // Runs on the finished image and takes the cluster numbers from the builder. The damage
        // sits at the fourth, sixth or seventh cluster of the chain, so the start of the file is
        // still readable and the fault shows only further along.
        std::function<void(Bytes&, const ImageBuilder&, ImageBuilder::Node)> damage;
        std::string error;
    };
    const Case cases[] = {
        {"chain ends early",
         [](Bytes& image, const ImageBuilder& b, ImageBuilder::Node f) { setMapEntry(image, b.chain(f)[3], 0); },
         errors::kUnexpectedEnd},
        {"link outside the container",
         [](Bytes& image, const ImageBuilder& b, ImageBuilder::Node f) { setMapEntry(image, b.chain(f)[5], 0xFFF0); },
         errors::kClusterIndexTooBig},
        {"container file cut inside the file",
         [](Bytes& image, const ImageBuilder& b, ImageBuilder::Node f) {
             image.resize(std::size_t{b.chain(f)[6]} * b.clusterSize() + 100);
         },
         errors::kUnexpectedEnd},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ImageBuilder b;
        const auto f = b.addFile(b.root(), FileSpec{.name = "prog", .data = patternData(8 * 512), .type = 1});
        Bytes image = b.build();
        k.damage(image, b, f);
        QxlMedium c(std::make_unique<MemorySource>(std::move(image)));
        const QdosHeader entry = c.root().Entry(0);
        const std::string dir = makeTempDir("damaged-export");
        ExtractOptions options;
        options.SetValue(7);

        // The file's own error, and no file, not even the qlay.dir.
        EntryData data(std::make_unique<QxlEntryReader>(c.map(), entry));
        // One EntryData serves all three attempts, so a failed read must give the same error again
        // when the export is retried.
        EXPECT_EQ(exportError(options, dir + "/prog", entry, data), k.error);
        EXPECT_TRUE(fs::is_empty(dir));
        // The read comes first, as when the data were read whole: a target
        // that cannot be created is not what is reported.
        EXPECT_EQ(exportError(options, dir + "/missing/prog", entry, data), k.error);
        // An earlier file at the target stays as it was.
        writeFile(dir + "/prog", bytesOf("earlier"));
        EXPECT_EQ(exportError(options, dir + "/prog", entry, data), k.error);
        EXPECT_EQ(readFile(dir + "/prog"), bytesOf("earlier"));
        fs::remove_all(dir);
    }
}

// The sanitizers reserve address space of their own, far beyond any limit
// that would show the file being held whole.
#if defined(__SANITIZE_ADDRESS__)
#define ONDREL_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested because a compiler without __has_feature could not parse the call in a
// combined condition.
#define ONDREL_SANITIZED 1
#endif
#endif

TEST(StreamedExport, A200MegabyteFileInAProcessLimitedTo64Megabytes) {
#ifdef ONDREL_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve address space beyond the limit";
#else
    constexpr std::uint64_t kData = 200ull << 20;
    constexpr std::uint64_t kLimit = 64ull << 20;
    const std::string dir = makeTempDir("big-export");
    std::string image;
    {
        // One file over contiguous 32 KB clusters; its data are the zeros
        // of the fresh image.
        Geometry g;
        g.sectorsPerCluster = 64;
        // 209,715,200 / 32,768 = 6,400 clusters; the 8 extra leave room for the one more that the
        // file header calls for.
        g.spareClusters = static_cast<std::uint16_t>(kData / 32768 + 8);
        ImageBuilder b(g);
        // Added with a single byte and stretched by hand below: the map gets the long chain, the
        // directory entry the long length.
        const auto f = b.addFile(b.root(), "big", "x");
        Bytes bytes = b.build();
        const std::uint16_t first = b.chain(f)[0];
        // Rounded up to take in the 64 header bytes ahead of the data: 6,400 full clusters and a
        // 6,401st holding the last 64 bytes.
        const std::uint32_t clusters = static_cast<std::uint32_t>((kData + 64 + 32767) / 32768);
        ASSERT_LE(first + clusters, b.clusterCount());
        for (std::uint32_t i = 0; i + 1 < clusters; ++i)
            setMapEntry(bytes, static_cast<std::uint16_t>(first + i), static_cast<std::uint16_t>(first + i + 1));
        setMapEntry(bytes, static_cast<std::uint16_t>(first + clusters - 1), 0);
        setLong(bytes, b.entryOffset(f), static_cast<std::uint32_t>(kData + 64));
        bytes[std::size_t{first} * 32768 + 64 + kData - 1] = 0x5A;  // the last data byte
        image = writeFile(dir + "/big.win", bytes);
    }

    struct Run {
        std::vector<std::string> args;
        std::string output;  // the file that receives the data
    };
    const Run runs[] = {
        {{"extract", image, "big", dir + "/big"}, dir + "/big"},
        {{"extract", "--style", "qlay+qemul", "-R", image, dir + "/tree"}, dir + "/tree/big"},
        {{"cat", image, "big"}, dir + "/cat"},
    };
    for (const Run& run : runs) {
        SCOPED_TRACE(run.args[0]);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Set in the child alone; the limit survives execv and so holds for the program from
            // its start.
            const rlimit limit{kLimit, kLimit};
            setrlimit(RLIMIT_AS, &limit);
            if (run.args[0] == "cat") {
                FILE* out = std::freopen(run.output.c_str(), "wb", stdout);
                if (out == nullptr) _exit(3);
            } else {
                if (std::freopen("/dev/null", "wb", stdout) == nullptr) _exit(3);
            }
            // The pointers refer to strings in run.args, which outlive the call. execv wants the
            // program name first and a null pointer last.
            std::vector<char*> argv{const_cast<char*>(ONDREL_CLI_PATH)};
            for (const std::string& a : run.args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(ONDREL_CLI_PATH, argv.data());
            // _exit skips the test framework's cleanup and the stdio buffers copied by fork.
            // Status 3 means a failed redirection, 4 a program that could not be started.
            _exit(4);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        ASSERT_TRUE(fs::exists(run.output));
        EXPECT_EQ(fs::file_size(run.output), kData);
        FILE* in = std::fopen(run.output.c_str(), "rb");
        ASSERT_NE(in, nullptr);
        std::fseek(in, -1, SEEK_END);
        // The marker differs from the zeros before it, so it shows that the export reached the
        // last cluster.
        EXPECT_EQ(std::fgetc(in), 0x5A);
        std::fclose(in);
        fs::remove(run.output);
    }
    fs::remove_all(dir);
#endif
}
