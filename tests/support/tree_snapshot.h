// A folder tree as a map from relative path to content, for comparing what
// two ways of writing (or serving) a tree produced. Folders map to "/".
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "tests/support/image_builder.h"

namespace ondrel::test {

using TreeSnapshot = std::map<std::string, std::string>;

inline TreeSnapshot snapshotOf(const std::string& folder) {
    TreeSnapshot out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string key = std::filesystem::relative(e.path(), folder).string();
        if (e.is_directory()) {
            out[key] = "/";
        } else {
            const Bytes bytes = readFile(e.path().string());
            out[key] = std::string(bytes.begin(), bytes.end());
        }
    }
    return out;
}

}  // namespace ondrel::test
