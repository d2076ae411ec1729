// Writes the large container that scripts/bench measures: about 5,000 files
// (most of a few kilobytes, some of a few hundred, one of 8 MB) in 110
// nested directories, 2 KB clusters allocated in a scattered order, about
// 100 MB in all. The contents are pseudo-random and the same at every run.
// With --text, the tree the ZIP benchmark measures: 10,000 files of 1-8 KB
// of text made of a small vocabulary (so that it deflates as QL texts and
// programs do) in 110 directories.
//   ondrel-mkbench [--contiguous | --text] OUT.win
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

// Words picked at random, separated by spaces and line ends.
Bytes randomText(std::mt19937& random, std::size_t n) {
    static const char* const kWords[] = {"PRINT", "REMark", "DEFine", "PROCedure", "END", "FOR", "NEXT", "IF",
                                         "THEN", "the", "QL", "file", "data", "window", "screen", "100", "x", "=",
                                         "LET", "GO", "TO", "SUB", "RETurn", "OPEN", "#3", "CLOSE", "INPUT"};
    Bytes text;
    while (text.size() < n) {
        const std::string word = kWords[random() % std::size(kWords)];
        text.insert(text.end(), word.begin(), word.end());
        text.push_back(random() % 8 == 0 ? '\n' : ' ');
    }
    text.resize(n);
    return text;
}

// Mostly small files, a quarter of medium ones, a few of over 64 KB.
std::size_t fileSize(std::mt19937& random) {
    const std::uint32_t kind = random() % 100;
    if (kind < 70) return 1024 + random() % 7168;
    if (kind < 95) return 8192 + random() % 57344;
    return 65536 + random() % 131072;
}

}  // namespace

int main(int argc, char** argv) {
    const bool contiguous = argc == 3 && std::string(argv[1]) == "--contiguous";
    const bool text = argc == 3 && std::string(argv[1]) == "--text";
    if (argc != 2 && !contiguous && !text) {
        std::fprintf(stderr, "usage: ondrel-mkbench [--contiguous | --text] OUT.win\n");
        return 2;
    }
    const char* out = argv[argc - 1];
    std::mt19937 random(20240601);
    Geometry g;
    g.sectorsPerCluster = 4;
    g.spareClusters = 256;
    g.mediumName = "BENCH";
    g.scatter = !contiguous;
    ImageBuilder b(g);
    const auto root = b.root();
    std::size_t files = 0, directories = 0;
    std::uint64_t dataBytes = 0, largest = 0;
    auto add = [&](ImageBuilder::Node dir, const std::string& name, std::size_t size) {
        FileSpec fileSpec{.name = name, .data = randomData(random, size)};
        b.addFile(dir, std::move(fileSpec));
        ++files;
        dataBytes += size;
        largest = std::max<std::uint64_t>(largest, size);
    };
    auto addText = [&](ImageBuilder::Node dir, const std::string& name) {
        FileSpec fileSpec{.name = name, .data = randomText(random, 1024 + random() % 7168)};
        dataBytes += fileSpec.data.size();
        largest = std::max<std::uint64_t>(largest, fileSpec.data.size());
        b.addFile(dir, std::move(fileSpec));
        ++files;
    };
    if (!text) add(root, "big_dat", 8u << 20);
    for (int d = 0; d < 10; ++d) {
        const std::string top = "d" + std::to_string(d);
        const auto dir = b.addDir(root, top);
        ++directories;
        if (!text) {
            for (int f = 0; f < 5; ++f) add(dir, top + "_f" + std::to_string(f) + "_dat", fileSize(random));
        }
        for (int s = 0; s < 10; ++s) {
            const std::string name = top + "_s" + std::to_string(s);
            const auto sub = b.addDir(dir, name);
            ++directories;
            for (int f = 0; f < (text ? 100 : 50); ++f) {
                const std::string file = name + "_f" + std::to_string(f);
                if (text) {
                    addText(sub, file + "_txt");
                } else {
                    add(sub, file + "_dat", fileSize(random));
                }
            }
        }
    }
    const Bytes image = b.build();
    writeFile(out, image);
    std::printf("%s: %zu bytes, %u clusters of %u bytes, %zu files, %zu directories, %llu data bytes, largest file %llu\n",
                out, image.size(), unsigned{b.clusterCount()}, b.clusterSize(), files, directories,
                static_cast<unsigned long long>(dataBytes), static_cast<unsigned long long>(largest));
    return 0;
}
