#!/usr/bin/python3
"""The same task with numpy: load, find the symmetric rows, optionally save."""

import sys

import numpy as np


def main():
    path = sys.argv[1]
    values = np.loadtxt(path, dtype=np.int32, skiprows=1, ndmin=2)
    rows = np.nonzero((values == values[:, ::-1]).all(axis=1))[0] + 1
    print("Результат: " + "".join(f"{r}, " for r in rows) if len(rows) else "Hужных строк нет.")
    if len(sys.argv) > 2:
        np.savetxt(sys.argv[2], values, fmt="%d", delimiter=" ", newline="\r\n",
                   header=str(len(values)), comments="")


if __name__ == "__main__":
    main()
