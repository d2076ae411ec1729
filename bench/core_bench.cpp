// Benchmarks of the core: listing a directory of 65,535 slots; ReadAll and
// EntryData::Stream of a 16 MB file with 1 and 64 sectors per cluster, over
// contiguous and scattered chains, from memory and from a file; the hex view
// of 8192 bytes; decoding a Quill document of 1 MB; opening a floppy image
// (DD, ED) and a microdrive cartridge and listing the root, with the bytes
// each reads of the image.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>

#include "container/container.h"
#include "container/entry_data.h"
#include "container/floppy_medium.h"
#include "container/mdv_medium.h"
#include "container/qxl_medium.h"
#include "tests/support/demo_image.h"
#include "tests/support/floppy_builder.h"
#include "tests/support/image_builder.h"
#include "tests/support/mdv_builder.h"
#include "viewer/quill.h"
#include "viewer/view_content.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Reads from bytes held elsewhere, so that opening a container in a loop
// does not copy it.
class SharedSource : public ByteSource {
public:
    explicit SharedSource(const Bytes& bytes) : bytes_(bytes) {}
    std::size_t readAt(std::uint64_t offset, std::uint8_t* dst, std::size_t n) override {
        ++reads_;
        if (offset >= bytes_.size()) return 0;
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(n, bytes_.size() - offset));
        std::memcpy(dst, bytes_.data() + offset, count);
        bytesRead_ += count;
        return count;
    }
    std::uint64_t size() const override { return bytes_.size(); }
    std::uint64_t bytesRead() const { return bytesRead_; }

private:
    const Bytes& bytes_;
    std::uint64_t bytesRead_ = 0;
};

Bytes randomBytes(std::size_t n, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes data(n);
    for (auto& b : data) b = static_cast<std::uint8_t>(random());
    return data;
}

void ListDirectory65535(benchmark::State& state) {
    Geometry g;
    g.sectorsPerCluster = 64;
    ImageBuilder b(g);
    for (int i = 0; i < kMaxDirectorySlots; ++i) {
        FileSpec fileSpec;
        fileSpec.name = "file_" + std::to_string(i) + "_dat";
        fileSpec.allocate = false;
        b.addFile(b.root(), std::move(fileSpec));
    }
    const Bytes image = b.build();
    for (auto _ : state) {
        const std::unique_ptr<Medium> medium = OpenMedium(std::make_unique<SharedSource>(image));
        std::int64_t n = 0;
        ListMediumDirectory(*medium, medium->Root(),
                            [&](std::uint32_t, const MediumEntry& e) { n += e.header.nameLength(); });
        benchmark::DoNotOptimize(n);
    }
    state.SetItemsProcessed(state.iterations() * kMaxDirectorySlots);
}
BENCHMARK(ListDirectory65535)->Unit(benchmark::kMillisecond);

// Opens a medium and lists its root; counts the entries and the bytes read
// of the image (the header, the map and the root's blocks only).
template <class Open>
void listRoot(benchmark::State& state, const Bytes& image, Open open) {
    std::uint64_t bytesRead = 0;
    for (auto _ : state) {
        auto source = std::make_unique<SharedSource>(image);
        SharedSource* counted = source.get();
        auto medium = open(std::move(source));
        auto cursor = medium->OpenDirectory(medium->Root(), nullptr);
        std::int64_t n = 0;
        for (std::uint32_t i = 0; i < cursor->Slots(); ++i) n += cursor->Entry(i).header.nameLength();
        cursor->Finish();
        benchmark::DoNotOptimize(n);
        bytesRead = counted->bytesRead();
    }
    state.counters["image_bytes"] = static_cast<double>(image.size());
    state.counters["bytes_read"] = static_cast<double>(bytesRead);
}

