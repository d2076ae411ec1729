// Writes the containers that scripts/bench measures. The contents are
// pseudo-random and the same at every run.
//   ondrel-mkbench [--contiguous] OUT.win
//       about 5,000 files (most of a few kilobytes, some of a few hundred,
//       one of 8 MB) in 110 nested directories, 2 KB clusters allocated in
//       a scattered order, about 110 MB in all
//   ondrel-mkbench --large OUT.win
//       about 1 GB in 16 KB clusters, chains in order: a 100 MB file, a
//       directory of 10,000 files and 40,000 more in 400 directories two
//       levels deep (50,001 files)
//   ondrel-mkbench --qlay OUT.win
//       10,000 files of 1 to 8 KB in 100 folders, for the qlay.dir styles
#include <cstdio>
#include <random>
#include <string>

#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

Bytes randomData(std::mt19937& random, std::size_t n) {
    Bytes data(n);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const std::uint32_t v = random();
        data[i] = static_cast<std::uint8_t>(v);
        data[i + 1] = static_cast<std::uint8_t>(v >> 8);
        data[i + 2] = static_cast<std::uint8_t>(v >> 16);
        data[i + 3] = static_cast<std::uint8_t>(v >> 24);
    }
    for (; i < n; ++i) data[i] = static_cast<std::uint8_t>(random());
    return data;
}

// Mostly small files, a quarter of medium ones, a few of over 64 KB.
std::size_t treeFileSize(std::mt19937& random) {
    const std::uint32_t kind = random() % 100;
    if (kind < 70) return 1024 + random() % 7168;
    if (kind < 95) return 8192 + random() % 57344;
    return 65536 + random() % 131072;
}

struct Totals {
    std::size_t files = 0;
    std::size_t directories = 0;
    std::uint64_t dataBytes = 0;
    std::uint64_t largest = 0;
};

class Generator {
public:
    explicit Generator(const Geometry& g) : builder(g) {}

    void file(ImageBuilder::Node dir, const std::string& name, std::size_t size) {
        builder.addFile(dir, FileSpec{.name = name, .data = randomData(random, size)});
        ++totals.files;
        totals.dataBytes += size;
        totals.largest = std::max<std::uint64_t>(totals.largest, size);
    }
    ImageBuilder::Node dir(ImageBuilder::Node parent, const std::string& name) {
        ++totals.directories;
        return builder.addDir(parent, name);
    }

    ImageBuilder builder;
    std::mt19937 random{20240601};
    Totals totals;
};

void tree(Generator& gen) {
    const auto root = gen.builder.root();
    gen.file(root, "big_dat", 8u << 20);
    for (int d = 0; d < 10; ++d) {
        const std::string top = "d" + std::to_string(d);
        const auto dir = gen.dir(root, top);
        for (int f = 0; f < 5; ++f) gen.file(dir, top + "_f" + std::to_string(f) + "_dat", treeFileSize(gen.random));
        for (int s = 0; s < 10; ++s) {
            const std::string name = top + "_s" + std::to_string(s);
            const auto sub = gen.dir(dir, name);
            for (int f = 0; f < 50; ++f) gen.file(sub, name + "_f" + std::to_string(f) + "_dat", treeFileSize(gen.random));
        }
    }
}

// Files of one 16 KB cluster, with one in ten of two.
std::size_t largeFileSize(std::mt19937& random) {
    return random() % 10 == 0 ? 16384 + random() % 16000 : 1024 + random() % 15000;
}

void large(Generator& gen) {
    const auto root = gen.builder.root();
    gen.file(root, "big_dat", 100u << 20);
    const auto many = gen.dir(root, "many");
    for (int f = 0; f < 10000; ++f) gen.file(many, "many_f" + std::to_string(f), largeFileSize(gen.random));
    for (int d = 0; d < 40; ++d) {
        const std::string top = "d" + std::to_string(d);
        const auto dir = gen.dir(root, top);
        for (int s = 0; s < 10; ++s) {
            const std::string name = top + "_s" + std::to_string(s);
            const auto sub = gen.dir(dir, name);
            for (int f = 0; f < 100; ++f) gen.file(sub, name + "_f" + std::to_string(f), largeFileSize(gen.random));
        }
    }
}

void qlay(Generator& gen) {
    const auto root = gen.builder.root();
    for (int d = 0; d < 100; ++d) {
        const std::string name = "f" + std::to_string(d);
        const auto dir = gen.dir(root, name);
        for (int f = 0; f < 100; ++f)
            gen.file(dir, name + "_file" + std::to_string(f) + "_txt", 1024 + gen.random() % 7168);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc == 3 ? argv[1] : "";
    if (argc != 2 && kind != "--contiguous" && kind != "--large" && kind != "--qlay") {
        std::fprintf(stderr, "usage: ondrel-mkbench [--contiguous | --large | --qlay] OUT.win\n");
        return 2;
    }
    const char* out = argv[argc - 1];
    Geometry g;
    g.mediumName = "BENCH";
    if (kind == "--large") {
        g.sectorsPerCluster = 32;
        g.spareClusters = 2048;
    } else {
        g.sectorsPerCluster = 4;
        g.spareClusters = 256;
        g.scatter = kind.empty();
    }
    Generator gen(g);
    if (kind == "--large") {
        large(gen);
    } else if (kind == "--qlay") {
        qlay(gen);
    } else {
        tree(gen);
    }
    const Bytes image = gen.builder.build();
    writeFile(out, image);
    const Totals& t = gen.totals;
    std::printf("%s: %zu bytes, %u clusters of %u bytes, %zu files, %zu directories, %llu data bytes, largest file %llu\n",
                out, image.size(), unsigned{gen.builder.clusterCount()}, gen.builder.clusterSize(), t.files,
                t.directories, static_cast<unsigned long long>(t.dataBytes),
                static_cast<unsigned long long>(t.largest));
    return 0;
}
