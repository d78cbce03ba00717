// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Reading a large matrix file on several threads.
//
// The rows of the file are cut into chunks of bytes. Each thread reads whole
// chunks through a window on the file's pages, counts their line ends, and
// once it knows how many lines came before its chunk, reads every line that
// starts in it as a row: line k+2 of the file is taken to hold row k in its
// first N tokens. That holds for every file the program saves and for most
// written by hand. Each line is checked for it (at least N tokens, no
// Ctrl-Z, short enough to take whole); from the first line where it fails,
// the rest of the rows are read on one thread by the exact rules, from where
// that line starts. So the grid is always the one a single reader makes.

#include "cells/string_grid.h"
#include "matrix/text_reader.h"
#include "threads/progress.h"
#include "threads/worker_threads.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace symmatrix {

struct ParallelReading {
    unsigned threads = 2;
    // The most bytes of a chunk, read at once through its thread's window
    // (of whole pages: the last chunks are smaller).
    std::size_t chunkBytes = std::size_t(1) << 20;
    // The longest line a thread takes whole; from a longer one on, the rows
    // are read on one thread.
    std::size_t maxLineBytes = std::size_t(1) << 20;
    // The roads the readers may take (see TextReader::useRoads).
    ReadingRoads roads = {};
    // The bytes a number takes in the grid from the start (see MatrixWork).
    int numberBytes = 1;
};

// The memory a thread of such a reading takes beside what one reader takes
// (loadBytes): its window on a chunk and the longest line it takes whole,
// its row of numbers, its stack and what the kernel keeps for it; as memory
// it may touch, and as address space it maps (its whole stack). A reading
// starts only the threads that fit in both rooms (memoryRooms).
struct ThreadMemory {
    std::uint64_t touched;
    std::uint64_t mapped;
};
ThreadMemory readingThreadMemory(int order, const ParallelReading& how);

// How a file open as fd is best read, or nullopt when one thread does best:
// for anything but a regular file of several megabytes, or with one worker
// thread.
std::optional<ParallelReading> parallelReadingFor(int fd, const Workers& workers);

// Reads the matrix file open as fd, a regular file, from its start, as
// readMatrixFrom with a TextReader on fd would, and throws as it would. Of
// how.threads it starts only those that fit beside the grid (see
// readingThreadMemory), taking shorter lines whole where that lets more
// fit, and reads on one when no second fits.
// progress, if given, learns the bytes read and may stop the reading.
std::optional<StringGrid> readMatrixOnThreads(int fd, const ParallelReading& how,
                                              Progress* progress = nullptr);

} // namespace symmatrix
