// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The windowed program's --help and --version, told on standard output with
// status 0, and its usage errors, told on standard error with status 2: all
// before any window exists, so they need no display.

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <sys/wait.h>

namespace {

struct Answer {
    int exitCode;
    std::string out; // with standard error after it when asked for
};

// Runs the program with no display to open a window on: one that tried to
// would fail to start.
Answer runProgram(const std::string& arguments, bool withErrors = false)
{
    const std::string command = "env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=xcb '" +
                                std::string(SYMMATRIX_PROGRAM) + "' " + arguments +
                                (withErrors ? " 2>&1 >/dev/null" : " 2>/dev/null");
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return {-1, {}};
    Answer answer{-1, {}};
    std::array<char, 4096> buffer;
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        answer.out.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    if (WIFEXITED(status)) answer.exitCode = WEXITSTATUS(status);
    return answer;
}

TEST(ProgramOptions, HelpAndVersionAnswerWithoutAWindow)
{
    const std::string version = "symmatrix " SYMMATRIX_VERSION "\n";
    const struct {
        const char* arguments;
        const char* startsWith;
    } cases[] = {
        {"--help", "usage: symmatrix [FILE]\n"},
        {"-h", "usage: symmatrix [FILE]\n"},
        {"some.txt --help", "usage: symmatrix [FILE]\n"},
        {"--version", version.c_str()},
    };
    for (const auto& c : cases) {
        const Answer answer = runProgram(c.arguments);
        EXPECT_EQ(answer.exitCode, 0) << c.arguments;
        EXPECT_EQ(answer.out.rfind(c.startsWith, 0), 0u) << c.arguments << ": " << answer.out;
    }
    EXPECT_EQ(runProgram("--version").out, version);
}

TEST(ProgramOptions, AnUnknownOptionOrASecondFileEndsWithStatusTwo)
{
    const struct {
        const char* arguments;
        const char* problem;
    } cases[] = {
        {"--bogus", "unrecognized option '--bogus'"},
        {"-x some.txt", "invalid option -- 'x'"},
        {"some.txt -H", "invalid option -- 'H'"},
        // A longer name after one dash is of Qt's kind, and told whole.
        {"-bogus", "unrecognized option '-bogus'"},
        {"-x --bogus", "invalid option -- 'x'"},
        {"some.txt --bogus=1", "unrecognized option '--bogus=1'"},
        {"a.txt b.txt", "extra operand 'b.txt'"},
        {"-- a.txt -b.txt", "extra operand '-b.txt'"},
        // Qt's own options are Qt's, and their values are no FILE.
        {"-platform offscreen -reverse --style=Fusion a.txt b.txt", "extra operand 'b.txt'"},
    };
    for (const auto& c : cases) {
        const Answer answer = runProgram(c.arguments, true);
        EXPECT_EQ(answer.exitCode, 2) << c.arguments;
        EXPECT_EQ(answer.out, std::string("symmatrix: ") + c.problem +
                                  "\nTry 'symmatrix --help' for more information.\n")
            << c.arguments;
    }
}

} // namespace
