#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
"""The same task with numpy: load, find the symmetric rows, optionally save in
the program's format and flush the file to disk.

usage: numpy_task.py [--hex] FILE [OUT]   (--hex: cells may be hexadecimal)
"""

import os
import sys

import numpy as np

PREFIXES = ("0x", "0X", "$", "x", "X")


def token(text):
    """A cell of any form: decimal, or a 32-bit hexadecimal pattern after a
    prefix, with an optional sign."""
    if isinstance(text, bytes):
        text = text.decode()
    negative = text[:1] == "-"
    body = text[1:] if text[:1] in ("+", "-") else text
    for prefix in PREFIXES:
        if body.startswith(prefix):
            value = int(body[len(prefix):], 16)
            value = value - 2**32 if value >= 2**31 else value
            return -value if negative else value
    return int(text)


def main():
    args = sys.argv[1:]
    hexadecimal = args[:1] == ["--hex"]
    if hexadecimal:
        args = args[1:]
    path = args[0]
    values = np.loadtxt(path, dtype=np.int32, skiprows=1, ndmin=2,
                        converters=token if hexadecimal else None)
    rows = np.nonzero((values == values[:, ::-1]).all(axis=1))[0] + 1
    print("Результат: " + "".join(f"{r}, " for r in rows) if len(rows) else "Hужных строк нет.")
    if len(args) > 1:
        with open(args[1], "wb") as f:
            f.write(f"{len(values)}\r\n".encode())
            np.savetxt(f, values, fmt=" %d", delimiter="", newline="\r\n")
            f.flush()
            os.fsync(f.fileno())


if __name__ == "__main__":
    main()
