#!/usr/bin/python3
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
"""Runs symmatrix-cli, with all its threads, with one, on two cores and in a
cgroup with a quota of two CPUs, against its limits (cat and dd of the same
file, on the same processors) and its peers (numpy, mawk, R's data.table) on
the benchmark matrices, interleaved, and prints medians, peak memory and
ratios, and at the end a summary: every workload's one-thread pace beside
W1's, and the two-core and two-CPU ratios. Every peer's answer is checked
against the batch tool's, and the batch tool's against the rows the
generator made symmetric.

usage: bench.py BUILD_DIR DATA_DIR [--runs N] [--only W1,W3] [--full] [--no-peers]

The peers take minutes on W4 (800 MB); there they run once, in the first
round, unless --full is given. On W6 (3.2 GB) they don't run: each would need
several times the machine's memory. W7 is 2000 small files, run one process
a file in a plain loop against GNU parallel and xargs -P on every processor.
"""

import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from make_data import MANY_FILES, WORKLOADS, many_files, symmetric_rows  # noqa: E402

BIG = {"W4"}
HUGE = {"W6"}
HEXADECIMAL = {"W5"}
# The most a workload may hold at its peak: (bytes a cell, MiB besides).
PEAK_TARGETS = {"W6": (1.1, 64)}

SEARCH_LIMIT = "cat FILE >/dev/null"
SAVE_LIMIT = "dd bs=1M conv=fsync"
OURS_SEARCH = "symmatrix-cli load+search"
OURS_SAVE = "symmatrix-cli load+save"
ONE_SEARCH = "  on 1 thread"
ONE_SAVE = "  on 1 thread "
TWO_SEARCH = "  on 2 cores"
TWO_SAVE = "  on 2 cores "
TWO_ONE_SEARCH = "  on 2 cores, 1 thread"
TWO_ONE_SAVE = "  on 2 cores, 1 thread "
TWO_CAT = "cat on 2 cores"
TWO_DD = "dd conv=fsync on 2 cores"
QUOTA_SEARCH = "  in a 2-CPU quota"
QUOTA_SAVE = "  in a 2-CPU quota "  # the save's, listed under it
QUOTA_CAT = "cat in a 2-CPU quota"
QUOTA_DD = "dd conv=fsync in a 2-CPU quota"
# The two cores a run is pinned to, standing for a two-core machine.
TWO_CORES = ["taskset", "-c", "2,3"]
# A quota of two CPUs' time in every period of 0.1 s, as a container limited
# to two CPUs has: cpu.max in cgroup v2, the same in cpu.cfs_quota_us and
# cpu.cfs_period_us in v1.
QUOTA_US, PERIOD_US = 200000, 100000
QUOTA_GROUP = "symmatrix-bench"


def quota_group():
    """The cgroup.procs file of a cgroup held to two CPUs, made for the run,
    or None where this machine lets none be made (no cpu controller, or no
    right to write it)."""
    v2 = "/sys/fs/cgroup"
    try:
        if os.path.exists(os.path.join(v2, "cgroup.controllers")):
            with open(os.path.join(v2, "cgroup.subtree_control")) as f:
                if "cpu" not in f.read().split():
                    return None
            group = os.path.join(v2, QUOTA_GROUP)
            os.makedirs(group, exist_ok=True)
            with open(os.path.join(group, "cpu.max"), "w") as f:
                f.write(f"{QUOTA_US} {PERIOD_US}")
        elif os.path.isdir(os.path.join(v2, "cpu")):
            group = os.path.join(v2, "cpu", QUOTA_GROUP)
            os.makedirs(group, exist_ok=True)
            with open(os.path.join(group, "cpu.cfs_period_us"), "w") as f:
                f.write(str(PERIOD_US))
            with open(os.path.join(group, "cpu.cfs_quota_us"), "w") as f:
                f.write(str(QUOTA_US))
        else:
            return None
    except OSError:
        return None
    return os.path.join(group, "cgroup.procs")


def in_group(procs, command):
    """command, started inside the cgroup whose cgroup.procs file is procs."""
    return ["sh", "-c", 'echo $$ > "$0" && exec "$@"', procs] + command


def measure(command, keep_output=True):
    """Wall time in seconds, peak resident memory in MiB and the standard
    output of one run."""
    with tempfile.TemporaryFile() as captured:
        start = time.perf_counter()
        process = subprocess.Popen(command, stdout=captured if keep_output else subprocess.DEVNULL,
                                   stderr=subprocess.PIPE)
        error = process.stderr.read()
        _, status, usage = os.wait4(process.pid, 0)
        elapsed = time.perf_counter() - start
        process.returncode = os.waitstatus_to_exitcode(status)
        captured.seek(0)
        output = captured.read()
    if process.returncode != 0:
        sys.exit(f"failed: {' '.join(command)}: {error.decode(errors='replace')}")
    return elapsed, usage.ru_maxrss / 1024, output


