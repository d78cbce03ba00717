#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
"""Times a save of the 3 by 3 example into a folder of many files, against
the same save into an empty folder, for one or more builds of the batch
tool, interleaved, and prints the medians in milliseconds.

usage: crowded_folder.py [--files N] [--runs N] [--data DIR] CLI...

A save must not read the folder it saves into: its time should not grow
with the files beside its target. Each CLI is given as its path; a name
before '=' labels it (before=/path/to/old/symmatrix-cli).
"""

import argparse
import os
import shutil
import statistics
import subprocess
import time

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLE = os.path.join(HERE, "..", "examples", "sample3.txt")


def make_folder(path, files):
    if os.path.isdir(path) and len(os.listdir(path)) == files + 1:
        return
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for i in range(files):
        with open(os.path.join(path, "m%06d.txt" % i), "wb"):
            pass
    shutil.copy(EXAMPLE, os.path.join(path, "out.txt"))


def save_ms(cli, folder):
    start = time.perf_counter()
    subprocess.run([cli, "--save", os.path.join(folder, "out.txt"), EXAMPLE],
                   check=True, stdout=subprocess.DEVNULL)
    return (time.perf_counter() - start) * 1000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--files", type=int, default=100000)
    parser.add_argument("--runs", type=int, default=31)
    parser.add_argument("--data", default=os.path.join(HERE, "data", "crowded"))
    parser.add_argument("cli", nargs="+")
    args = parser.parse_args()

    clis = [c.split("=", 1) if "=" in c else (c, c) for c in args.cli]
    crowded = os.path.join(args.data, "files")
    empty = os.path.join(args.data, "empty")
    make_folder(crowded, args.files)
    make_folder(empty, 0)
    times = {(label, where): [] for label, _ in clis for where in ("crowded", "empty")}
    for _ in range(args.runs):
        for label, cli in clis:
            times[(label, "crowded")].append(save_ms(cli, crowded))
            times[(label, "empty")].append(save_ms(cli, empty))
    print("| | %d files, ms | empty folder, ms | ratio |" % args.files)
    print("|---|---|---|---|")
    for label, _ in clis:
        full = statistics.median(times[(label, "crowded")])
        none = statistics.median(times[(label, "empty")])
        print("| %s | %.2f | %.2f | %.2f |" % (label, full, none, full / none))


if __name__ == "__main__":
    main()
