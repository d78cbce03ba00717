#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
"""Writes the benchmark matrices into a folder, skipping those that exist.
Every third row (the first, the fourth, ...) reads the same from both ends;
lines end in CR LF. W7 is a folder of many small matrices.

usage: make_data.py DATA_DIR [NAME...]
"""

import os
import sys

# name: (file, order, what the cells are, seed)
WORKLOADS = {
    "W1": ("digits10000.txt", 10000, "digits", 1),
    "W2": ("wide3000.txt", 3000, "wide", 2),
    "W3": ("int32_5000.txt", 5000, "int32", 3),
    "W4": ("digits20000.txt", 20000, "digits", 4),
    "W5": ("forms2000.txt", 2000, "forms", 5),
    # 3.2 GB: made once, removed by ./build.sh bench --clean.
    "W6": ("digits40000.txt", 40000, "digits", 6),
}

# Matrices of the windows' own benchmarks, named apart so that bench.py does
# not time them as workloads. 1.8 GB: made once, removed with the rest.
WINDOW_MATRICES = {
    "M30000": ("digits30000.txt", 30000, "digits", 8),
}

# name: (folder, how many files, order of each, seed of the first)
MANY_FILES = {
    "W7": ("wide300", 2000, 300, 7),
}

# The rows written at a time: a few tens of MB of text.
CHUNK_CELLS = 4_000_000


def symmetric_rows(n):
    """The row numbers, from 1, that the generator makes symmetric."""
    return list(range(1, n + 1, 3))


def values_for(kind, n, rng):
    import numpy as np
    if kind == "digits":
        values = rng.integers(0, 10, size=(n, n), dtype=np.uint8)
    elif kind == "wide":
        values = rng.integers(-999, 1000, size=(n, n))
    elif kind == "int32":
        values = rng.integers(-2**31, 2**31, size=(n, n), dtype=np.int64)
        # The ends of the range, where a short cut in a reader would show.
        values[1, 0], values[1, -1] = -2**31, 2**31 - 1
        values[3, 0] = values[3, -1] = -2**31
        values[6, 0] = values[6, -1] = 2**31 - 1
    else:
        values = rng.integers(-10**7, 10**7 + 1, size=(n, n), dtype=np.int64)
    half = n // 2
    rows = np.arange(0, n, 3)
    values[rows, n - half:] = values[rows, :half][:, ::-1]
    return values


def digits_text(values):
    """Rows of one-digit cells: " d" each, then CR LF."""
    import numpy as np
    rows, n = values.shape
    lines = np.empty((rows, 2 * n + 2), dtype=np.uint8)
    lines[:, 0:2 * n:2] = ord(" ")
    lines[:, 1:2 * n:2] = values + ord("0")
    lines[:, -2] = ord("\r")
    lines[:, -1] = ord("\n")
    return lines.tobytes()


# Token forms of the mixed workload: (prefix, base, lower-case digits).
FORMS = [(b"", 10, False), (b"$", 16, False), (b"0x", 16, False), (b"x", 16, True),
         (b"0X", 16, True), (b"", 10, False)]
PLUS_FORM = 5


def tokens_text(values, forms=None):
    """Rows of cells written as " " + token, then CR LF. forms, when given,
    picks the token form of each cell (an index into FORMS); hexadecimal forms
    write the 32-bit pattern, so negative values have eight digits."""
    import numpy as np
    hex_upper = np.frombuffer(b"0123456789ABCDEF", dtype=np.uint8)
    hex_lower = np.frombuffer(b"0123456789abcdef", dtype=np.uint8)
    rows, n = values.shape
    v = values.astype(np.int64).ravel()
    if forms is None:
        forms = np.zeros(v.shape, dtype=np.int8)
    else:
        forms = forms.ravel()
    base = np.array([f[1] for f in FORMS], dtype=np.int64)[forms]
    hexa = base == 16
    magnitude = np.where(hexa, v & 0xFFFFFFFF, np.abs(v))
    # The cell's bytes, before those that are left out: space, sign, two
    # prefix bytes, ten digits, the most significant first.
    width = 14
    cell = np.zeros((v.size, width), dtype=np.uint8)
    keep = np.zeros((v.size, width), dtype=bool)
    cell[:, 0] = ord(" ")
    keep[:, 0] = True
    negative = (v < 0) & ~hexa
    plus = (forms == PLUS_FORM) & (v >= 0)
    cell[:, 1] = np.where(negative, ord("-"), ord("+"))
    keep[:, 1] = negative | plus
    for index, (prefix, _, _) in enumerate(FORMS):
        chosen = forms == index
        for k, byte in enumerate(prefix):
            cell[chosen, 2 + k] = byte
            keep[chosen, 2 + k] = True
    lower = np.array([f[2] for f in FORMS])[forms]
    rest = magnitude.copy()
    for k in range(10):
        digit = rest % base
        rest //= base
        column = width - 1 - k
        cell[:, column] = np.where(lower, hex_lower[digit], hex_upper[digit])
        keep[:, column] = (k == 0) | (magnitude >= base ** k)
    cell = cell.reshape(rows, n * width)
    keep = keep.reshape(rows, n * width)
    ends = np.tile(np.frombuffer(b"\r\n", dtype=np.uint8), (rows, 1))
    cell = np.hstack([cell, ends])
    keep = np.hstack([keep, np.ones((rows, 2), dtype=bool)])
    return cell[keep].tobytes()


def write(path, n, kind, seed):
    import numpy as np
    rng = np.random.default_rng(seed)
    values = values_for(kind, n, rng)
    forms = rng.integers(0, len(FORMS), size=(n, n), dtype=np.int8) if kind == "forms" else None
    step = max(1, CHUNK_CELLS // n)
    partial = path + ".part"
    with open(partial, "wb") as f:
        f.write(f"{n}\r\n".encode())
        for start in range(0, n, step):
            block = values[start:start + step]
            if kind == "digits":
                f.write(digits_text(block))
            else:
                f.write(tokens_text(block, None if forms is None else forms[start:start + step]))
    os.replace(partial, path)


def many_files(folder, name):
    """The paths of a workload of many files, in order."""
    sub, count, _, _ = MANY_FILES[name]
    return [os.path.join(folder, sub, f"m{i:04}.txt") for i in range(1, count + 1)]


def write_many(folder, name):
    """Files of values from -999 to 999, each from a seed of its own; the
    folder is only put in place once every file is in it."""
    import shutil
    sub, _, n, seed = MANY_FILES[name]
    final = os.path.join(folder, sub)
    partial = final + ".part"
    shutil.rmtree(partial, ignore_errors=True)
    os.makedirs(partial)
    for k, path in enumerate(many_files(folder, name)):
        write(os.path.join(partial, os.path.basename(path)), n, "wide", seed * 100000 + k)
    os.replace(partial, final)


def main():
    folder = sys.argv[1]
    names = sys.argv[2:] or list(WORKLOADS) + list(MANY_FILES) + list(WINDOW_MATRICES)
    os.makedirs(folder, exist_ok=True)
    for name in names:
        if name in MANY_FILES:
            if not os.path.isdir(os.path.join(folder, MANY_FILES[name][0])):
                write_many(folder, name)
            continue
        file, n, kind, seed = {**WORKLOADS, **WINDOW_MATRICES}[name]
        path = os.path.join(folder, file)
        if not os.path.exists(path):
            write(path, n, kind, seed)


if __name__ == "__main__":
    main()