def cases_for(name, path, cli, out, quota):
    """case: (command, kind, keeps its output); kind is one of search-limit,
    save-limit, ours-search, ours-save, search, save, each limit and ours on
    two cores or in the quota after a dash. A peer that cannot read the
    workload's cells is None, and so are the quota's cases without a quota
    group."""
    hexadecimal = name in HEXADECIMAL
    numpy_task = [sys.executable, os.path.join(HERE, "numpy_task.py")] + (["--hex"] if hexadecimal else [])
    awk_task = ["mawk", "-f", os.path.join(HERE, "awk_task.awk")]
    datatable_task = ["Rscript", os.path.join(HERE, "datatable_task.R")]
    no_hex = None if hexadecimal or name in HUGE else True
    peer = None if name in HUGE else True
    dd = ["dd", f"if={path}", f"of={out}", "bs=1M", "conv=fsync", "status=none"]
    quoted = (lambda command: in_group(quota, command)) if quota else None
    return {
        SEARCH_LIMIT: (["cat", path], "search-limit", False),
        SAVE_LIMIT: (dd, "save-limit", False),
        TWO_CAT: (TWO_CORES + ["cat", path], "search-limit-2", False),
        TWO_DD: (TWO_CORES + dd, "save-limit-2", False),
        QUOTA_CAT: quoted and (quoted(["cat", path]), "search-limit-q", False),
        QUOTA_DD: quoted and (quoted(dd), "save-limit-q", False),
        OURS_SEARCH: ([cli, path], "ours-search", True),
        ONE_SEARCH: ([cli, "--threads", "1", path], "ours-search-1", True),
        TWO_SEARCH: (TWO_CORES + [cli, path], "ours-search-2", True),
        TWO_ONE_SEARCH: (TWO_CORES + [cli, "--threads", "1", path], "ours-search-2-1", True),
        QUOTA_SEARCH: quoted and (quoted([cli, path]), "ours-search-q", True),
        OURS_SAVE: ([cli, "--save", out, path], "ours-save", True),
        ONE_SAVE: ([cli, "--threads", "1", "--save", out, path], "ours-save-1", True),
        TWO_SAVE: (TWO_CORES + [cli, "--save", out, path], "ours-save-2", True),
        TWO_ONE_SAVE: (TWO_CORES + [cli, "--threads", "1", "--save", out, path], "ours-save-2-1", True),
        QUOTA_SAVE: quoted and (quoted([cli, "--save", out, path]), "ours-save-q", True),
        "numpy loadtxt+search": peer and (numpy_task + [path], "search", True),
        "numpy loadtxt+savetxt": peer and (numpy_task + [path, out], "save", True),
        "mawk search": peer and (awk_task + [path], "search", True),
        "data.table fread+search": no_hex and (datatable_task + [path], "search", True),
        "data.table fread+fwrite": no_hex and (datatable_task + [path, out], "save", True),
    }


def answer_text(rows):
    if not rows:
        return "Hужных строк нет.\n".encode()
    return ("Результат: " + "".join(f"{r}, " for r in rows) + "\n").encode()


