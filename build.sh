#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# Builds symmatrix and runs it or its tests, installing what the build needs.
#
#   ./build.sh run    start the program
#   ./build.sh test   run the tests
#   ./build.sh cli FILE [--save OUT]   the batch tool on a file
#   ./build.sh bench [--runs N]   the benchmarks (see bench/README.md)
#   ./build.sh bench --clean   removes the benchmark data
#   ./build.sh sanitize   the tests again, built with ASan, UBSan and LSan
#   ./build.sh fuzz [SECONDS]   fuzz the matrix file (default 60 seconds)
#   ./build.sh package   the Debian packages, with their tests, in build-pkg/, checked by lintian
#   ./build.sh package-check   the packages installed and purged, and built twice for the same bytes
#   ./build.sh format-check   fails when clang-format would change a file
#   ./build.sh licence-check   fails when a file has no copyright or licence (reuse lint)
set -euo pipefail
cd "$(dirname "$0")"

program_packages=(cmake make g++ pkg-config libsqlite3-dev qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n fonts-liberation fonts-dejavu-core)
build_packages=("${program_packages[@]}" libgtest-dev)
bench_packages=(libbenchmark-dev python3-numpy mawk r-cran-data.table parallel)
fuzz_packages=(clang libclang-rt-dev)
package_packages=(dpkg-dev debhelper fakeroot file lintian appstream desktop-file-utils)

# Installs the Debian packages that dpkg does not report as installed.
install_missing() {
    local missing=() p
    for p in "$@"; do
        dpkg -s "$p" 2>/dev/null | grep -q '^Status: install ok installed' || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=()
    [ "$(id -u)" -ne 0 ] && sudo=(sudo)
    echo "Installing: ${missing[*]}"
    "${sudo[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# SYMMATRIX_JOBS in the environment caps the parallel compiles and tests.
jobs=${SYMMATRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}

# build DIR [CMAKE OPTION...] [-- TARGET...]: configures the build tree DIR
# with the options and builds it, or only the targets after --.
# SYMMATRIX_WERROR=ON in the environment (CI sets it) turns warnings into
# errors.
build() {
    local dir=$1
    shift
    local options=() targets=()
    while [ $# -gt 0 ] && [ "$1" != -- ]; do
        options+=("$1")
        shift
    done
    [ $# -gt 0 ] && shift
    local target
    for target in "$@"; do targets+=(--target "$target"); done
    cmake -S . -B "$dir" -DSYMMATRIX_WERROR="${SYMMATRIX_WERROR:-OFF}" "${options[@]}" >/dev/null
    cmake --build "$dir" -j"$jobs" "${targets[@]}"
}

# Every package the build needs is a Build-Depends of the source package
# too (make, g++ and pkg-config come with build-essential), so that a clean
# root builds what this script builds.
check_build_depends() {
    local p missing=()
    for p in "${build_packages[@]}"; do
        case $p in make | g++ | pkg-config) continue ;; esac
        grep -Eq "^ $p( |,)" debian/control || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "debian/control lacks Build-Depends: ${missing[*]}" >&2
        exit 1
    fi
}

verb=${1:-}
[ $# -gt 0 ] && shift
case "$verb" in
run)
    # Only the program, in a tree of its own without the tests, so GoogleTest
    # waits for ./build.sh test and neither verb reconfigures the other's tree.
    install_missing "${program_packages[@]}"
    build build-app -DSYMMATRIX_TESTS=OFF -- symmatrix
    exec ./build-app/apps/symmatrix "$@"
    ;;
test)
    install_missing "${build_packages[@]}"
    build build -DSYMMATRIX_TESTS=ON
    QT_QPA_PLATFORM=offscreen ctest --test-dir build --output-on-failure -j"$jobs"
    ;;
cli)
    install_missing "${program_packages[@]}"
    build build-app -DSYMMATRIX_TESTS=OFF -- symmatrix-cli
    exec ./build-app/apps/symmatrix-cli "$@"
    ;;
bench)
    # --clean only removes the data, W6's 3.2 GB among it.
    [ "${1:-}" = --clean ] && exec bench/run.sh build-bench --clean
    install_missing "${build_packages[@]}" "${bench_packages[@]}"
    build build-bench -DCMAKE_BUILD_TYPE=Release -DSYMMATRIX_TESTS=OFF -DSYMMATRIX_BENCH=ON
    exec bench/run.sh build-bench "$@"
    ;;
sanitize)
    install_missing "${build_packages[@]}"
    build build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSYMMATRIX_SANITIZE=address,undefined
    export ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    QT_QPA_PLATFORM=offscreen ctest --test-dir build-asan --output-on-failure -j"$jobs"
    ;;
fuzz)
    install_missing "${build_packages[@]}" "${fuzz_packages[@]}"
    seconds=${1:-60}
    CC=clang CXX=clang++ build build-fuzz -DSYMMATRIX_FUZZ=ON -DSYMMATRIX_GUI=OFF -DSYMMATRIX_TESTS=OFF
    # New inputs go to the build folder; the seed corpus in the repo is only read.
    mkdir -p build-fuzz/corpus build-fuzz/findings
    exec ./build-fuzz/fuzz/fuzz_matrix_file -max_total_time="$seconds" -max_len=4096 -timeout=10 \
        -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build-fuzz/findings/ \
        build-fuzz/corpus fuzz/corpus
    ;;
package)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    check_build_depends
    exec tools/build_packages.sh build-pkg
    ;;
package-check)
    install_missing "${build_packages[@]}" "${package_packages[@]}"
    check_build_depends
    exec tools/check_packages.sh
    ;;
format-check)
    install_missing clang-format
    git ls-files -z '*.cpp' '*.h' | xargs -0 clang-format --dry-run --Werror
    ;;
licence-check)
    # Every file names its copyright and licence, in a header of its own or,
    # where it can't carry one, in .reuse/dep5.
    install_missing reuse
    reuse lint
    ;;
*)
    echo "usage: ./build.sh run | test | cli FILE [--save OUT] | bench | sanitize | fuzz [SECONDS] | package | package-check | format-check | licence-check" >&2
    exit 2
    ;;
esac
