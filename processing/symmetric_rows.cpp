// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#include "processing/symmetric_rows.h"

#include "cells/int_text.h"
#include "threads/worker_threads.h"

#include <algorithm>
#include <cstdint>

namespace symmatrix {

namespace {

// A thread for every this many cells at most: the test of a row mostly stops
// at its first cells, so a thread that would look at fewer costs more to
// start than it saves.
constexpr std::size_t cellsForThread = std::size_t(2) << 20;

void findInRows(const StringGrid& grid, int first, int last, std::vector<int>& rows)
{
    for (int r = first; r < last; ++r)
        if (grid.rowReadsSameBothWays(r)) rows.push_back(r + 1);
}

} // namespace

std::vector<int> findSymmetricRows(const StringGrid& grid, const Workers& workers)
{
    // A load on several threads tests each row as it stores it.
    if (const std::vector<int>* known = grid.knownSymmetricRows()) return *known;
    const int n = grid.rowCount();
    const std::size_t cells = std::size_t(n) * std::size_t(grid.colCount());
    const unsigned threads = unsigned(std::min<std::size_t>(
        {workers.threads, std::size_t(n), std::max<std::size_t>(cells / cellsForThread, 1)}));
    if (threads <= 1) {
        std::vector<int> rows;
        findInRows(grid, 0, n, rows);
        return rows;
    }
    // Each thread takes a band of consecutive rows, so the bands joined in
    // order stay ascending.
    std::vector<std::vector<int>> bands(threads);
    runOnThreads(threads, [&](unsigned k) {
        const auto band = [&](unsigned i) { return int(std::int64_t(n) * i / threads); };
        findInRows(grid, band(k), band(k + 1), bands[k]);
    });
    std::vector<int> rows;
    for (const auto& band : bands)
        rows.insert(rows.end(), band.begin(), band.end());
    return rows;
}

std::string symmetricRowsMessage(const StringGrid& grid, const Workers& workers)
{
    return symmetricRowsMessage(findSymmetricRows(grid, workers));
}

std::string symmetricRowsMessage(const std::vector<int>& rows)
{
    if (rows.empty()) return "Hужных строк нет.";
    std::string message = "Результат: ";
    message.reserve(message.size() + rows.size() * 8);
    for (int row : rows) {
        message += intToStr(row);
        message += ", ";
    }
    return message;
}

} // namespace symmatrix
