// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// recovery_bench FOLDER [ORDER]: what the recovery record costs. The windows'
// share of a change (the call that queues it), how soon a 1000 by 1000 paste
// is on disk, the start-up's look for records when there are none, and a
// recovery of an ORDER by ORDER matrix (30000 unless told) with ten edits
// against a plain load of its file, which FOLDER keeps between runs.

#include "recovery/recovery_record.h"

#include "matrix/umatr.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

using namespace symmatrix;
using namespace symmatrix::recovery;
using Clock = std::chrono::steady_clock;

namespace {

double seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Runs f once and returns the seconds it took. Objects local to f are destroyed inside the timed
// span, so freeing a loaded grid counts as part of its load.
template <class F> double timed(F&& f)
{
    const auto start = Clock::now();
    f();
    return seconds(Clock::now() - start);
}

// Takes a copy, so the caller's figures keep their order. v must not be empty. Five values give
// index 2, the true middle; an even count would give the upper of the two middle ones.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// A matrix of one-digit numbers, as bench/data's digits files hold.
StringGrid digits(int order)
{
    StringGrid grid = StringGrid::ofZeros(order, order);
    std::vector<std::int32_t> row(static_cast<std::size_t>(order));
    std::mt19937 random(1);
    for (int r = 0; r < order; ++r) {
        for (auto& v : row)
            v = std::int32_t(random() % 10);
        grid.setRowNumbers(r, row.data(), 15);
    }
    return grid;
}

// Only the two calls on the record are timed. The grid is changed before the clock starts, and the
// flush comes after the last sample, so waiting for the disk is in none of the costs.
void typing(const std::string& folder)
{
    StringGrid grid = digits(1000);
    Recorder record(folder);
    record.fromFile("/nonexistent/m.txt", FileIdentity{}, grid);
    std::vector<double> costs;
    std::mt19937 random(2);
    for (int i = 0; i < 20000; ++i) {
        const int c = int(random() % 1000), r = int(random() % 1000);
        grid.setNumber(c, r, int(random() % 100));
        costs.push_back(timed([&] {
            record.cellsChanged(Grid::Main, grid, c, r, 1, 1);
            record.describe("m.txt", true, false);
        }));
    }
    record.flush();
    std::sort(costs.begin(), costs.end());
    // With the 20000 costs sorted, the median is index 10000 and the 99.9% figure is index 19980,
    // which leaves 19 samples above it.
    std::printf("a typed cell, the windows' share: median %.2f us, 99.9%% %.2f us, max %.2f us "
                "(20000 changes)\n",
                costs[costs.size() / 2] * 1e6, costs[costs.size() * 999 / 1000] * 1e6,
                costs.back() * 1e6);
    record.remove();
}

void paste(const std::string& folder)
{
    StringGrid grid = digits(10000);
    Recorder record(folder);
    record.fromFile("/nonexistent/m.txt", FileIdentity{}, grid);
    std::vector<double> queued, written;
    for (int i = 0; i < 5; ++i) {
        // The values run from -500 to 499. Adding i shifts them all by one each round, so from the
        // second round on every cell of the block really changes.
        for (int r = 0; r < 1000; ++r)
            for (int c = 0; c < 1000; ++c)
                grid.setNumber(4000 + c, 3000 + r, (r * c + i) % 1000 - 500);
        // One start serves both figures: the first is read once the change is queued, the second
        // after flush, so the time to disk includes the windows' share.
        const auto start = Clock::now();
        record.cellsChanged(Grid::Main, grid, 4000, 3000, 1000, 1000);
        record.describe("m.txt", true, false);
        queued.push_back(seconds(Clock::now() - start));
        record.flush();
        written.push_back(seconds(Clock::now() - start));
    }
    std::printf("a 1000 by 1000 paste into 10000 by 10000: the windows' share %.1f ms, on disk "
                "after %.3f s (medians of 5)\n",
                median(queued) * 1e3, median(written));
    record.remove();
}

void startUp(const std::string& folder)
{
    std::vector<double> none, empty;
    const std::string missing = folder + "/none";
    std::filesystem::create_directories(folder + "/empty");
    // The two cases alternate, so a drift in the machine's speed touches both alike, and the odd
    // count gives a true middle sample.
    for (int i = 0; i < 1001; ++i) {
        none.push_back(timed([&] { (void)findRecords(missing); }));
        empty.push_back(timed([&] { (void)findRecords(folder + "/empty"); }));
    }
    std::printf("the start-up's look with no record: %.1f us with no folder, %.1f us with an "
                "empty one (medians of 1001)\n",
                median(none) * 1e6, median(empty) * 1e6);
}

// Ten edits of the given values: one-digit ones keep the grid's one byte a
// cell; wider ones widen it, in the program as in the recovery.
void recoveryAgainstLoad(const std::string& folder, int order, int firstValue)
{
    const std::string file = folder + "/digits" + std::to_string(order) + ".txt";
    // Made only when absent and never removed here. The order is part of the name, so runs with
    // different orders each keep their own file.
    if (!std::filesystem::exists(file)) SaveMatrix(file, digits(order));
    const std::string records = folder + "/records";
    // The edited matrix saved, for the load of a file that holds it as recovered.
    const std::string edited = folder + "/edited.txt";
    std::vector<double> loads, recoveries, finding, editedLoads, told;
    for (int round = 0; round < 5; ++round) {
        {
            // This block leaves a flushed record behind for the recovery below: there is no call
            // to remove(), and the recorder and its grid are gone before any timing of loads or
            // recoveries starts.
            const auto identity = FileIdentity::of(file);
            StringGrid grid = *readMatrix(file);
            Recorder record(records);
            told.push_back(timed([&] { record.fromFile(file, *identity, grid); }));
            for (int i = 0; i < 10; ++i) {
                // The steps of 997 and 1999 scatter the edits, and the remainder keeps them inside
                // the matrix: for i = 3, order 30000 gives column 2991 and row 5997, order 1000
                // gives 991 and 997. The order is the divisor, so it must not be zero.
                grid.setNumber(i * 997 % order, i * 1999 % order, firstValue + i);
                record.cellsChanged(Grid::Main, grid, i * 997 % order, i * 1999 % order, 1, 1);
                record.describe(file, true, false);
            }
            record.flush();
            // Once is enough, as each round reads the same file afresh and makes the same ten
            // edits. It has to happen before the first call of load, which reads this file.
            if (round == 0) SaveMatrix(edited, grid);
        }
        const auto load = [&] {
            loads.push_back(timed([&] {
                std::optional<StringGrid> grid = readMatrix(file);
                (void)grid;
            }));
            editedLoads.push_back(timed([&] {
                std::optional<StringGrid> grid = readMatrix(edited);
                (void)grid;
            }));
        };
        const auto recovery = [&] {
            double looking = 0;
            recoveries.push_back(timed([&] {
                std::vector<RecordOffer> offers;
                // Timed within the recovery's own timing, so the search is reported separately but
                // is also part of the total.
                looking = timed([&] { offers = findRecords(records); });
                // at() throws when no record was found, so the run stops instead of timing an
                // empty recovery.
                Recovered back = recover(offers.at(0));
                // Removal counts towards the recovery's time. It also clears this round's record
                // away, so that the next round's first offer is its own.
                removeRecord(std::move(offers[0]));
            }));
            finding.push_back(looking);
        };
        // In turns, each first every other round, so neither gains from the other.
        if (round % 2) {
            load();
            recovery();
        } else {
            recovery();
            load();
        }
    }
    // The ratios divide one median by another; they are not medians of the ratios of single
    // rounds.
    std::printf("%d by %d with ten edits of %d..%d: load %.3f s, recovery %.3f s (finding it "
                "%.4f s), recovery / load %.2f; the edited matrix's own file loads in %.3f s, "
                "recovery / that %.2f (medians of 5, in turns)\n",
                order, order, firstValue, firstValue + 9, median(loads), median(recoveries),
                median(finding), median(recoveries) / median(loads), median(editedLoads),
                median(recoveries) / median(editedLoads));
    std::printf("  the windows' share of telling the record of the load: %.3f ms (median of 5)\n",
                median(told) * 1e3);
    std::filesystem::remove(edited);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fputs("usage: recovery_bench FOLDER [ORDER]\n", stderr);
        return 2;
    }
    const std::string folder = argv[1];
    const int order = argc > 2 ? std::atoi(argv[2]) : 30000;
    std::filesystem::create_directories(folder);
    // The throwaway records go in a subfolder, so clearing it at the end leaves the kept digits
    // file alone.
    const std::string scratch = folder + "/scratch";
    startUp(scratch);
    typing(scratch);
    paste(scratch);
    // The first call writes values 0 to 9, the second 1000 to 1009, and both start from the same
    // digits file.
    recoveryAgainstLoad(folder, order, 0);
    recoveryAgainstLoad(folder, order, 1000);
    std::filesystem::remove_all(scratch);
    std::filesystem::remove_all(folder + "/records");
    return 0;
}
