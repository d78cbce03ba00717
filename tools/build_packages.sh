#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# Builds the Debian packages from a copy of this tree, as the tree stands,
# into OUT (default build-pkg): dpkg-buildpackage -us -uc -b, with the tests
# unless DEB_BUILD_OPTIONS says nocheck, its log in OUT/build.log; a compiler
# warning in it fails the build. Then checks the desktop entry and
# the AppStream metadata, and runs lintian at its pedantic level, info tags
# included: any tag that is not overridden, with its reason, fails the build.
#
#   tools/build_packages.sh [OUT]
set -euo pipefail
cd "$(dirname "$0")/.."
out=${1:-build-pkg}
jobs=${SYMMATRIX_JOBS:-$(nproc 2>/dev/null || echo 2)}

rm -rf "$out"
mkdir -p "$out/symmatrix"
# Tracked files and new ones, nothing that git ignores (no build trees).
git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$out/symmatrix"

export DEB_BUILD_OPTIONS="parallel=$jobs${DEB_BUILD_OPTIONS:+ $DEB_BUILD_OPTIONS}"
(cd "$out/symmatrix" && dpkg-checkbuilddeps && dpkg-buildpackage -us -uc -b) 2>&1 |
    tee "$out/build.log"
[ "${PIPESTATUS[0]}" -eq 0 ] || exit 1
rm -rf "$out/symmatrix"
# dpkg's flags (-O2, _FORTIFY_SOURCE) warn of things the Release build does
# not; the package's build keeps warnings as warnings, this check fails on them.
if grep -E ':[0-9]+:[0-9]+: warning:' "$out/build.log"; then
    echo "the package build gave the compiler warnings above" >&2
    exit 1
fi

appstreamcli validate --no-net apps/*.metainfo.xml
desktop-file-validate apps/symmatrix.desktop
lintian --pedantic --display-info --fail-on error,warning,info,pedantic "$out"/*.changes
ls "$out"/*.deb
