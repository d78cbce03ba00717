#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# bench/run.sh BUILD_DIR [--runs N] [--only W1,W3] [--full]: makes the
# benchmark data and runs the benchmarks.
# bench/run.sh BUILD_DIR --clean: removes the data (W6 alone is 3.2 GB).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
data="$here/data"
if [ "${1:-}" = --clean ]; then
    rm -rf "$data"
    echo "removed $data"
    exit 0
fi
/usr/bin/python3 "$here/make_data.py" "$data"
"$build/bench/routines_bench" --benchmark_min_time=0.2
/usr/bin/python3 "$here/bench.py" "$build" "$data" "$@"
# The recovery record: a change's cost to the windows, a paste on disk, the
# start-up's look, and a recovery of 30000 by 30000 against its load.
"$build/bench/recovery_bench" "$data/recovery"
for matrix in digits10000.txt digits40000.txt; do
    "$build/bench/gui_bench" "$build/apps/symmatrix-cli" "$data/$matrix" 2>/dev/null
done
# The resident memory around the editor; the 30000 by 30000 matrix with the
# editor open holds some 2 GB.
printf '3\r\n 1 2 1\r\n 0 5 7\r\n 4 4 4\r\n' >"$data/small3.txt"
for matrix in digits10000.txt digits30000.txt; do
    "$build/bench/editor_memory_bench" "$data/$matrix" "$data/small3.txt"
done
