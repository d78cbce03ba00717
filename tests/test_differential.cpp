// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// The real reader against the plain reference reading of the same bytes, on
// seeded random files from well-formed to hostile.

#include "matrix/parallel_read.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "support/reference_matrix.h"
#include "support/test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>

using namespace symmatrix;
using testutil::Rows;

namespace {

const Rows before = {{"p", "q", "r"}, {"s", "t", "u"}, {"v", "w", "x"}};

// Random matrix files. Each file mixes a few hazards at random, so that many
// seeds together meet every one of them in many combinations.
class FileMaker {
public:
    explicit FileMaker(unsigned seed) : random_(seed) {}

    std::string make()
    {
        hostile_ = chance(2);
        wide_ = chance(3);
        short_ = !wide_ && chance(2);
        std::string bytes;
        if (chance(30)) bytes += "\xEF\xBB\xBF";
        const int order = orderValue();
        bytes += orderToken(order);
        if (chance(4)) bytes += separators() + token();
        bytes += lineEnd();
        // Orders too large for memory are refused before any row is read.
        const bool refused = order >= testutil::refusedOrder;
        const int width = refused ? 1 + pick(3) : std::max(order, 1);
        const int rows = (refused ? 0 : std::max(order, 0)) + pick(3) - 1;
        for (int r = 0; r < rows; ++r) {
            const int cells = width + (chance(5) ? pick(5) - 2 : 0);
            for (int c = 0; c < cells; ++c)
                bytes += (hostile_ ? separators() : " ") + token();
            bytes += lineEnd();
        }
        if (chance(8)) bytes.resize(pick(int(bytes.size()) + 1));
        if (chance(10)) bytes.insert(std::size_t(pick(int(bytes.size()) + 1)), 1, '\x1A');
        return bytes;
    }

private:
    int pick(int n) { return int(random_() % unsigned(n)); }
    bool chance(int oneIn) { return pick(oneIn) == 0; }

    int orderValue()
    {
        static const int rare[] = {-2147483647 - 1, -7, -1, 0, testutil::refusedOrder, 2147483647};
        if (chance(12)) return rare[pick(6)];
        // Rows of short decimals long enough to read 64 bytes at a time.
        if (short_ && chance(2)) return 30 + pick(50);
        return 1 + pick(chance(3) ? 40 : 6);
    }

    std::string orderToken(int order)
    {
        const std::string decimal = std::to_string(order);
        if (order >= testutil::refusedOrder || order < -1000 || !chance(3)) return decimal;
        // The same value in other forms.
        const std::string digits = hex(order >= 0 ? order : -order);
        switch (pick(4)) {
        case 0:
            return std::string(std::size_t(pick(40)), '0') + decimal;
        case 1:
            return order >= 0 ? "+" + decimal : decimal;
        case 2:
            return (order >= 0 ? "$" : "-0x") + digits;
        default:
            return (order >= 0 ? "X" : "-x") + digits;
        }
    }

    static std::string hex(long long v)
    {
        static const char digits[] = "0123456789abcdef";
        std::string s;
        do {
            s.insert(s.begin(), digits[v % 16]);
            v /= 16;
        } while (v != 0);
        return s;
    }

    std::string token()
    {
        if (short_ && !chance(hostile_ ? 8 : 200)) return shortDecimal();
        if (!hostile_ || chance(3))
            return wide_ && !chance(4) ? wideDecimal() : std::to_string(pick(10));
        static const char* const forms[] = {
            "2147483647",
            "2147483648",
            "-2147483648",
            "-2147483649",
            "+0",
            "-0",
            "007",
            "+-1",
            "--1",
            "$FFFFFFFF",
            "$100000000",
            "0xFFFFFFFF",
            "-$80000000",
            "-0x7fffffff",
            "x1f",
            "X1F",
            "0X1f",
            "$",
            "0x",
            "x",
            "+",
            "-",
            "$-1",
            "0x+1",
            "1e3",
            "1.5",
            "12ab",
            "abc",
            "\x7f",
            "\xC2\xA0",
            "\xEF\xBB\xBF",
            "9999999999",
            "00000000000000000000000000000000000001",
            "$0000000000000000ff",
        };
        switch (pick(6)) {
        case 0:
            return forms[pick(int(std::size(forms)))];
        case 1:
            return std::to_string(std::int32_t(random_()));
        case 2: {
            const std::string digits = std::to_string(pick(1000000000));
            return (chance(2) ? "-" : "") + digits;
        }
        case 3:
            return std::string(std::size_t(28 + pick(8)), '0') + std::to_string(pick(100));
        case 4:
            return (chance(2) ? "$" : "0x") + hex(random_());
        default: {
            std::string garbage(std::size_t(1 + pick(40)), '1');
            for (char& c : garbage)
                c = char(0x21 + pick(0x100 - 0x21));
            return garbage;
        }
        }
    }

    // Decimals of nine to eleven digits, mostly valid, the int32 bounds and
    // the values just outside them among them, with and without a sign or
    // leading zeros.
    std::string wideDecimal()
    {
        long long magnitude;
        switch (pick(5)) {
        case 0:
            magnitude = 100000000 + pick(900000000);
            break;
        case 1:
            magnitude = 1000000000 + pick(1147483648);
            break;
        case 2:
            magnitude = 2147483648LL + pick(9) - 4;
            break;
        case 3:
            magnitude = chance(8) ? 10000000000LL + random_() : pick(100000);
            break;
        default:
            magnitude = std::uint32_t(random_());
            break;
        }
        // Out-of-range values stay rare, so most files still load.
        bool negative = chance(2);
        if (magnitude > 2147483647LL + negative && !chance(8)) magnitude = 2147483647LL + negative;
        std::string sign = negative ? "-" : (chance(6) ? "+" : "");
        std::string zeros =
            chance(6) ? std::string(std::size_t(1 + pick(chance(4) ? 24 : 3)), '0') : "";
        return sign + zeros + std::to_string(magnitude);
    }

