#!/usr/bin/env python3
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
"""Loads a matrix file under memory limits just below and above what its
load needs, and tells whether each run loaded, refused with its message, or
was killed by the kernel.

usage: memory_scan.py CLI WINDOW_LOAD MATRIX [--widened MATRIX] [--tiny FILE]
                      [--limits group,address]
                      [--steps-above PERCENT]

The batch tool (--threads 1 and 15) and the main window (window_load, on one
processor and on 15) load MATRIX in a control group of their own with a
memory limit, and under an address-space limit (ulimit -v). For each, the
least limit at which it loads is found, and then every limit from 3 MiB
below it to PERCENT (20) of what the matrix needs above it, in 1 MiB steps,
is tried. A run killed by the kernel, a group whose OOM count moved, or a run still
going after two minutes is a failure, wherever it comes. Beside each column's least limit the scan
tells how far it lies above what a tiny file takes plus what the program
says the matrix needs: the margin the program keeps.

With --widened, a file whose cells widen late in the reading (a value of
100000 in its last row) is loaded at the least limit a load on one thread
takes and up to 8 MiB above it: there the load on 15 threads must load too.

Needs root, for the control groups. Prints Markdown tables; exits 1 when
any run was killed or a load on 15 threads failed where one loaded.
"""
import argparse
import os
import re
import resource
import subprocess
import sys

MIB = 1 << 20
# A load of a few hundred megabytes takes well under a second; a run still
# going after this long waits for something that will never come.
HANG_SECONDS = 120
# Every run that was killed, hung or ended some other way, wherever it came
# (the searches for the least limit included).
INCIDENTS = []
ROOT = "/sys/fs/cgroup"


class Groups:
    """Memory control groups of this scan, in whichever version is mounted."""

    def __init__(self):
        controllers = os.path.join(ROOT, "cgroup.controllers")
        if os.path.exists(controllers) and "memory" in open(controllers).read().split():
            self.version, self.parent = 2, ROOT
            with open(os.path.join(ROOT, "cgroup.subtree_control"), "w") as f:
                f.write("+memory")
        elif os.path.isdir(os.path.join(ROOT, "memory")):
            self.version, self.parent = 1, os.path.join(ROOT, "memory")
        else:
            sys.exit("no memory control groups here")
        self.count = 0

    def make(self, limit):
        self.count += 1
        path = os.path.join(self.parent, "symmatrix-scan-%d-%d" % (os.getpid(), self.count))
        os.mkdir(path)
        if limit is not None:
            if self.version == 1:
                self.write(path, "memory.limit_in_bytes", limit)
                if os.path.exists(os.path.join(path, "memory.memsw.limit_in_bytes")):
                    self.write(path, "memory.memsw.limit_in_bytes", limit)
            else:
                self.write(path, "memory.max", limit)
                if os.path.exists(os.path.join(path, "memory.swap.max")):
                    self.write(path, "memory.swap.max", 0)
        return path

    @staticmethod
    def write(path, name, value):
        with open(os.path.join(path, name), "w") as f:
            f.write(str(value))

    def oom_kills(self, path):
        name = "memory.oom_control" if self.version == 1 else "memory.events"
        for line in open(os.path.join(path, name)):
            if line.startswith("oom_kill "):
                return int(line.split()[1])
        return 0

    def peak(self, path):
        name = "memory.max_usage_in_bytes" if self.version == 1 else "memory.peak"
        return int(open(os.path.join(path, name)).read())

    @staticmethod
    def remove(path):
        for _ in range(100):
            try:
                os.rmdir(path)
                return
            except OSError:
                subprocess.run(["sleep", "0.05"])


def run(command, processors, group=None, address=None):
    """Runs command on the given processors, in the group or under the
    address-space limit; returns (exit status, stdout, stderr)."""

    def limit():
        os.sched_setaffinity(0, processors)
        if group is not None:
            with open(os.path.join(group, "cgroup.procs"), "w") as f:
                f.write(str(os.getpid()))
        if address is not None:
            resource.setrlimit(resource.RLIMIT_AS, (address, address))

    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    try:
        done = subprocess.run(command, preexec_fn=limit, capture_output=True, env=env,
                              timeout=HANG_SECONDS)
    except subprocess.TimeoutExpired:
        return None, "", ""
    return done.returncode, done.stdout.decode(errors="replace"), done.stderr.decode(errors="replace")


