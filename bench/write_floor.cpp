// The floor under a whole-tree extraction on this machine: what the file
// system charges for making the folders and writing the files of a
// container, with every file's data already in memory. It reads the tree
// first (not timed), then times making and writing it, one plain file per
// QL file, and prints the milliseconds.
//   ondrel-write-floor IMAGE FOLDER
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "container/container.h"

using namespace ondrel;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: ondrel-write-floor IMAGE FOLDER\n");
        return 2;
    }
    struct Item {
        std::string path;
        bool directory;
        std::vector<std::uint8_t> data;
    };
    std::vector<Item> items;
    Container container(FileSource::open(argv[1]));
    WalkOptions options;
    options.recursive = true;
    const std::string folder = argv[2];
    WalkTree(container.map(), container.root(), "", options, [&](const TreeEntry& t) {
        Item item{folder + "/" + t.path, IsDirectoryEntry(t.header), {}};
        if (!item.directory) item.data = OpenEntry(container.map(), t.header)->ReadAll();
        items.push_back(std::move(item));
    });

    const auto start = std::chrono::steady_clock::now();
    if (::mkdir(folder.c_str(), 0755) != 0) return 1;
    for (const Item& item : items) {
        if (item.directory) {
            if (::mkdir(item.path.c_str(), 0755) != 0) return 1;
            continue;
        }
        const int fd = ::open(item.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return 1;
        const std::size_t n = item.data.size() - 1;  // without ReadAll's closing zero
        if (::write(fd, item.data.data(), n) != static_cast<ssize_t>(n)) return 1;
        ::close(fd);
    }
    const auto end = std::chrono::steady_clock::now();
    std::printf("%.2f\n", std::chrono::duration<double, std::milli>(end - start).count());
    return 0;
}
