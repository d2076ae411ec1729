// Runs QLayDirectory over an arbitrary existing qlay.dir in a temporary
// folder: finds a name in it and stores an entry where FindName says, as
// the extraction does. The input is one byte n, n name bytes, a 64-byte
// QDOS header, then the contents of qlay.dir.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "container/error.h"
#include "extraction/qlay_directory.h"

namespace {

std::string gFolder;  // ends with '/'

void removeFolder() {
    std::error_code ec;
    std::filesystem::remove_all(gFolder, ec);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // In memory (/dev/shm) where the machine has it: the runs cost no disk writes.
    std::error_code ec;
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path where = std::filesystem::is_directory(memory, ec) && ::access(memory.c_str(), W_OK) == 0
                                            ? memory
                                            : std::filesystem::temp_directory_path();
    std::string pattern = (where / "ondrel-fuzz-qlay-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    gFolder = pattern + "/";
    std::atexit(removeFolder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace ondrel;
    if (size < 1) return 0;
    const std::size_t nameLength = data[0] % 48;
    if (size < 1 + nameLength + QdosHeader::kSize) return 0;
    const std::string name(reinterpret_cast<const char*>(data + 1), nameLength);
    const QdosHeader header(data + 1 + nameLength);
    const std::uint8_t* contents = data + 1 + nameLength + QdosHeader::kSize;
    const std::size_t contentSize = size - 1 - nameLength - QdosHeader::kSize;
    const std::string path = gFolder + kQLayDirName;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(contents), static_cast<std::streamsize>(contentSize));
        if (!out) std::abort();
    }
    {
        QLayDirectory dir(gFolder);
        if (dir.IsUsable() != (contentSize % 64 == 0)) std::abort();
        if (!dir.IsUsable()) return 0;
        const auto found = dir.FindName(name);
        try {
            dir.StoreEntry(found.index, header, name);
        } catch (const QlwaError&) {
            if (found.index < kMaxQLayRecords) std::abort();  // only a full qlay.dir refuses
            return 0;
        }
        // The entry stored is found again where it was stored (unless it
        // reads as a free record).
        const QdosHeader stored = QLayRecord(header, name);
        const auto again = dir.FindName(name);
        if (!IsEmptyEntry(stored) && (!again.found || again.index != found.index)) std::abort();
    }
    const auto after = std::filesystem::file_size(path);
    if (after % 64 != 0 || after > contentSize + 64) std::abort();
    return 0;
}