class Program:
    """The batch tool or the window, loading a file on a number of threads."""

    def __init__(self, name, path, window):
        self.name, self.path, self.window = name, path, window

    def command(self, matrix, threads):
        if self.window:
            return [self.path, matrix]
        return [self.path, "--threads", str(threads), matrix]

    def processors(self, threads):
        every = sorted(os.sched_getaffinity(0))
        # The window takes one thread for each processor it may run on.
        return set(every[:threads]) if self.window else set(every)

    def outcome(self, status, out, err):
        """L loaded, R refused with the order's message, M "Out of memory.",
        K killed, H hung, ? anything else."""
        if status is None:
            return "H"
        if status < 0 or status >= 128:
            return "K"
        said = out + err
        if "слишком велик" in said:
            return "R"
        if "Out of memory" in said:
            return "M"
        if self.window:
            return "L" if status == 0 and re.search(r"^order (?!1$)\d+", out, re.M) else "?"
        return "L" if status == 0 and ("Результат" in out or "Hужных" in out) else "?"

    def load(self, matrix, threads, groups=None, limit=None, address=None):
        group = groups.make(limit) if groups else None
        try:
            status, out, err = run(self.command(matrix, threads), self.processors(threads),
                                   group, address)
            result = self.outcome(status, out, err)
            if group and groups.oom_kills(group) > 0:
                result = "K"
            peak = groups.peak(group) if group else 0
        finally:
            if group:
                Groups.remove(group)
        if result in "KH?":
            INCIDENTS.append("%s (%d thread%s) on %s under %s: %s %s"
                             % (self.name, threads, "s" if threads > 1 else "",
                                os.path.basename(matrix),
                                "a group limit of %d MiB" % (limit // MIB) if groups and limit
                                else "an address-space limit of %d MiB" % (address // MIB)
                                if address else "no limit",
                                result, (out + err).strip()[:100]))
        return result, peak, out + err


def needed_mib(program, matrix):
    """The MiB the program says the matrix needs, from its refusal in a group
    that leaves it almost nothing."""
    status, out, err = run(program.command(matrix, 1), program.processors(1),
                           address=None if program.window else 64 * MIB)
    said = re.search(r"нужно ([0-9,]+) (МБ|ГБ)", out + err)
    if not said:
        sys.exit("no refusal to read the need from: " + out + err)
    value = float(said.group(1).replace(",", "."))
    return value * (1024 if said.group(2) == "ГБ" else 1)


def least_address_mib(program, matrix, threads, low, high):
    """The least address-space limit, in MiB, at which the file loads."""
    if program.load(matrix, threads, address=high * MIB)[0] != "L":
        return None
    while high - low > 1:
        middle = (low + high) // 2
        if program.load(matrix, threads, address=middle * MIB)[0] == "L":
            high = middle
        else:
            low = middle
    return high


def least_group_mib(program, groups, matrix, threads, low, high):
    """The least group limit, in MiB, at which the file loads."""
    if program.load(matrix, threads, groups, high * MIB)[0] != "L":
        return None
    while high - low > 1:
        middle = (low + high) // 2
        if program.load(matrix, threads, groups, middle * MIB)[0] == "L":
            high = middle
        else:
            low = middle
    return high


def table(title, limits, columns, cells):
    print("\n" + title + "\n")
    print("| limit, MiB | " + " | ".join(columns) + " |")
    print("|---:|" + ":---:|" * len(columns))
    for limit in limits:
        print("| %d | " % limit + " | ".join(cells[(limit, c)] for c in columns) + " |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("cli")
    parser.add_argument("window")
    parser.add_argument("matrix")
    parser.add_argument("--widened")
    parser.add_argument("--tiny", default=os.path.join(os.path.dirname(__file__), "..",
                                                       "examples", "sample3.txt"))
    parser.add_argument("--steps-above", type=float, default=20)
    parser.add_argument("--limits", default="group,address",
                        help="the kinds of limit to scan: group, address or both")
    args = parser.parse_args()

    groups = Groups()
    print("memory control groups: cgroup v%d, under %s" % (groups.version, groups.parent))
    programs = [Program("symmatrix-cli", args.cli, False), Program("window", args.window, True)]
    runs = [(p, t) for p in programs for t in (1, 15)]
    columns = ["%s, %d thread%s" % (p.name, t, "s" if t > 1 else "") for p, t in runs]
    failed = False
    need = needed_mib(programs[0], args.matrix)
    print("the matrix needs %.1f MiB, as the batch tool says" % need)

    kinds = [k for k in ("group", "address") if k in args.limits.split(",")]
    for kind in kinds:
        cells, limits = {}, set()
        for (program, threads), column in zip(runs, columns):
            if kind == "group":
                tiny = [program.load(args.tiny, threads, groups)[1] for _ in range(3)]
                base = max(tiny) / MIB
                least = least_group_mib(program, groups, args.matrix, threads, int(base + need) - 8,
                                        int(base + need) + 256)
            else:
                base = least_address_mib(program, args.tiny, threads, 1, 4096)
                if base is None:
                    INCIDENTS.append("%s: a tiny file did not load in 4 GiB" % column)
                    continue
                least = least_address_mib(program, args.matrix, threads, int(base + need) - 8,
                                          int(base + need) + 256)
            if least is None:
                INCIDENTS.append("%s: no load at %d MiB above the tiny file's figure"
                                 % (column, need + 256))
                continue
            first, last = least - 3, least + int(need * args.steps_above / 100) + 1
            print("%s under %s limit: %.1f MiB for a tiny file, loads from %d MiB (%.1f MiB "
                  "above both); limits %d to %d MiB"
                  % (column, "a group" if kind == "group" else "an address-space", base, least,
                     least - base - need, first, last))
            for limit in range(first, last + 1):
                if kind == "group":
                    result = program.load(args.matrix, threads, groups, limit * MIB)[0]
                else:
                    result = program.load(args.matrix, threads, address=limit * MIB)[0]
                failed |= result in "KH?"
                cells[(limit - least, column)] = result
                limits.add(limit - least)
        for key in [(l, c) for l in limits for c in columns]:
            cells.setdefault(key, " ")
        table("%s; the limit less the least at which the column's program loads the file "
              "(L loaded, R refused with the order's message, M \"Out of memory.\", K killed, H hung)"
              % ("Control group memory limit" if kind == "group" else "Address-space limit (ulimit -v)"),
              sorted(limits), columns, cells)

    if args.widened:
        print("\nThe widened file: the least limit at which one thread loads it, and above")
        for kind in kinds:
            for program in programs:
                if kind == "group":
                    one = least_group_mib(program, groups, args.widened, 1, 64, 2048)
                else:
                    one = least_address_mib(program, args.widened, 1, 64, 4096)
                if one is None:
                    print("%s under a %s limit: no load on one thread" % (program.name, kind))
                    continue
                row = []
                for limit in range(one, one + 9):
                    if kind == "group":
                        result = program.load(args.widened, 15, groups, limit * MIB)[0]
                    else:
                        result = program.load(args.widened, 15, address=limit * MIB)[0]
                    failed |= result != "L"
                    row.append(result)
                print("%s under a %s limit: one thread loads from %d MiB; 15 threads from "
                      "there up by 1 MiB: %s" % (program.name, kind, one, " ".join(row)))
    print("\nRuns killed, hung or ending otherwise, searches included: %d" % len(INCIDENTS))
    for incident in INCIDENTS:
        print("- " + incident)
    return 1 if failed or INCIDENTS else 0


if __name__ == "__main__":
    sys.exit(main())
