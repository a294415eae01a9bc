// What trimora flushes to the disk, seen by strace: a result that is kept is flushed before the
// rename that puts it in place; a result that is thrown away (the file was already slim) is
// never flushed nor renamed.
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tools/trimora_fixture.h"

namespace {

using namespace trimoratest;

constexpr const char* kStrace = "/usr/bin/strace";

// The calls that make a file durable or put it in place, one line each, in order.
std::vector<std::string> DurabilityCalls(const std::string& log)
{
    std::vector<std::string> calls;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);)
        for (const char* name : {"fsync(", "fdatasync(", "rename(", "renameat(", "renameat2("})
            if (line.find(name) != std::string::npos)
                calls.push_back(line);
    return calls;
}

class TrimoraDurabilityTest : public TrimoraCliTest {
protected:
    // trimora ARGS under strace; the calls it made.
    std::vector<std::string> TracedRun(const std::vector<std::string>& args)
    {
        std::vector<std::string> all = {"-f",
                                        "-qq",
                                        "-e",
                                        "trace=fsync,fdatasync,rename,renameat,renameat2",
                                        "-o",
                                        P("strace.log"),
                                        TRIMORA_CLI_PATH};
        all.insert(all.end(), args.begin(), args.end());
        clitest::RunOptions options;
        options.variables.push_back("ASAN_OPTIONS=detect_leaks=0");  // the leak check cannot run under ptrace
        const clitest::RunResult run = RunInWork(kStrace, all, options);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        return DurabilityCalls(P("strace.log"));
    }
};

TEST_F(TrimoraDurabilityTest, OnlyAKeptResultIsFlushedAndItIsFlushedBeforeItIsPlaced)
{
    if (::access(kStrace, X_OK) != 0)
        GTEST_SKIP() << "strace is not installed";
    // Already slim: a small JPEG of low quality grows at the default quality, so it stays.
    Put("slim.jpg", PhotoJpeg(96, 64, 10));
    Put("photo.jpg", PhotoJpeg(640, 480));
    for (const std::string& mode : {std::string("--output-dir"), std::string("--in-place")}) {
        SCOPED_TRACE(mode);
        std::vector<std::string> args = {mode};
        if (mode == "--output-dir")
            args.push_back("out");
        args.push_back("slim.jpg");
        EXPECT_EQ(TracedRun(args), std::vector<std::string>{}) << "nothing is flushed or renamed for a kept original";

        args.back() = "photo.jpg";
        const std::vector<std::string> calls = TracedRun(args);
        // The result's flush, the one rename that puts it at its name, then its folder's flush.
        ASSERT_EQ(calls.size(), 3u) << testing::PrintToString(calls);
        EXPECT_NE(calls[0].find("fsync("), std::string::npos) << calls[0];
        EXPECT_NE(calls[1].find("photo.jpg"), std::string::npos) << calls[1];
        EXPECT_NE(calls[2].find("fsync("), std::string::npos) << calls[2];
    }
    EXPECT_EQ(ReadBytes(Work("slim.jpg")), PhotoJpeg(96, 64, 10));
    EXPECT_LT(ReadBytes(Work("photo.jpg")).size(), PhotoJpeg(640, 480).size());
    EXPECT_LT(ReadBytes(Work("out/photo.jpg")).size(), PhotoJpeg(640, 480).size());
    EXPECT_FALSE(Exists(Work("out/slim.jpg")));
}

}  // namespace
