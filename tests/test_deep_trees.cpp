// A container of 20,000 nested directories, as a hostile one may be: every
// walk stops 64 levels down with an error naming the directory it does not
// enter, serves the rest of the tree, and needs little memory for it. Each
// command runs as its own process under an address-space limit, so memory
// that grew with the depth would end it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "container/container.h"
#include "tests/support/cli_run.h"

using namespace ondrel;
using namespace ondrel::test;

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// The program's address space may not grow past this (a few times what it
// needs: the walk before the bound needed 5.9 GB here).
constexpr rlim_t kAddressSpace = rlim_t{256} << 20;

struct LimitedRun {
    int status = -1;  // exit status, or -1 when it did not exit normally
    std::string out;
    std::string err;
};

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

LimitedRun runLimited(const std::vector<std::string>& args, const std::string& scratch) {
    const std::string out = scratch + "/stdout", err = scratch + "/stderr";
    const pid_t pid = ::fork();
    if (pid == 0) {
        const rlimit limit{kAddressSpace, kAddressSpace};
        ::setrlimit(RLIMIT_AS, &limit);
        const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(o, 1);
        ::dup2(e, 2);
        std::vector<char*> argv;
        static std::string program = ONDREL_CLI_PATH;
        argv.push_back(program.data());
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    int wstatus = 0;
    ::waitpid(pid, &wstatus, 0);
    LimitedRun r;
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

}  // namespace

TEST(DeepTrees, TwentyThousandLevelsGiveTheDepthErrorInLittleMemory) {
    if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit allows";
    ImageBuilder b;
    auto d = b.root();
    for (int i = 0; i < 20000; ++i) d = b.addDir(d, "d");
    b.addFile(d, "leaf", "deep");
    b.addFile(b.root(), "after", "near");
    TempImage image(b.build());
    std::string tooDeep = "d";
    for (int i = 1; i < kMaxNestingDepth; ++i) tooDeep += "/d";
    const std::string error = tooDeep + ": directories nested too deep";

    struct Case {
        std::vector<std::string> args;
        int status;
        std::string inOut;  // what standard output shows of the rest of the tree
    };
    const std::vector<Case> cases = {
        {{"ls", "-R", image.path()}, 1, "\nafter\n"},
        {{"find", image.path(), "after"}, 2, "after\n"},
        {{"check", image.path()}, 1, "error: " + error},
        {{"extract", "-R", image.path(), image.file("out")}, 1, "extracted 1 file (4 bytes) in "},
    };
    for (const Case& c : cases) {
        const LimitedRun r = runLimited(c.args, image.file(""));
        EXPECT_EQ(r.status, c.status) << c.args[0] << ": " << r.err;
        EXPECT_NE(r.out.find(c.inOut), std::string::npos) << c.args[0] << ": " << r.out.substr(0, 300);
        if (c.args[0] != "check") {
            EXPECT_NE(r.err.find("ondrel-cli: " + error), std::string::npos) << c.args[0] << ": " << r.err;
        }
    }
}
