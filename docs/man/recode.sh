#!/usr/bin/env bash
# The pages keep every letter outside ASCII as a groff escape (\[u0424]), so
# that groff reads them as they are, with no preprocessor. To edit one as
# plain text:
#
#   docs/man/recode.sh text ru/symmatrix.1 > page.txt    # escapes to UTF-8
#   docs/man/recode.sh page page.txt > ru/symmatrix.1    # and back
set -euo pipefail
case ${1:-} in
text) perl -CSD -pe 's/\\\[u([0-9A-F]{4,5})\]/chr(hex($1))/ge' "$2" ;;
page) perl -CSD -pe 's/([^\x00-\x7f])/sprintf("\\[u%04X]", ord($1))/ge' "$2" ;;
*)
    echo "usage: recode.sh text|page FILE" >&2
    exit 2
    ;;
esac