// Argument: 0 for DD, 2 for ED; the root holds 400 files of one block.
void FloppyListRoot(benchmark::State& state) {
    FloppyBuilder b(state.range(0) == 0 ? FloppyDensity::DD : FloppyDensity::ED);
    for (int i = 0; i < 400; ++i)
        b.addFile(b.root(), FileSpec{.name = "file_" + std::to_string(i), .data = Bytes(900, 1)});
    listRoot(state, b.build(), OpenFloppyMedium);
}
BENCHMARK(FloppyListRoot)->Arg(0)->Arg(2)->Unit(benchmark::kMicrosecond);

// A cartridge of 60 files.
void MdvListRoot(benchmark::State& state) {
    MdvBuilder b;
    for (int i = 0; i < 60; ++i) b.addFile(FileSpec{.name = "file_" + std::to_string(i), .data = Bytes(900, 1)});
    listRoot(state, b.build(), OpenMdvMedium);
}
BENCHMARK(MdvListRoot)->Unit(benchmark::kMicrosecond);

// Arguments: sectors per cluster, scattered (0/1), from a file (0/1),
// streamed through EntryData instead of read whole (0/1).
void Read16MB(benchmark::State& state) {
    Geometry g;
    g.sectorsPerCluster = static_cast<std::uint16_t>(state.range(0));
    g.scatter = state.range(1) != 0;
    ImageBuilder b(g);
    FileSpec fileSpec{.name = "big", .data = randomBytes((16u << 20) - 64, 7)};
    const auto node = b.addFile(b.root(), std::move(fileSpec));
    const Bytes image = b.build();
    std::string path;
    std::unique_ptr<ByteSource> source;
    if (state.range(2) != 0) {
        path =
            (std::filesystem::temp_directory_path() / ("ondrel-bench-" + std::to_string(::getpid()) + ".win")).string();
        writeFile(path, image);
        source = FileSource::open(path);
    } else {
        source = std::make_unique<SharedSource>(image);
    }
    TQlwaMap map(std::move(source));
    const QdosHeader entry = b.entry(node);
    const bool stream = state.range(3) != 0;
    for (auto _ : state) {
        if (stream) {
            EntryData data(std::make_unique<QxlEntryReader>(map, entry));
            std::uint64_t sum = 0;
            data.Stream([&](const std::uint8_t* p, std::size_t n) { sum += p[n - 1]; });
            benchmark::DoNotOptimize(sum);
        } else {
            TQlwaCachedFile file(map, entry.firstCluster(), entry.length());
            const Bytes data = file.ReadAll();
            benchmark::DoNotOptimize(data.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t{entry.length() - 64});
    state.counters["reads"] =
        benchmark::Counter(static_cast<double>(map.source().readCount()), benchmark::Counter::kAvgIterations);
    if (!path.empty()) std::filesystem::remove(path);
}
BENCHMARK(Read16MB)
    ->ArgNames({"spc", "scattered", "file", "stream"})
    ->ArgsProduct({{1, 64}, {0, 1}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

void HexView8192(benchmark::State& state) {
    const Bytes data = randomBytes(20000, 3);
    for (auto _ : state) {
        const HexViewContent view = HexView(data, 1);
        benchmark::DoNotOptimize(view.lines.data());
    }
    state.SetBytesProcessed(state.iterations() * 8192);
}
BENCHMARK(HexView8192)->Unit(benchmark::kMicrosecond);

void DecodeQuill1MB(benchmark::State& state) {
    std::string body;
    const std::string paragraph =
        "The \x0Fquick\x0F brown \x12"
        "fox\x12 jumps over the \x10lazy\x10 dog;\tthen \x11it\x11 rests.";
    while (body.size() < (1u << 20)) {
        body += paragraph;
        body.push_back('\0');
    }
    const Bytes doc = quillDocument(body);
    for (auto _ : state) {
        const auto runs = DecodeQuillDocument(doc);
        benchmark::DoNotOptimize(runs->data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(doc.size()));
}
BENCHMARK(DecodeQuill1MB)->Unit(benchmark::kMillisecond);

}  // namespace
