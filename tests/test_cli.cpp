// The batch tool as a user runs it: its output, its errors and its exit codes.

#include "test_util.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct Result {
    int exitCode;
    std::string out;
    std::string err;
};

Result runCli(const std::vector<std::string>& args)
{
    testutil::TempDir dir;
    const std::string outPath = dir.file("stdout");
    const std::string errPath = dir.file("stderr");
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(out, 1);
        ::dup2(err, 2);
        std::vector<char*> argv{const_cast<char*>(SYMMATRIX_CLI)};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(SYMMATRIX_CLI, argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testutil::readFile(outPath), testutil::readFile(errPath)};
}

const std::string sample = std::string(SYMMATRIX_EXAMPLES) + "/sample3.txt";

TEST(Cli, SearchesAndSaves)
{
    testutil::TempDir dir;
    const std::string out = dir.file("out.txt");
    const Result r = runCli({"--save", out, sample});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Результат: 1, 3, \n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(testutil::readFile(out), testutil::readFile(sample));
}

TEST(Cli, NoSymmetricRow)
{
    testutil::TempDir dir;
    const std::string file = dir.file("m.txt");
    testutil::writeFile(file, "2\n1 2\n3 4\n");
    const Result r = runCli({file});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out, "Hужных строк нет.\n");
}

TEST(Cli, FailuresGoToStderrWithExitOne)
{
    testutil::TempDir dir;
    const std::string bad = dir.file("bad.txt");
    testutil::writeFile(bad, "2\n1 x\n");
    const std::string old = dir.file("old.txt");
    testutil::writeFile(old, "keep");

    const std::tuple<std::vector<std::string>, std::string, std::string> cases[] = {
        {{dir.file("missing.txt")}, "", "Такого файла нет!\n"},
        {{dir.path().string()}, "", "Такого файла нет!\n"},
        {{bad}, "", "Invalid numeric input.\n"},
        {{"--save", dir.file("no/such/out.txt"), sample}, "Результат: 1, 3, \n", "Invalid filename.\n"},
    };
    for (const auto& [args, out, err] : cases) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 1) << args.back();
        EXPECT_EQ(r.out, out) << args.back();
        EXPECT_EQ(r.err, err) << args.back();
    }
    // A failed load saves nothing.
    EXPECT_EQ(runCli({"--save", old, bad}).exitCode, 1);
    EXPECT_EQ(testutil::readFile(old), "keep");
}

TEST(Cli, Usage)
{
    const Result help = runCli({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("usage: symmatrix-cli [--save OUT] FILE"), std::string::npos);
    EXPECT_EQ(help.err, "");
    for (const auto& args : std::vector<std::vector<std::string>>{{}, {"--save"}, {"a", "b"}, {"--bogus", sample}, {sample, "--save"}}) {
        const Result r = runCli(args);
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("usage:"), std::string::npos);
    }
}

} // namespace
