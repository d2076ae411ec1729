// The container of the information reports' worked example: medium WIN1
// (the other 16 name bytes blanks), update check halves 466 and 86, one
// sector per cluster, 800 clusters of which 300 are free, and a root
// directory of length 1536 (23 slots, 17 in use). Among the root's entries:
// "exe" (executable, length 1088, data space 512), "dir" (a directory of
// length 640, 9 slots, 2 in use) and "odd" (type 7, length 200).
#pragma once

#include <string>

#include "tests/support/image_builder.h"

namespace ondrel::test {

inline Bytes win1Image() {
    Geometry g;
    g.sectorsPerCluster = 1;
    g.clusterCount = 800;
    g.mediumName = "WIN1";
    g.updateCheck = (466u << 16) | 86u;
    ImageBuilder b(g);
    const auto root = b.root();
    const FileSpec exe = executable("exe", Bytes(1024, 0x4E), 512);
    b.addFile(root, exe);
    b.addFreeSlot(root);
    const auto dir = b.addDir(root, "dir");
    b.addFile(dir, "dir_a", "a");
    for (int i = 0; i < 7; ++i) b.addFreeSlot(dir);
    b.addFile(dir, "dir_b", "b");
    FileSpec odd;
    odd.name = "odd";
    odd.type = 7;
    odd.data.assign(136, 'x');
    b.addFile(root, odd);
    for (int i = 1; i <= 14; ++i) {
        b.addFile(root, "f" + std::to_string(i), "data");
        if (i % 3 == 0) b.addFreeSlot(root);
    }
    b.addFreeSlot(root);
    Bytes image = b.build();
    setWord(image, 44, 300);  // free cluster count
    return image;
}

}  // namespace ondrel::test
