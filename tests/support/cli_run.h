// Runs ondrel-cli in-process for the tests, and keeps a container in a
// temporary folder for as long as a test needs it.
#pragma once

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "tests/support/image_builder.h"

namespace ondrel::test {

struct CliResult {
    int status;
    std::string out;
    std::string err;
};

// args without the program name.
inline CliResult runCli(std::vector<std::string> args) {
    args.insert(args.begin(), "ondrel-cli");
    std::ostringstream out, err;
    const int status = cli::run(args, out, err);
    return {status, out.str(), err.str()};
}

class TempImage {
public:
    explicit TempImage(const Bytes& image) : dir_(makeTempDir("cli")), path_(dir_ + "/image.win") {
        writeFile(path_, image);
    }
    ~TempImage() { std::filesystem::remove_all(dir_); }
    TempImage(const TempImage&) = delete;
    TempImage& operator=(const TempImage&) = delete;
    const std::string& path() const { return path_; }
    // A path beside the image, in the same temporary folder.
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::string path_;
};

}  // namespace ondrel::test
