#!/usr/bin/python3
"""Writes the benchmark matrices: 10000 by 10000 one-digit values with every
third row symmetric (about 200 MB), and 3000 by 3000 values from -999 to 999."""

import os
import sys

import numpy as np


def write_digits(path, n, seed):
    rng = np.random.default_rng(seed)
    values = rng.integers(0, 10, size=(n, n), dtype=np.uint8)
    rows = np.arange(0, n, 3)
    half = n // 2
    values[rows, n - half:] = values[rows, :half][:, ::-1]
    lines = np.empty((n, 2 * n + 2), dtype=np.uint8)
    lines[:, 0:2 * n:2] = ord(" ")
    lines[:, 1:2 * n:2] = values + ord("0")
    lines[:, -2] = ord("\r")
    lines[:, -1] = ord("\n")
    with open(path, "wb") as f:
        f.write(f"{n}\r\n".encode())
        lines.tofile(f)


def write_wide(path, n, seed):
    rng = np.random.default_rng(seed)
    values = rng.integers(-999, 1000, size=(n, n))
    rows = np.arange(0, n, 3)
    half = n // 2
    values[rows, n - half:] = values[rows, :half][:, ::-1]
    with open(path, "w", newline="") as f:
        f.write(f"{n}\r\n")
        for row in values:
            f.write(" " + " ".join(map(str, row.tolist())) + "\r\n")


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    digits = os.path.join(folder, "digits10000.txt")
    wide = os.path.join(folder, "wide3000.txt")
    if not os.path.exists(digits):
        write_digits(digits, 10000, 1)
    if not os.path.exists(wide):
        write_wide(wide, 3000, 2)


if __name__ == "__main__":
    main()
