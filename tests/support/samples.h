// Third-party sample files that some tests cross-check against. They live
// outside the project: in the folder $ONDREL_SAMPLES names or, when it is
// unset, in ../shared/samples beside the source tree. A test that needs them
// begins with ONDREL_NEED_SAMPLES(name), which declares `name` as the folder's
// path; when the folder is missing the test is skipped, naming the folder it
// looked for, so a plain clone of the project still passes. With
// ONDREL_REQUIRE_SAMPLES=1 in the environment (.ci/run sets it when the folder
// is there) a missing folder fails the test instead: the cross-checks cannot
// stop running unnoticed.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace ondrel::test {

inline std::string samplesDir() {
    const char* chosen = std::getenv("ONDREL_SAMPLES");
    return chosen != nullptr && *chosen != '\0' ? std::string(chosen) : std::string(ONDREL_DEFAULT_SAMPLES_DIR);
}

inline bool samplesRequired() {
    const char* required = std::getenv("ONDREL_REQUIRE_SAMPLES");
    return required != nullptr && std::string(required) == "1";
}

}  // namespace ondrel::test

#define ONDREL_NEED_SAMPLES(name)                                                                   \
    const std::string name = ::ondrel::test::samplesDir();                                          \
    if (!std::filesystem::is_directory(name)) {                                                     \
        if (::ondrel::test::samplesRequired())                                                      \
            FAIL() << "sample folder " << name << " not found, and ONDREL_REQUIRE_SAMPLES=1";       \
        GTEST_SKIP() << "sample folder " << name << " not found (ONDREL_SAMPLES can name another)"; \
    }
