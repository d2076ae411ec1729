// Writes the containers that scripts/bench measures. The contents are
// pseudo-random and the same at every run.
//   ondrel-mkbench --help
//       the usage line (unknown options give it too, on stderr, exit 2)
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
//   ondrel-mkbench --text OUT.win
//       the tree the ZIP benchmark measures: 10,000 files of 1 to 8 KB of
//       text made of a small vocabulary (so that it deflates as QL texts and
//       programs do) in 110 directories
//   ondrel-mkbench --backwards OUT.win
//       one file of 600 MB in 16 KB clusters whose chain runs backwards:
//       no two neighbours in the chain are neighbours in the container
//   ondrel-mkbench --views OUT.win
//       the files the views are measured on: quill_doc, a Quill document of
//       20 MB whose text is zero bytes (a paragraph end each), and long_txt,
//       100 MB of text in lines
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "container/bytes.h"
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
    static const char* const kWords[] = {"PRINT",  "REMark", "DEFine", "PROCedure", "END",   "FOR",  "NEXT",
                                         "IF",     "THEN",   "the",    "QL",        "file",  "data", "window",
                                         "screen", "100",    "x",      "=",         "LET",   "GO",   "TO",
                                         "SUB",    "RETurn", "OPEN",   "#3",        "CLOSE", "INPUT"};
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

// A file whose data are written into the container file after its layout.
struct Deferred {
    std::uint16_t first = 0;  // its chain runs in order from here
    std::size_t size = 0;
};

class Generator {
public:
    // With deferred, files get their clusters in order from cluster
    // `deferFrom` on, and their data are made only when the container file
    // is written, so the generator holds no file's data but the current one.
    Generator(const Geometry& g, bool deferData, std::uint16_t deferFrom = 0)
        : builder(g), deferred_(deferData), next_(deferFrom) {}

    void file(ImageBuilder::Node dir, const std::string& name, std::size_t size, bool text = false) {
        if (deferred_) {
            const auto node = builder.addFile(dir, FileSpec{.name = name, .data = {0}});
            const std::uint32_t clusters =
                static_cast<std::uint32_t>((size + 64 + builder.clusterSize() - 1) / builder.clusterSize());
            std::vector<std::uint16_t> chain(clusters);
            for (std::uint32_t i = 0; i < clusters; ++i) chain[i] = static_cast<std::uint16_t>(next_ + i);
            builder.place(node, std::move(chain));
            builder.patchEntry(
                node, [size](QdosHeader& e) { putBe32(e.bytes().data(), static_cast<std::uint32_t>(size + 64)); });
            deferred.push_back({next_, size});
            next_ = static_cast<std::uint16_t>(next_ + clusters);
        } else {
            builder.addFile(dir,
                            FileSpec{.name = name, .data = text ? randomText(random, size) : randomData(random, size)});
        }
        ++totals.files;
        totals.dataBytes += size;
        totals.largest = std::max<std::uint64_t>(totals.largest, size);
    }

    // Writes the container to path.
    void write(const std::string& path) {
        builder.writeTo(path);
        if (deferred.empty()) return;
        FILE* out = std::fopen(path.c_str(), "r+b");
        if (out == nullptr) throw std::runtime_error("cannot write " + path);
        for (const Deferred& d : deferred) {
            const Bytes data = randomData(random, d.size);
            const auto offset = static_cast<off_t>(std::uint64_t{d.first} * builder.clusterSize() + 64);
            if (fseeko(out, offset, SEEK_SET) != 0 || std::fwrite(data.data(), 1, data.size(), out) != data.size()) {
                std::fclose(out);
                throw std::runtime_error("cannot write " + path);
            }
        }
        if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
    }
    ImageBuilder::Node dir(ImageBuilder::Node parent, const std::string& name) {
        ++totals.directories;
        return builder.addDir(parent, name);
    }

    ImageBuilder builder;
    std::mt19937 random{20240601};
    Totals totals;
    std::vector<Deferred> deferred;

private:
    bool deferred_;
    std::uint16_t next_;
};

