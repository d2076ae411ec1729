// Writes a container of a given size for the web page's benchmark: a small
// tree at the root (a text file, a directory of a few files) and the rest of
// the space in large data files, so that the container is that size and
// mostly full.
//   ondrel-mksized MEGABYTES OUT.win
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "tests/support/helper_args.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

int main(int argc, char** argv) {
    const long megabytes = argc == 3 ? std::strtol(argv[1], nullptr, 10) : 0;
    const int usage = HelperUsage(argc, argv, megabytes >= 1 && megabytes <= 2000, 1,
                                  "usage: ondrel-mksized MEGABYTES(1-2000) OUT.win\n");
    if (usage >= 0) return usage;
    const std::uint64_t size = static_cast<std::uint64_t>(megabytes) << 20;
    // 32 KB clusters from 64 MB on (at most 65,535 of them), 2 KB below.
    Geometry geometry;
    geometry.sectorsPerCluster = megabytes >= 64 ? 64 : 4;
    const std::uint64_t clusterSize = 512u * geometry.sectorsPerCluster;
    geometry.clusterCount = static_cast<std::uint16_t>(size / clusterSize);
    geometry.spareClusters = 0;
    ImageBuilder builder(geometry);

    std::mt19937 random(1961);
    const auto bytes = [&](std::size_t n) {
        Bytes data(n);
        for (auto& b : data) b = static_cast<std::uint8_t>(random());
        return data;
    };
    builder.addFile(builder.root(), "README_txt", "A container of " + std::to_string(megabytes) + " MB.\n");
    const auto docs = builder.addDir(builder.root(), "docs");
    for (int i = 0; i < 8; ++i)
        builder.addFile(docs, "docs_note_" + std::to_string(i) + "_txt", "Note " + std::to_string(i) + "\n");

    // The data files take what is left, less room for the map, the
    // directories and each file's header and last cluster.
    const std::uint64_t reserve = clusterSize * 64 + size / 64;
    std::uint64_t left = size > reserve ? size - reserve : 0;
    const std::uint64_t piece = std::min<std::uint64_t>(std::uint64_t{32} << 20, std::max<std::uint64_t>(left / 4, 1));
    const auto data = builder.addDir(builder.root(), "data");
    for (int i = 0; left >= piece; ++i, left -= piece) {
        builder.addFile(data, FileSpec{"data_part_" + std::to_string(i) + "_bin", bytes(piece - 64)});
    }
    const Bytes image = builder.build();
    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    if (!out.flush()) {
        std::fprintf(stderr, "ondrel-mksized: cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
