// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Per-routine figures for the core on a 2000 by 2000 matrix held in memory.

#include "matrix/matrix_writer.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>

namespace {

using namespace symmatrix;

constexpr int order = 2000;

std::string matrixBytes(std::int32_t minValue, std::int32_t maxValue)
{
    const auto span = std::uint64_t(std::int64_t(maxValue) - minValue + 1);
    std::mt19937 random(1);
    StringGrid grid(order, order);
    for (int r = 0; r < order; ++r)
        for (int c = 0; c < order; ++c)
            grid.setNumber(c, r, std::int32_t(minValue + std::int64_t(random() % span)));
    return matrixText(grid);
}

// A matrix as a load leaves it: numbers only, one or two bytes a cell.
StringGrid loadedMatrix(int minValue, int maxValue)
{
    const std::string bytes = matrixBytes(minValue, maxValue);
    StringGrid grid(3, 3);
    TextReader in(bytes);
    loadMatrixFrom(in, grid);
    return grid;
}

// Loads the bytes into a fresh grid for each iteration, the blocks read with
// the instructions of set.
void loadEachTime(benchmark::State& state, const std::string& bytes, InstructionSet set)
{
    if (!instructionSetUsable(set)) {
        state.SkipWithError("this processor lacks the instructions");
        return;
    }
    ReadingRoads roads;
    roads.instructions = set;
    for (auto _ : state) {
        StringGrid grid(3, 3);
        TextReader in(bytes);
        in.useRoads(roads);
        loadMatrixFrom(in, grid);
        benchmark::DoNotOptimize(grid);
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes.size()));
}

void loadFromMemory(benchmark::State& state, std::int32_t minValue, std::int32_t maxValue,
                    InstructionSet set)
{
    loadEachTime(state, matrixBytes(minValue, maxValue), set);
}
constexpr InstructionSet avx2 = InstructionSet::avx2;
constexpr InstructionSet avx512 = InstructionSet::avx512;
BENCHMARK_CAPTURE(loadFromMemory, digits / avx2, 0, 9, avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFromMemory, digits / avx512, 0, 9, avx512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFromMemory, wide / avx2, -999, 999, avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFromMemory, wide / avx512, -999, 999, avx512)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFromMemory, int32 / avx2, INT32_MIN, INT32_MAX, avx2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFromMemory, int32 / avx512, INT32_MIN, INT32_MAX, avx512)
    ->Unit(benchmark::kMillisecond);

// The hexadecimal forms among decimals, as W5 mixes them: each cell of
// values from -10^7 to 10^7 in one of "$", "0x", "x", "0X" (the 32-bit
// pattern) or a decimal, with a "+" now and then.
void loadFormsFromMemory(benchmark::State& state, InstructionSet set)
{
    std::mt19937 random(5);
    std::string bytes = std::to_string(order) + "\r\n";
    static const char* const prefixes[] = {"$", "0x", "x", "0X"};
    char cell[24];
    for (int r = 0; r < order; ++r) {
        for (int c = 0; c < order; ++c) {
            const auto value = std::int32_t(random() % 20000001) - 10000000;
            const unsigned form = random() % 6;
            if (form < 4)
                std::snprintf(cell, sizeof cell, form % 2 ? " %s%x" : " %s%X", prefixes[form],
                              unsigned(value));
            else
                std::snprintf(cell, sizeof cell, form == 5 && value >= 0 ? " +%d" : " %d", value);
            bytes += cell;
        }
        bytes += "\r\n";
    }
    loadEachTime(state, bytes, set);
}
BENCHMARK_CAPTURE(loadFormsFromMemory, avx2, avx2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(loadFormsFromMemory, avx512, avx512)->Unit(benchmark::kMillisecond);

void formatMatrix(benchmark::State& state, int minValue, int maxValue)
{
    const StringGrid grid = loadedMatrix(minValue, maxValue);
    for (auto _ : state)
        benchmark::DoNotOptimize(matrixText(grid));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * order * order);
}
BENCHMARK_CAPTURE(formatMatrix, digits, 0, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatMatrix, wide, -999, 999)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatMatrix, int32, INT32_MIN, INT32_MAX)->Unit(benchmark::kMillisecond);

// The formatting alone: the bytes go nowhere, a chunk at a time, as a save
// hands them to the file; on one thread, or on two in batches.
void formatChunks(benchmark::State& state, int minValue, int maxValue, unsigned threads = 1)
{
    const StringGrid grid = loadedMatrix(minValue, maxValue);
    std::uint64_t bytes = 0;
    for (auto _ : state)
        writeMatrixText(
            grid, [&](std::string_view chunk) { bytes += chunk.size(); }, nullptr, threads,
            SaveSplit{std::size_t(1) << 20, 0});
    benchmark::DoNotOptimize(bytes);
    state.SetBytesProcessed(std::int64_t(bytes));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * order * order);
}
BENCHMARK_CAPTURE(formatChunks, digits, 0, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatChunks, wide, -999, 999)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatChunks, int32, INT32_MIN, INT32_MAX)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(formatChunks, int32_two_threads, INT32_MIN, INT32_MAX, 2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// What a save in place reserves before it writes.
void sizeOfSavedText(benchmark::State& state, int minValue, int maxValue)
{
    const StringGrid grid = loadedMatrix(minValue, maxValue);
    for (auto _ : state)
        benchmark::DoNotOptimize(savedSize(grid));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * order * order);
}
BENCHMARK_CAPTURE(sizeOfSavedText, digits, 0, 9)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(sizeOfSavedText, wide, -999, 999)->Unit(benchmark::kMillisecond);

// Every row symmetric: the search compares half of every row. Typed, every
// cell is of its own kind and the search looks at kinds as well.
void searchSymmetricRows(benchmark::State& state, bool typed)
{
    StringGrid grid(order, order);
    for (int r = 0; r < order; ++r)
        for (int c = 0; c < order; ++c)
            grid.setNumber(c, r, std::min(c, order - 1 - c));
    if (typed) grid.setText(0, order - 1, "");
    for (auto _ : state)
        benchmark::DoNotOptimize(findSymmetricRows(grid));
    state.SetItemsProcessed(std::int64_t(state.iterations()) * order * order / 2);
}
BENCHMARK_CAPTURE(searchSymmetricRows, numbers, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(searchSymmetricRows, typed, true)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
