// ondrel-cli when its standard output cannot take what it writes (a full
// disk, a closed pipe end): the command fails instead of reporting success.
#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <streambuf>
#include <utility>
#include <vector>

#include "cli/cli.h"
#include "tests/support/cli_run.h"
#include "tests/support/image_builder.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

// Takes the first `room` bytes, then refuses every write, as /dev/full or a
// full disk behind a redirection does.
class FullBuffer : public std::streambuf {
public:
    explicit FullBuffer(std::size_t room) : room_(room) {}
    std::size_t taken = 0;

protected:
    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (taken == room_) return traits_type::eof();
        ++taken;
        return c;
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        std::streamsize done = 0;
        while (done < n && !traits_type::eq_int_type(overflow(traits_type::to_int_type(s[done])), traits_type::eof())) {
            ++done;
        }
        return done;
    }

private:
    std::size_t room_;
};

}  // namespace

TEST(CliOutput, AFailedWriteToStandardOutputIsAnError) {
    ImageBuilder b;
    b.addFile(b.root(), "big", std::string(3000, 'x'));
    const auto docs = b.addDir(b.root(), "docs");
    b.addFile(docs, "docs_a", "a");
    TempImage image(b.build());
    // find and check keep 1 for what they found, so their trouble is 2, as grep's.
    const std::vector<std::pair<std::vector<std::string>, int>> cases = {
        {{"cat", image.path(), "big"}, 1},
        {{"ls", "-R", image.path()}, 1},
        {{"view", "--as", "hex", image.path(), "big"}, 1},
        {{"info", image.path()}, 1},
        {{"find", image.path(), "*"}, 2},
        {{"check", image.path()}, 2}};
    for (const auto& [args, status] : cases) {
        for (const std::size_t room : {std::size_t{0}, std::size_t{5}}) {
            FullBuffer full(room);
            std::ostream out(&full);
            std::ostringstream err;
            std::vector<std::string> argv{"ondrel-cli"};
            argv.insert(argv.end(), args.begin(), args.end());
            EXPECT_EQ(cli::run(argv, out, err), status) << args[0] << " room " << room;
            EXPECT_EQ(err.str(), "ondrel-cli: Error in writing file: standard output\n") << args[0];
        }
    }
}

// A command given too few arguments names the one missing, also where an
// optional PATH comes before it; a word that is no command is named.
TEST(CliOutput, TheMissingArgumentIsNamed) {
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"zip", "disk.win"}, "OUT"},        {{"extract", "-R", "disk.win"}, "TARGET"},
        {{"extract", "disk.win"}, "TARGET"}, {{"extract", "disk.win", "boot"}, "TARGET"},
        {{"cat", "disk.win"}, "PATH"},
    };
    for (const auto& [args, missing] : cases) {
        const CliResult r = runCli(args);
        EXPECT_EQ(r.status, 2) << args[0];
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), "ondrel-cli: " + missing + " is required") << args[0];
    }
    const CliResult unknown = runCli({"frob", "disk.win"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_EQ(unknown.err.substr(0, unknown.err.find('\n')), "ondrel-cli: unknown command: frob");
    EXPECT_EQ(runCli({}).err.rfind("ondrel-cli: A subcommand is required\n", 0), 0u);
}