def run_workload(name, args, cli, out, quota, summary):
    file, n, _, _ = WORKLOADS[name]
    path = os.path.join(args.data, file)
    size = os.path.getsize(path)
    cases = cases_for(name, path, cli, out, quota)
    results = {case: [] for case in cases}
    answers = {}
    for round_ in range(args.runs):
        for case, spec in cases.items():
            if spec is None:
                continue
            command, kind, keep = spec
            peer = kind in ("search", "save")
            if peer and (args.no_peers or (name in BIG and round_ > 0 and not args.full)):
                continue
            if kind.endswith("-q"):
                # A run in the quota starts a fresh period, not the rest of
                # one the run before spent: else the group's throttling, not
                # the run, sets the time.
                time.sleep(2.5 * PERIOD_US / 1e6)
            elapsed, peak, output = measure(command, keep)
            results[case].append((elapsed, peak))
            if keep:
                answers.setdefault(case, output)

    ours = answers[OURS_SEARCH]
    expected = answer_text(symmetric_rows(n))
    if ours != expected:
        sys.exit(f"symmatrix-cli on {file} answered {ours[:80]!r}, the generator made {expected[:80]!r}")
    # A peer that answers differently proves nothing about speed.
    for case, output in answers.items():
        if output != ours:
            sys.exit(f"{case} on {file} answered {output[:80]!r}, symmatrix-cli {ours[:80]!r}")

    print(f"\n{name} {file}: {n} by {n}, {size / 1e6:.0f} MB, median of {args.runs} runs")
    print(f"{'case':28} {'seconds':>9} {'peak MiB':>9} {'runs':>5}")
    median = {}
    for case, runs in results.items():
        if cases[case] is None:
            if case in (QUOTA_SEARCH, QUOTA_SAVE, QUOTA_CAT, QUOTA_DD):
                continue
            why = "too large for its memory" if name in HUGE else "no hexadecimal reader"
            print(f"{case:28} {'—':>9} {'—':>9}   ({why})")
            continue
        if not runs:
            continue
        median[case] = statistics.median(t for t, _ in runs)
        peak = max(m for _, m in runs)
        print(f"{case:28} {median[case]:9.3f} {peak:9.0f} {len(runs):5}")

    def best(kind):
        timed = [(median[c], c) for c, spec in cases.items() if spec and spec[1] == kind and c in median]
        return min(timed) if timed else (None, None)

    search, save = median[OURS_SEARCH], median[OURS_SAVE]
    peer_search, peer_search_name = best("search")
    peer_save, peer_save_name = best("save")
    threads = os.cpu_count() if not hasattr(os, "sched_getaffinity") else len(os.sched_getaffinity(0))
    print(f"all {threads} threads:")
    print(f"  load+search / {SEARCH_LIMIT}: {search / median[SEARCH_LIMIT]:7.2f}x")
    if peer_search:
        print(f"  load+search / best peer ({peer_search_name}): {search / peer_search:7.3f}x")
    print(f"  load+save / {SAVE_LIMIT}: {save / median[SAVE_LIMIT]:7.2f}x")
    if peer_save:
        print(f"  load+save / best peer ({peer_save_name}): {save / peer_save:7.3f}x")
    one_search, one_save = median[ONE_SEARCH], median[ONE_SAVE]
    print("1 thread:")
    print(f"  load+search {size / one_search / 1e9:5.2f} GB/s, {one_search / median[SEARCH_LIMIT]:7.2f}x {SEARCH_LIMIT}, "
          f"{search / one_search:5.2f}x with all threads")
    print(f"  load+save {one_save / median[SAVE_LIMIT]:7.2f}x {SAVE_LIMIT}, {save / one_save:5.2f}x with all threads")
    print(f"2 cores, both threads against 1: load+search {median[TWO_SEARCH] / median[TWO_ONE_SEARCH]:5.2f}x, "
          f"load+save {median[TWO_SAVE] / median[TWO_ONE_SAVE]:5.2f}x")
    two_search = median[TWO_SEARCH] / median[TWO_CAT]
    two_save = median[TWO_SAVE] / median[TWO_DD]
    print(f"2 cores ({' '.join(TWO_CORES)}): load+search / cat {two_search:5.2f}x (at most 2), "
          f"load+save / dd {two_save:5.2f}x (at most 1.5)")
    entry = {"pace": size / one_search, "two": (two_search, two_save)}
    if QUOTA_SEARCH in median:
        entry["quota"] = (median[QUOTA_SEARCH] / median[QUOTA_CAT], median[QUOTA_SAVE] / median[QUOTA_DD])
        print(f"2-CPU quota ({QUOTA_US} {PERIOD_US}): load+search / cat {entry['quota'][0]:5.2f}x (at most 2), "
              f"load+save / dd {entry['quota'][1]:5.2f}x (at most 1.5)")
    summary[name] = entry
    peak = max(m for _, m in results[OURS_SEARCH])
    print(f"symmatrix peak: {peak * 2**20 / (n * n):.2f} bytes per cell "
          f"({peak:.0f} MiB for {n * n * 5 / 2**20:.0f} MiB of cells at 5 bytes)")
    if name in PEAK_TARGETS:
        per_cell, besides = PEAK_TARGETS[name]
        target = n * n * per_cell / 2**20 + besides
        print(f"  target: at most {per_cell} bytes a cell plus {besides} MiB = {target:.0f} MiB"
              f" ({'met' if peak <= target else 'MISSED'})")


