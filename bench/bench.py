#!/usr/bin/python3
"""Runs symmatrix-cli against numpy and mawk on the benchmark matrices,
interleaved, and prints medians, ratios and peak memory.

usage: bench.py BUILD_DIR DATA_DIR [--runs N]
"""

import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def measure(command):
    """Wall time in seconds, peak resident memory in MiB and the standard
    output of one run."""
    start = time.perf_counter()
    with tempfile.TemporaryFile() as captured:
        process = subprocess.Popen(command, stdout=captured, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        error = process.stderr.read()
        process.returncode = os.waitstatus_to_exitcode(status)
        captured.seek(0)
        output = captured.read()
    if process.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}: {error.decode(errors='replace')}")
    return elapsed, usage.ru_maxrss / 1024, output


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("data")
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()

    cli = os.path.join(args.build, "apps", "symmatrix-cli")
    out = os.path.join(args.data, "out.txt")
    numpy_task = [sys.executable, os.path.join(HERE, "numpy_task.py")]
    awk_task = ["mawk", "-f", os.path.join(HERE, "awk_task.awk")]

    for name in ("digits10000.txt", "wide3000.txt"):
        path = os.path.join(args.data, name)
        size = os.path.getsize(path)
        with open(path, "rb") as f:
            n = int(f.readline())
        cases = {
            "wc -l (plain read)": ["wc", "-l", path],
            "symmatrix-cli load+search": [cli, path],
            "symmatrix-cli load+save": [cli, "--save", out, path],
            "numpy loadtxt+search": numpy_task + [path],
            "numpy loadtxt+savetxt": numpy_task + [path, out],
            "mawk search": awk_task + [path],
        }
        results = {case: [] for case in cases}
        answers = {}
        for _ in range(args.runs):
            for case, command in cases.items():
                elapsed, peak, output = measure(command)
                results[case].append((elapsed, peak))
                answers.setdefault(case, output)
        # A peer that answers differently proves nothing about speed.
        ours = answers["symmatrix-cli load+search"]
        for case in ("symmatrix-cli load+save", "numpy loadtxt+search", "numpy loadtxt+savetxt",
                     "mawk search"):
            if answers[case] != ours:
                sys.exit(f"{case} on {name} answered {answers[case][:80]!r}, "
                         f"symmatrix-cli {ours[:80]!r}")

        print(f"\n{name}: {n} by {n}, {size / 1e6:.0f} MB, median of {args.runs} runs")
        print(f"{'case':30} {'seconds':>9} {'peak MiB':>9}")
        median = {}
        for case, runs in results.items():
            median[case] = statistics.median(t for t, _ in runs)
            peak = max(m for _, m in runs)
            print(f"{case:30} {median[case]:9.3f} {peak:9.0f}")
        search = median["symmatrix-cli load+search"]
        save = median["symmatrix-cli load+save"]
        peak = max(m for _, m in results["symmatrix-cli load+search"])
        print(f"numpy / symmatrix, load+search: {median['numpy loadtxt+search'] / search:6.1f}x")
        print(f"numpy / symmatrix, load+save:   {median['numpy loadtxt+savetxt'] / save:6.1f}x")
        print(f"mawk / symmatrix, search:       {median['mawk search'] / search:6.1f}x")
        print(f"symmatrix / wc -l:              {search / median['wc -l (plain read)']:6.1f}x")
        print(f"symmatrix peak: {peak * 2**20 / (n * n):.2f} bytes per cell "
              f"({peak:.0f} MiB for {n * n * 5 / 2**20:.0f} MiB of cells at 5 bytes)")
    os.remove(out)


if __name__ == "__main__":
    main()