    // A decimal of one to four bytes with the sign; now and then one of five,
    // leading zeros, or a sign out of place.
    std::string shortDecimal()
    {
        static const char* const signs[] = {"", "", "-", "+"};
        static const char* const misplaced[] = {"-", "+", "--1", "1-", "-+1", "+-"};
        if (chance(2000)) return misplaced[pick(int(std::size(misplaced)))];
        std::string digits = std::to_string(pick(chance(4) ? 10000 : 1000));
        if (chance(10)) digits.insert(0, std::size_t(pick(3)), '0');
        return (digits.size() < 4 || chance(20) ? signs[pick(4)] : "") + digits;
    }

    // A run of separator bytes: any of 0x00 to 0x20, a lone CR among them.
    std::string separators()
    {
        std::string s(std::size_t(1 + pick(3)), ' ');
        for (char& c : s)
            c = chance(2) ? ' ' : char(pick(0x21));
        return s;
    }

    std::string lineEnd()
    {
        if (!hostile_) return "\r\n";
        static const char* const ends[] = {"\r\n", "\n", "\r", "\r\r\n", " \n", "\n\n"};
        return ends[pick(int(std::size(ends)))];
    }

    std::mt19937 random_;
    bool hostile_ = false;
    bool wide_ = false;
    bool short_ = false;
};

// Loads through the real reader and reports what the reference reports.
template <class Load> reference::Loaded realLoad(Load&& load)
{
    StringGrid grid = testutil::gridOf(before);
    try {
        load(grid);
    } catch (const std::exception& e) {
        EXPECT_EQ(testutil::rowsOf(grid), before) << "a failed load changed the grid";
        return {testutil::rowsOf(grid), e.what()};
    }
    EXPECT_EQ(symmetricRowsMessage(grid), reference::search(testutil::rowsOf(grid)));
    const std::string saved = matrixText(grid);
    EXPECT_EQ(saved, reference::save(testutil::rowsOf(grid)));
    EXPECT_EQ(savedSize(grid), saved.size());
    return {testutil::rowsOf(grid), ""};
}

std::string printable(const std::string& bytes)
{
    std::string out;
    for (const unsigned char c : bytes.substr(0, 400)) {
        if (c >= 0x20 && c < 0x7f && c != '\\')
            out += char(c);
        else
            out += "\\x" + std::string(1, "0123456789abcdef"[c >> 4]) + "0123456789abcdef"[c & 15];
    }
    return out;
}

// The seeds in eight shards of 500, each its own test, so that the slow
// sanitizer builds run them side by side and each within its time limit.
class Differential : public ::testing::TestWithParam<unsigned> {};

TEST_P(Differential, RandomFilesReadAsTheReferenceReadsThem)
{
    constexpr unsigned files = 500;
    const unsigned firstSeed = 1 + GetParam() * files;
    const testutil::AssumedRoom room;
    // Loads that succeeded, from memory, from a file, on threads, and from
    // memory on every road of the reading.
    const std::vector<testutil::NamedRoads> roads = testutil::everyReadingRoad();
    std::vector<int> loaded(3 + roads.size(), 0);
    for (unsigned seed = firstSeed; seed < firstSeed + files; ++seed) {
        const std::string bytes = FileMaker(seed).make();
        const reference::Loaded expected = reference::load(bytes, before);

        TextReader fromMemory(bytes);
        const testutil::MemoryFile file(bytes);
        // A small buffer puts block boundaries inside tokens and line ends.
        TextReader fromFile(file.fd(), TextReader::minBufferSize + seed % 97);
        // Chunks of a few bytes and short lines put chunk ends and lines too
        // long to take whole everywhere, with several threads on them.
        const ParallelReading onThreads{1 + seed % 6, 1 + seed % 150, 1 + seed % 400};
        std::vector<std::function<void(StringGrid&)>> ways = {
            [&](StringGrid& grid) { loadMatrixFrom(fromMemory, grid); },
            [&](StringGrid& grid) { loadMatrixFrom(fromFile, grid); },
            [&](StringGrid& grid) {
                takeLoadedMatrix(readMatrixOnThreads(file.fd(), onThreads), grid);
            },
        };
        for (const testutil::NamedRoads& road : roads)
            ways.push_back([&](StringGrid& grid) {
                TextReader onRoad(bytes);
                onRoad.useRoads(road.roads);
                loadMatrixFrom(onRoad, grid);
            });
        for (std::size_t way = 0; way < ways.size(); ++way) {
            const char* const name = way < 3 ? "" : roads[way - 3].name;
            const reference::Loaded got = realLoad(ways[way]);
            ASSERT_EQ(got.error, expected.error)
                << "seed " << seed << " " << name << ": " << printable(bytes);
            ASSERT_EQ(got.rows, expected.rows)
                << "seed " << seed << " " << name << ": " << printable(bytes);
            if (got.error.empty()) ++loaded[way];
        }
    }
    // The mix must keep both outcomes common, or it tests little.
    for (const int count : loaded) {
        EXPECT_GT(count, int(files) / 4);
        EXPECT_LT(count, int(files) * 3 / 4);
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, Differential, ::testing::Range(0u, 8u));

} // namespace