def run_many(name, args, cli):
    """The batch tool over many small files, one thread each: one process a
    file in a plain loop, one process for all, and on every processor with
    GNU parallel and with xargs -P."""
    files = many_files(args.data, name)
    _, count, n, _ = MANY_FILES[name]
    jobs = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count()
    tool = [cli, "--threads", "1"]
    cases = {
        "plain loop, a process a file": ["sh", "-c", 'for f; do "$0" --threads 1 "$f"; done', cli] + files,
        "one process, every file": tool + files,
        # -X would give the first job all the files that fit on its command
        # line and share out only the rest.
        f"parallel -n 50 ({jobs} jobs)": ["parallel", "-j", str(jobs), "-n", "50"] + tool + [":::"] + files,
        f"xargs -P {jobs} -n 20": ["sh", "-c", f'printf "%s\\0" "$@" | xargs -0 -P {jobs} -n 20 "$0" --threads 1',
                                   cli] + files,
    }
    expected = answer_text(symmetric_rows(n))
    results = {case: [] for case in cases}
    for _ in range(args.runs):
        for case, command in cases.items():
            elapsed, peak, output = measure(command)
            # Each line is an answer, after the file's name where one
            # process answers for several files.
            lines = output.split(b"\n")[:-1]
            answers = [line.split(b".txt: ", 1)[-1] for line in lines]
            if len(answers) != count or any(a + b"\n" != expected for a in answers):
                sys.exit(f"{case} on {name} answered {output[:120]!r}, not {count} times {expected[:40]!r}")
            results[case].append(elapsed)
    size = sum(os.path.getsize(f) for f in files)
    print(f"\n{name}: {count} files of {n} by {n}, {size / 1e6:.0f} MB, median of {args.runs} runs")
    print(f"{'case':34} {'seconds':>9} {'files/s':>9}")
    median = {case: statistics.median(runs) for case, runs in results.items()}
    for case, seconds in median.items():
        print(f"{case:34} {seconds:9.3f} {count / seconds:9.0f}")
    loop = median["plain loop, a process a file"]
    for case, seconds in median.items():
        if "parallel" in case or "xargs" in case:
            print(f"  {case} against the loop: {loop / seconds:5.1f}x faster (at least 8x)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("data")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--only", default=",".join(list(WORKLOADS) + list(MANY_FILES)),
                        help="the workloads, by name, comma-separated: "
                        + ", ".join(list(WORKLOADS) + list(MANY_FILES)))
    parser.add_argument("--full", action="store_true", help="the peers in every round on W4 too")
    parser.add_argument("--no-peers", action="store_true",
                        help="only symmatrix-cli and its limits, not numpy, mawk or data.table")
    args = parser.parse_args()
    names = [w.strip().upper() for w in args.only.split(",") if w.strip()]
    known = list(WORKLOADS) + list(MANY_FILES)
    unknown = [w for w in names if w not in known]
    if unknown:
        sys.exit(f"unknown workload {', '.join(unknown)}; there are {', '.join(known)}")
    for tool in ("mawk", "Rscript", "cat", "dd", "taskset", "parallel", "xargs"):
        if shutil.which(tool) is None:
            sys.exit(f"{tool} is not installed")

    cli = os.path.join(args.build, "apps", "symmatrix-cli")
    out = os.path.join(args.data, "out.txt")
    quota = quota_group()
    if quota is None:
        print("no cgroup with a CPU quota can be made here: the 2-CPU quota pass is left out")
    summary = {}
    try:
        for name in names:
            if name in MANY_FILES:
                run_many(name, args, cli)
            else:
                run_workload(name, args, cli, out, quota, summary)
    finally:
        if os.path.exists(out):
            os.remove(out)
        if quota:
            try:
                os.rmdir(os.path.dirname(quota))
            except OSError:
                pass
    print_summary(summary)


def print_summary(summary):
    """Every workload's one-thread pace beside W1's, and the ratios of the
    two-core and the two-CPU-quota passes."""
    if not summary:
        return
    first = summary.get("W1", {}).get("pace")
    print(f"\n{'workload':9} {'1 thread GB/s':>13} {'x W1':>6} {'2 cores: search/cat':>20} "
          f"{'save/dd':>8} {'quota: search/cat':>18} {'save/dd':>8}")
    for name, entry in summary.items():
        against = f"{entry['pace'] / first:6.2f}" if first else f"{'—':>6}"
        quota = entry.get("quota")
        quota_text = f"{quota[0]:18.2f} {quota[1]:8.2f}" if quota else f"{'—':>18} {'—':>8}"
        print(f"{name:9} {entry['pace'] / 1e9:13.2f} {against} {entry['two'][0]:20.2f} "
              f"{entry['two'][1]:8.2f} {quota_text}")


if __name__ == "__main__":
    main()
