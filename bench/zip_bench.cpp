// The ZIP medium on an archive of 100,000 files in 100 folders, each with
// its SMS/QDOS field and an extended timestamp, as ondrel-cli zip writes
// them: opening it and listing its root (from a file, as the command line
// does), against unzip -l of the same archive, which lists every entry from
// the same central directory. The counter heap_bytes is what the open
// medium holds on the heap (glibc's count of bytes in use, after minus
// before); the goal is at most 16 MB plus 100 bytes an entry, and a root
// listing in under half the time of unzip -l.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "container/bytes.h"
#include "container/zip_medium.h"
#include "tests/support/zip_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

constexpr int kFolders = 100;
constexpr int kFilesPerFolder = 1000;
constexpr std::size_t kEntries = kFolders + kFolders * kFilesPerFolder;

// A temporary folder, removed when the program ends.
struct TempFolder {
    std::string path = makeTempDir("zipbench");
    ~TempFolder() { std::filesystem::remove_all(path); }
};

// Written once per run into the temporary folder.
const std::string& archivePath() {
    static const TempFolder temp;
    static const std::string path = [] {
        std::vector<ZipSpec> entries;
        entries.reserve(kEntries);
        for (int d = 0; d < kFolders; ++d) {
            const std::string folder = "prog" + std::to_string(d);
            entries.push_back({.name = folder + "/", .extra = timestampField(1500000000)});
            for (int f = 0; f < kFilesPerFolder; ++f) {
                const std::string name = folder + "_file" + std::to_string(f) + "_bas";
                QdosHeader h;
                putBe32(h.bytes().data(), 16);
                putBe16(h.bytes().data() + 14, static_cast<std::uint16_t>(name.size()));
                std::copy(name.begin(), name.end(), h.bytes().begin() + 16);
                putBe32(h.bytes().data() + 52, 1800000000);
                Bytes extra = qdosField(h);
                const Bytes stamp = timestampField(1500000000);
                extra.insert(extra.end(), stamp.begin(), stamp.end());
                entries.push_back({.name = folder + "/" + name, .data = Bytes(16, 'x'), .extra = extra});
            }
        }
        const std::string p = temp.path + "/100k.zip";
        writeZip(p, entries);
        return p;
    }();
    return path;
}

void ZipRootListing100k(benchmark::State& state) {
    const std::string& path = archivePath();
    std::size_t held = 0;
    for (auto _ : state) {
        const std::size_t before = mallinfo2().uordblks;
        auto medium = OpenZipMedium(FileSource::open(path));
        auto cursor = medium->OpenDirectory(medium->Root(), nullptr);
        std::uint32_t names = 0;
        for (std::uint32_t i = 0; i < cursor->Slots(); ++i) names += cursor->Entry(i).header.nameLength();
        benchmark::DoNotOptimize(names);
        held = mallinfo2().uordblks - before;
    }
    state.counters["heap_bytes"] = static_cast<double>(held);
    state.counters["limit_bytes"] = static_cast<double>((std::size_t{16} << 20) + 100 * kEntries);
}
BENCHMARK(ZipRootListing100k)->Unit(benchmark::kMillisecond);

void UnzipList100k(benchmark::State& state) {
    const std::string command = "unzip -l '" + archivePath() + "' >/dev/null 2>&1";
    if (std::system("command -v unzip >/dev/null 2>&1") != 0) {
        state.SkipWithError("unzip is not installed");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(std::system(command.c_str()));
}
BENCHMARK(UnzipList100k)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
