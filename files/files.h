// SPDX-FileCopyrightText: 2026 the symmatrix developers
// SPDX-License-Identifier: MIT
#pragma once
// Opening, creating and replacing files, with failures as IoError: what the
// rest of the program uses of this room.
//
// How failures travel here: the system steps below the reader and the writer
// (links, locks, the new file, its attributes) give the errno of their
// failure, 0 when they worked, and leave the choice to their caller: a save
// that can't rename goes on in place, any other failure ends it. InputFile,
// FileWriter and the writer's three ways throw IoError. Nothing reports
// through errno itself.

#include "files/file_writer.h"
#include "files/input_file.h"
#include "files/paths.h"
