// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// A window on a file that shrinks while it is read: the process lives on,
// the pages gone read as zeros, and the window knows it was lost.
#include "matrix/file_window.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

using symmatrix::FileWindow;

namespace {

const std::size_t page = std::size_t(::sysconf(_SC_PAGESIZE));

std::string pagesOf(char c, std::size_t pages)
{
    return std::string(pages * page, c);
}

TEST(FileWindow, ShowsTheBytesOfTheFileFromAnyOffset)
{
    std::string bytes = pagesOf('a', 3);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = char('a' + i % 26);
    const testutil::MemoryFile file(bytes);
    FileWindow window;
    for (const std::size_t offset : {std::size_t(0), std::size_t(5), page, page + 17}) {
        SCOPED_TRACE(offset);
        const std::size_t n = bytes.size() - offset;
        ASSERT_TRUE(window.open(file.fd(), offset, n, 100));
        ASSERT_EQ(window.size(), n);
        EXPECT_EQ(std::string(window.data(), n), bytes.substr(offset));
        EXPECT_FALSE(window.lost());
    }
}

TEST(FileWindow, PagesGoneWhileShownReadAsZerosAndLoseTheWindow)
{
    const testutil::MemoryFile file(pagesOf('7', 4));
    FileWindow window;
    ASSERT_TRUE(window.open(file.fd(), 0, 4 * page, 4 * page));
    ASSERT_EQ(window.data()[3 * page], '7');
    ASSERT_EQ(::ftruncate(file.fd(), off_t(page)), 0);
    EXPECT_EQ(window.data()[page - 1], '7');
    EXPECT_FALSE(window.lost());
    EXPECT_EQ(window.data()[2 * page + 5], '\0');
    EXPECT_TRUE(window.lost());
    EXPECT_EQ(window.data()[3 * page], '\0');

    // A window shown again starts whole; one whose pages to make are past
    // the file's end is not shown.
    ASSERT_TRUE(window.open(file.fd(), 0, page, page));
    EXPECT_FALSE(window.lost());
    EXPECT_FALSE(window.open(file.fd(), 0, 3 * page, 3 * page));
    EXPECT_EQ(window.data(), nullptr);
}

// Killed by the SIGBUS, or ended by a sanitizer that reports it; never
// going on (the child's own exit codes are 3 to 5).
bool endedByTheBusError(int status)
{
    return (WIFSIGNALED(status) && WTERMSIG(status) == SIGBUS) ||
           (WIFEXITED(status) && WEXITSTATUS(status) > 0 && WEXITSTATUS(status) < 3);
}

// A SIGBUS of anything but a window still ends the process as before.
TEST(FileWindowDeathTest, OtherBusErrorsStillEndTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const testutil::MemoryFile file(pagesOf('x', 2));
    {
        FileWindow window;
        ASSERT_TRUE(window.open(file.fd(), 0, page, page));
    }
    EXPECT_EXIT(
        {
            void* p = ::mmap(nullptr, 2 * page, PROT_READ, MAP_SHARED, file.fd(), 0);
            if (p == MAP_FAILED) std::_Exit(3);
            if (::ftruncate(file.fd(), 0) != 0) std::_Exit(4);
            const volatile char* bytes = static_cast<const char*>(p);
            (void)bytes[page];
            std::_Exit(5);
        },
        endedByTheBusError, "");
    EXPECT_EXIT(::raise(SIGBUS), endedByTheBusError, "");
}

} // namespace