void tree(Generator& gen, bool text) {
    const auto root = gen.builder.root();
    if (!text) gen.file(root, "big_dat", 8u << 20);
    for (int d = 0; d < 10; ++d) {
        const std::string top = "d" + std::to_string(d);
        const auto dir = gen.dir(root, top);
        if (!text) {
            for (int f = 0; f < 5; ++f)
                gen.file(dir, top + "_f" + std::to_string(f) + "_dat", treeFileSize(gen.random));
        }
        for (int s = 0; s < 10; ++s) {
            const std::string name = top + "_s" + std::to_string(s);
            const auto sub = gen.dir(dir, name);
            for (int f = 0; f < (text ? 100 : 50); ++f) {
                const std::string file = name + "_f" + std::to_string(f);
                if (text) {
                    gen.file(sub, file + "_txt", 1024 + gen.random() % 7168, true);
                } else {
                    gen.file(sub, file + "_dat", treeFileSize(gen.random));
                }
            }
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

// A file whose data are written into the container file after its layout,
// cluster by cluster: `fill` gives the data bytes from an offset.
struct PlacedFile {
    std::vector<std::uint16_t> chain;
    std::uint64_t size = 0;
    std::function<void(std::uint64_t offset, std::uint8_t* out, std::size_t n)> fill;
};

void placeFile(ImageBuilder& builder, const std::string& name, const PlacedFile& file) {
    const auto node = builder.addFile(builder.root(), FileSpec{.name = name, .data = {0}});
    builder.place(node, file.chain);
    const auto length = static_cast<std::uint32_t>(file.size + 64);
    builder.patchEntry(node, [length](QdosHeader& e) { putBe32(e.bytes().data(), length); });
}

// Writes the files' data in container order, through a buffer of 1 MiB, so
// that the container file is written as a copy of it would be: sequentially
// and in large writes (the page cache then holds it in large pages too).
void writePlaced(const std::string& path, std::uint32_t S, const std::vector<PlacedFile>& files) {
    struct Part {
        std::uint64_t offset;  // in the container
        const PlacedFile* file;
        std::uint64_t from;  // file bytes [from, to)
        std::uint64_t to;
    };
    std::vector<Part> parts;
    for (const PlacedFile& file : files) {
        for (std::size_t p = 0; p < file.chain.size(); ++p) {
            // The data start after the 64-byte header copy.
            const std::uint64_t from = std::max<std::uint64_t>(std::uint64_t{p} * S, 64);
            const std::uint64_t to = std::min<std::uint64_t>(std::uint64_t{p + 1} * S, file.size + 64);
            if (from < to)
                parts.push_back({std::uint64_t{file.chain[p]} * S + (from - std::uint64_t{p} * S), &file, from, to});
        }
    }
    std::sort(parts.begin(), parts.end(), [](const Part& a, const Part& b) { return a.offset < b.offset; });
    FILE* out = std::fopen(path.c_str(), "r+b");
    if (out == nullptr) throw std::runtime_error("cannot write " + path);
    constexpr std::size_t kBuffer = std::size_t{1} << 20;
    Bytes buffer;
    buffer.reserve(kBuffer + S);
    std::uint64_t start = 0;
    auto flush = [&] {
        if (buffer.empty()) return;
        if (fseeko(out, static_cast<off_t>(start), SEEK_SET) != 0 ||
            std::fwrite(buffer.data(), 1, buffer.size(), out) != buffer.size()) {
            std::fclose(out);
            throw std::runtime_error("cannot write " + path);
        }
        buffer.clear();
    };
    for (const Part& part : parts) {
        if (buffer.empty() || start + buffer.size() != part.offset || buffer.size() >= kBuffer) {
            flush();
            start = part.offset;
        }
        const auto n = static_cast<std::size_t>(part.to - part.from);
        buffer.resize(buffer.size() + n);
        part.file->fill(part.from - 64, buffer.data() + buffer.size() - n, n);
    }
    flush();
    if (std::fclose(out) != 0) throw std::runtime_error("cannot write " + path);
}

std::vector<std::uint16_t> clustersFrom(std::uint16_t first, std::uint64_t size, std::uint32_t S) {
    std::vector<std::uint16_t> chain(static_cast<std::size_t>((size + 64 + S - 1) / S));
    for (std::size_t i = 0; i < chain.size(); ++i) chain[i] = static_cast<std::uint16_t>(first + i);
    return chain;
}

// Bytes that depend only on their offset, so that a file is written in any
// order and the same at every run.
void offsetNoise(std::uint64_t offset, std::uint8_t* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        std::uint64_t x = (offset + i) / 8 * 0x9E3779B97F4A7C15ull;
        x ^= x >> 29;
        out[i] = static_cast<std::uint8_t>(x >> (8 * ((offset + i) % 8)));
    }
}

// --backwards and --views: the files, and the totals to print.
void writePlacedKind(const std::string& kind, const std::string& path, Totals& totals, std::uint16_t& clusters) {
    Geometry g;
    g.mediumName = "BENCH";
    g.sectorsPerCluster = 32;
    constexpr std::uint32_t S = 16384;
    constexpr std::uint16_t kFirst = 64;  // after the map and the root
    std::vector<PlacedFile> files;
    std::vector<std::string> names;
    if (kind == "--backwards") {
        PlacedFile file;
        file.size = std::uint64_t{600} << 20;
        file.chain = clustersFrom(kFirst, file.size, S);
        std::reverse(file.chain.begin(), file.chain.end());
        file.fill = offsetNoise;
        files.push_back(file);
        names.push_back("back_dat");
    } else {
        PlacedFile quill;
        quill.size = std::uint64_t{20} << 20;
        quill.chain = clustersFrom(kFirst, quill.size, S);
        const std::uint64_t textEnd = quill.size - 20;  // the text end + 20 may not pass the data
        quill.fill = [textEnd](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
            std::memset(out, 0, n);
            Bytes head(20, 0);
            putBe16(head.data(), 20);
            std::memcpy(head.data() + 2, "vrm1qdf0", 8);
            putBe32(head.data() + 10, static_cast<std::uint32_t>(textEnd));
            for (std::size_t i = 0; i < n && offset + i < head.size(); ++i) out[i] = head[offset + i];
        };
        PlacedFile text;
        text.size = std::uint64_t{100} << 20;
        text.chain = clustersFrom(static_cast<std::uint16_t>(kFirst + quill.chain.size()), text.size, S);
        text.fill = [](std::uint64_t offset, std::uint8_t* out, std::size_t n) {
            // Lines of 63 letters and a line feed.
            for (std::size_t i = 0; i < n; ++i) {
                const std::uint64_t at = offset + i;
                out[i] = at % 64 == 63 ? '\n' : static_cast<std::uint8_t>('a' + at % 26);
            }
        };
        files = {quill, text};
        names = {"quill_doc", "long_txt"};
    }
    std::size_t used = kFirst;
    for (const PlacedFile& f : files) used += f.chain.size();
    g.clusterCount = static_cast<std::uint16_t>(used + 16);
    ImageBuilder builder(g);
    for (std::size_t i = 0; i < files.size(); ++i) placeFile(builder, names[i], files[i]);
    builder.writeTo(path);
    writePlaced(path, S, files);
    for (const PlacedFile& f : files) {
        ++totals.files;
        totals.dataBytes += f.size;
        totals.largest = std::max(totals.largest, f.size);
    }
    clusters = builder.clusterCount();
}

}  // namespace

int main(int argc, char** argv) {
    static const char kUsage[] =
        "usage: ondrel-mkbench [--contiguous | --large | --qlay | --text | --backwards | --views] OUT.win\n";
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    const std::string kind = args.size() == 2 ? args[0] : "";
    const bool knownKind = args.size() == 1 || kind == "--contiguous" || kind == "--large" || kind == "--qlay" ||
                           kind == "--text" || kind == "--backwards" || kind == "--views";
    // An output name that looks like an option is one this program does not
    // know: it is never taken as the container to write.
    if (!knownKind || args.back().empty() || args.back()[0] == '-') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const char* out = argv[argc - 1];
    if (kind == "--backwards" || kind == "--views") {
        Totals t;
        std::uint16_t clusters = 0;
        writePlacedKind(kind, out, t, clusters);
        std::printf("%s: %llu bytes, %u clusters of 16384 bytes, %zu files, %llu data bytes, largest file %llu\n", out,
                    static_cast<unsigned long long>(std::uint64_t{clusters} * 16384), unsigned{clusters}, t.files,
                    static_cast<unsigned long long>(t.dataBytes), static_cast<unsigned long long>(t.largest));
        return 0;
    }
    Geometry g;
    g.mediumName = "BENCH";
    if (kind == "--large") {
        // 65,000 clusters: the map's 8 and the directories' come first, the
        // files' chains from cluster 1024 on.
        g.sectorsPerCluster = 32;
        g.clusterCount = 65000;
    } else {
        g.sectorsPerCluster = 4;
        g.spareClusters = 256;
        g.scatter = kind.empty() || kind == "--text";
    }
    Generator gen(g, kind == "--large", 1024);
    if (kind == "--large") {
        large(gen);
    } else if (kind == "--qlay") {
        qlay(gen);
    } else {
        tree(gen, kind == "--text");
    }
    gen.write(out);
    const Totals& t = gen.totals;
    const std::uint64_t bytes = std::uint64_t{gen.builder.clusterCount()} * gen.builder.clusterSize();
    std::printf(
        "%s: %llu bytes, %u clusters of %u bytes, %zu files, %zu directories, %llu data bytes, largest file %llu\n",
        out, static_cast<unsigned long long>(bytes), unsigned{gen.builder.clusterCount()}, gen.builder.clusterSize(),
        t.files, t.directories, static_cast<unsigned long long>(t.dataBytes),
        static_cast<unsigned long long>(t.largest));
    return 0;
}
