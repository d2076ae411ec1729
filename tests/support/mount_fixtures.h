// Containers for the mount's tests.
#pragma once

#include <string>

#include "tests/support/image_builder.h"

namespace ondrel::test {

// Names a PC folder cannot take as they are: separators, dots, empty names,
// duplicates without regard to case, qlay.dir, a Q-emuLator name taken
// already, long names, accented letters in both sets, an empty file without
// a chain, and a folder whose name clashes with a file's.
inline Bytes hostileNamesImage() {
    ImageBuilder b;
    for (const std::string name : {"../x", "/etc/x", "a/b", "", ".", "..", "Dup", "DUP", "dup", "qlay.dir", "prog.QEM",
                                   "caf\xE9", "\x83t\xE9"}) {
        b.addFile(b.root(), name, "data of " + name);
    }
    const FileSpec prog = executable("prog", bytesOf("executable"), 1024);
    b.addFile(b.root(), prog);
    for (const char last : {'1', '2'}) b.addFile(b.root(), std::string(40, 'L') + last, std::string("long ") + last);
    FileSpec empty;
    empty.name = "empty";
    empty.allocate = false;
    b.addFile(b.root(), empty);
    const auto sub = b.addDir(b.root(), "../up");
    b.addFile(sub, "../../deep", "deep data");
    b.addDir(b.root(), "DUP");
    return b.build();
}

// A folder "docs" whose chain ends after its first cluster (7 of its 10
// entries readable), a folder "lost" without a chain, a file "big" of 1,400
// bytes whose chain ends after 960 of them, a file "long" of 20,000 bytes
// whose chain ends after 10,176 (two pages and a half), and intact files
// beside them.
struct DamagedMountImage {
    Bytes image;
    Bytes big;       // the data of "big"
    Bytes longData;  // the data of "long"
};
inline DamagedMountImage damagedMountImage() {
    ImageBuilder b;
    const auto docs = b.addDir(b.root(), "docs");
    for (int i = 0; i < 10; ++i) b.addFile(docs, "f" + std::to_string(i), "text " + std::to_string(i));
    const auto lost = b.addDir(b.root(), "lost");
    b.addFile(lost, "x", "x");
    FileSpec big;
    big.name = "big";
    for (int i = 0; i < 1400; ++i) big.data.push_back(static_cast<std::uint8_t>(i * 7));
    const auto bigNode = b.addFile(b.root(), big);
    FileSpec longFile;
    longFile.name = "long";
    for (int i = 0; i < 20000; ++i) longFile.data.push_back(static_cast<std::uint8_t>(i * 13 + 5));
    const auto longNode = b.addFile(b.root(), longFile);
    b.addFile(b.root(), "sibling", "still here");
    Bytes image = b.build();
    setMapEntry(image, b.chain(docs)[0], 0);
    setWord(image, b.entryOffset(lost) + 58, 0);
    setMapEntry(image, b.chain(bigNode)[1], 0);
    setMapEntry(image, b.chain(longNode)[19], 0);
    return {image, big.data, longFile.data};
}

// count files of different sizes (i * step + 1 bytes) and contents, in
// scattered chains; with inFolders every other file lies in a folder of its
// own. paths holds each file's PC path.
struct ManyFilesImage {
    Bytes image;
    std::vector<Bytes> contents;
    std::vector<std::string> paths;
};
inline ManyFilesImage manyFilesImage(int count, std::size_t step, bool inFolders) {
    Geometry g;
    g.scatter = true;
    ImageBuilder b(g);
    ManyFilesImage out;
    for (int i = 0; i < count; ++i) {
        FileSpec f;
        f.name = "f" + std::to_string(i);
        f.data.resize(static_cast<std::size_t>(i) * step + 1);
        for (std::size_t k = 0; k < f.data.size(); ++k) f.data[k] = static_cast<std::uint8_t>(k * 31 + i);
        const bool own = inFolders && i % 2 == 0;
        b.addFile(own ? b.addDir(b.root(), "d" + std::to_string(i)) : b.root(), f);
        out.paths.push_back(own ? "d" + std::to_string(i) + "/" + f.name : f.name);
        out.contents.push_back(std::move(f.data));
    }
    out.image = b.build();
    return out;
}

}  // namespace ondrel::test
