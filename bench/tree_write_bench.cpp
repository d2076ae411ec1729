// The two ways a tree extraction can make its new files, side by side: in
// place under the final name (O_CREAT | O_EXCL | O_NOFOLLOW) or as an
// unnamed file (O_TMPFILE) linked under its name once written. Each run
// writes 1,500 files of 1 to 4 KB in 10 folders (150 each, within a qlay.dir's 159 records) into a fresh folder on the
// file system of the folder given by ONDREL_BENCH_WRITE_DIR (default /tmp;
// scripts/bench passes an ext4 folder and /dev/shm); removing the tree
// between runs is not timed.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "container/qxl_medium.h"
#include "container/source.h"
#include "extraction/output_file.h"
#include "extraction/tree_export.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

const Bytes& treeImage() {
    static const Bytes image = [] {
        Geometry g;
        g.sectorsPerCluster = 4;
        ImageBuilder b(g);
        for (int d = 0; d < 10; ++d) {
            const auto dir = b.addDir(b.root(), "dir" + std::to_string(d));
            for (int f = 0; f < 150; ++f) {
                FileSpec entry;
                entry.name = "file" + std::to_string(f) + "_dat";
                entry.data =
                    patternData(1024 + static_cast<std::size_t>((f * 37) % 3072), static_cast<std::uint8_t>(f));
                entry.updateDate = 2000000000u + static_cast<std::uint32_t>(f);
                b.addFile(dir, std::move(entry));
            }
        }
        return b.build();
    }();
    return image;
}

std::string benchFolder() {
    const char* dir = std::getenv("ONDREL_BENCH_WRITE_DIR");
    return std::string(dir != nullptr && *dir != '\0' ? dir : "/tmp") + "/ondrel-write-bench";
}

void ExtractTree(benchmark::State& state) {
    SetNewFileMethod(state.range(0) == 0 ? NewFileMethod::InPlace : NewFileMethod::Unnamed);
    QxlMedium container(std::make_unique<MemorySource>(treeImage()));
    const std::string out = benchFolder();
    std::filesystem::remove_all(out);
    ExtractOptions options;
    options.SetValue(static_cast<int>(state.range(1)));
    for (auto _ : state) {
        const TreeExportSummary s = ExportTree(container, container.Root(), options, out);
        if (s.errors != 0) {
            state.SkipWithError("the tree was not written whole");
            break;
        }
        state.PauseTiming();
        std::filesystem::remove_all(out);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 1500);
    SetNewFileMethod(NewFileMethod::InPlace);
}
// method: 0 in place, 1 unnamed; style: 1 simple, 3 qlay, 4 qemul (the options' values).
BENCHMARK(ExtractTree)
    ->ArgNames({"unnamed", "style"})
    ->ArgsProduct({{0, 1}, {1, 3, 4}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
