// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
// Fuzzes the matrix file: any bytes are loaded, from memory with and without
// the vector reading of decimals, through a small file buffer and on
// threads, and must read as the reference reads them; a loaded matrix must
// search as the reference searches, save the reference's bytes and load back
// from them as the same grid. Any disagreement aborts.

#include "matrix/parallel_read.h"
#include "matrix/umatr.h"
#include "processing/symmetric_rows.h"
#include "support/reference_matrix.h"
#include "support/test_util.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace symmatrix;
using testutil::gridOf;
using testutil::rowsOf;

namespace {

// Numbers, so that a 1 by 1 grid left by an order below 1 saves and loads back.
const reference::Rows before = {{"11", "12", "13"}, {"21", "22", "23"}, {"31", "32", "33"}};

// Orders above this are loaded only when they are refused: a larger matrix
// costs time and adds no new paths.
constexpr int largestFuzzedOrder = 64;

void require(bool holds, const char* what)
{
    if (holds) return;
    std::fprintf(stderr, "disagreement: %s\n", what);
    std::abort();
}

// Loads into grid, which starts as before, and tells what came of it.
reference::Loaded load(TextReader& in, StringGrid& grid)
{
    grid = gridOf(before);
    try {
        loadMatrixFrom(in, grid);
    } catch (const std::exception& e) {
        require(rowsOf(grid) == before, "a failed load changed the grid");
        return {before, e.what()};
    }
    return {rowsOf(grid), ""};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // The reference and the loads must name the same memory in a refusal.
    static const testutil::AssumedRoom room;
    {
        TextReader peek(bytes);
        try {
            peek.skipByteOrderMark();
            const int order = peek.readInteger();
            if (order > largestFuzzedOrder && loadBytes(order) <= memoryRoom()) return 0;
        } catch (const std::exception&) {
        }
    }

    const reference::Loaded expected = reference::load(bytes, before);

    StringGrid grid;
    TextReader fromMemory(bytes);
    const reference::Loaded got = load(fromMemory, grid);
    require(got.error == expected.error, "the error of a load from memory");
    require(got.rows == expected.rows, "the grid of a load from memory");
    // Every road of the reading, each forced on alone: the portable classes,
    // the AVX2 classes, and each of the vector blocks.
    static const std::vector<testutil::NamedRoads> roads = testutil::everyReadingRoad();
    for (const testutil::NamedRoads& road : roads) {
        TextReader onRoad(bytes);
        onRoad.useRoads(road.roads);
        StringGrid roadGrid;
        const reference::Loaded viaRoad = load(onRoad, roadGrid);
        require(viaRoad.error == expected.error, road.name);
        require(viaRoad.rows == expected.rows, road.name);
    }

    const testutil::MemoryFile file(bytes);
    TextReader fromFile(file.fd(), TextReader::minBufferSize + size % 61);
    StringGrid gridViaFile;
    const reference::Loaded viaFile = load(fromFile, gridViaFile);
    require(viaFile.error == expected.error, "the error of a load from a file");
    require(viaFile.rows == expected.rows, "the grid of a load from a file");

    // On threads, with chunks and the longest line whole set from the input,
    // so that the same bytes meet many cuts.
    // Up to six threads: more than four copy their chunks instead of reading
    // them through windows on the file.
    const ParallelReading onThreads{1 + unsigned(size % 6), 1 + size % 37, 1 + size % 101};
    StringGrid gridOnThreads = gridOf(before);
    reference::Loaded viaThreads{before, ""};
    try {
        takeLoadedMatrix(readMatrixOnThreads(file.fd(), onThreads), gridOnThreads);
        viaThreads.rows = rowsOf(gridOnThreads);
    } catch (const std::exception& e) {
        require(rowsOf(gridOnThreads) == before, "a failed load on threads changed the grid");
        viaThreads.error = e.what();
    }
    require(viaThreads.error == expected.error, "the error of a load on threads");
    require(viaThreads.rows == expected.rows, "the grid of a load on threads");
    if (!expected.error.empty()) return 0;
    // The answer the threads learned as they stored the rows.
    require(symmetricRowsMessage(gridOnThreads) == reference::search(viaThreads.rows),
            "the search after a load on threads");

    require(symmetricRowsMessage(grid) == reference::search(got.rows), "the search");
    const std::string saved = matrixText(grid);
    require(saved == reference::save(got.rows), "the saved bytes");
    require(savedSize(grid) == saved.size(), "the size of the saved bytes");
    TextReader again(saved);
    StringGrid reloaded = gridOf(before);
    loadMatrixFrom(again, reloaded);
    require(rowsOf(reloaded) == got.rows, "the grid loaded back from the saved bytes");
    return 0;
}
