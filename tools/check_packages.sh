#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# The package check: builds both packages with their tests and lintian
# (tools/build_packages.sh), installs each alone and then both in order,
# runs what each installed, purges them, and builds the packages twice more
# to compare their bytes (tools/check_reproducible.sh). Installing needs
# root, or sudo.
#
#   tools/check_packages.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tools/build_packages.sh build-pkg

sudo=()
[ "$(id -u)" -ne 0 ] && sudo=(sudo)
apt_get() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 -y -qq "$@"
}
# Those that are not installed are passed over.
purge() {
    "${sudo[@]}" dpkg --purge symmatrix-dbgsym symmatrix-cli-dbgsym symmatrix symmatrix-cli \
        >/dev/null 2>&1
}
installed() { dpkg -s "$1" 2>/dev/null | grep -q '^Status: install ok installed'; }
fail() {
    echo "package check: $*" >&2
    purge || true
    exit 1
}
for p in symmatrix symmatrix-cli; do
    installed "$p" && fail "$p is installed already; purge it first"
done
cli=$(ls build-pkg/symmatrix-cli_*.deb)
gui=$(ls build-pkg/symmatrix_*.deb)
sample=$(pwd)/examples/sample3.txt

# The batch tool alone: it needs nothing of Qt or X.
if dpkg-deb -f "$cli" Depends | grep -Eiq 'qt|libx|mesa|libgl'; then
    fail "symmatrix-cli depends on $(dpkg-deb -f "$cli" Depends)"
fi
apt_get install --no-install-recommends "./$cli" >/dev/null
[ "$(/usr/bin/symmatrix-cli "$sample")" = "Результат: 1, 3, " ] || fail "symmatrix-cli gave no result"
man -w symmatrix-cli >/dev/null || fail "no manual page for symmatrix-cli"
installed symmatrix && fail "symmatrix-cli brought symmatrix with it"
purge

# The windowed program alone, then both in order, with the debug symbols.
apt_get install --no-install-recommends "./$gui" >/dev/null
/usr/bin/symmatrix --version | grep -q '^symmatrix ' || fail "symmatrix gives no version"
[ -e /usr/share/applications/symmatrix.desktop ] || fail "no desktop entry"
[ -e /usr/share/metainfo/org.example.symmatrix.metainfo.xml ] || fail "no AppStream metadata"
installed symmatrix-cli && fail "symmatrix brought symmatrix-cli with it"
purge
apt_get install --no-install-recommends "./$cli" >/dev/null
apt_get install --no-install-recommends "./$gui" ./build-pkg/symmatrix-cli-dbgsym_*.deb \
    ./build-pkg/symmatrix-dbgsym_*.deb >/dev/null
[ "$(/usr/bin/symmatrix-cli "$sample")" = "Результат: 1, 3, " ] || fail "symmatrix-cli gave no result"
/usr/bin/symmatrix --version | grep -q '^symmatrix ' || fail "symmatrix gives no version"
purge
for f in /usr/bin/symmatrix /usr/bin/symmatrix-cli /usr/share/doc/symmatrix; do
    [ -e "$f" ] && fail "$f is left after the purge"
done
echo "Installed alone and in order, and purged."

tools/check_reproducible.sh
