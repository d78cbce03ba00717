#!/usr/bin/env bash
# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# Renders the PNG icons from their drawings: the 16 and 32 px ones have their
# own, the larger sizes come from the scalable icon. Needs rsvg-convert
# (Debian's librsvg2-bin); the PNGs are kept in the repo, so builds do not.
set -euo pipefail
cd "$(dirname "$0")"
render() { # SIZE SVG
    mkdir -p "$1x$1"
    rsvg-convert -w "$1" -h "$1" -o "$1x$1/symmatrix.png" "$2"
}
render 16 symmatrix-16.svg
render 32 symmatrix-32.svg
render 48 ../symmatrix.svg
render 128 ../symmatrix.svg
