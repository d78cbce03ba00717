#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# Builds the Debian packages twice, from two clones of the committed HEAD at
# different paths, one after the other, the second with another umask, time
# zone and locale, and compares the .deb files byte for byte. Says which
# packages differ and, inside them, which files (with diffoscope, where it is
# installed); exits with 1 when any differs. The tests are left out of both
# builds: they add nothing to the packages.
#
#   tools/check_reproducible.sh
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$(pwd)
jobs=${SYMMATRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}
work=$(mktemp -d "${TMPDIR:-/tmp}/symmatrix-reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# build_in DIR: clones HEAD into DIR/symmatrix and builds the packages there.
build_in() {
    local dir=$1
    mkdir -p "$dir"
    git clone -q "$repo" "$dir/symmatrix"
    if ! (cd "$dir/symmatrix" &&
        DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -us -uc -b) >"$dir/build.log" 2>&1; then
        tail -n 40 "$dir/build.log" >&2
        echo "the build in $dir failed" >&2
        exit 1
    fi
}

first=$work/first
second=$work/second/at/a/longer/path
echo "Building in $first"
build_in "$first"
echo "Building again in $second"
(
    umask 0007
    export TZ=Asia/Kamchatka LC_ALL=C.UTF-8
    build_in "$second"
)

status=0
for deb in "$first"/*.deb; do
    name=$(basename "$deb")
    other=$second/$name
    if [ ! -e "$other" ]; then
        echo "only in the first build: $name"
        status=1
    elif cmp -s "$deb" "$other"; then
        echo "identical: $name"
    else
        echo "differs: $name"
        status=1
        if command -v diffoscope >/dev/null; then
            diffoscope --text - "$deb" "$other" || true
        else
            # Which files inside differ, and whether the control parts do.
            mkdir -p "$work/a/$name" "$work/b/$name"
            dpkg-deb -R "$deb" "$work/a/$name"
            dpkg-deb -R "$other" "$work/b/$name"
            diff -rq "$work/a/$name" "$work/b/$name" || true
            diff <(dpkg-deb -c "$deb") <(dpkg-deb -c "$other") || true
        fi
    fi
done
for deb in "$second"/*.deb; do
    [ -e "$first/$(basename "$deb")" ] || { echo "only in the second build: $(basename "$deb")"; status=1; }
done
[ $status -eq 0 ] && echo "Both builds gave the same bytes."
exit $status
