#!/usr/bin/env bash
# bench/run.sh BUILD_DIR [--runs N] [--only W1,W3] [--full]: makes the
# benchmark data and runs the benchmarks.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$1
shift
data="$here/data"
/usr/bin/python3 "$here/make_data.py" "$data"
"$build/bench/routines_bench" --benchmark_min_time=0.2
/usr/bin/python3 "$here/bench.py" "$build" "$data" "$@"
"$build/bench/gui_bench" "$build/apps/symmatrix-cli" "$data/digits10000.txt" 2>/dev/null
