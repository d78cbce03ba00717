# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# The same task in awk: the rows that read the same from both ends. Lines end
# in CR LF; with the default record separator the last field of every row
# would keep its CR and no row could match.
BEGIN { RS = "\r?\n" }
NR == 1 { n = $1; next }
NR <= n + 1 {
    symmetric = 1
    # Equal texts, or equal numbers in the same form, compare equal at once;
    # only cells that differ are read as numbers of any form.
    for (j = 1; j <= n / 2; j++)
        if ($j != $(n + 1 - j) && value($j) != value($(n + 1 - j))) { symmetric = 0; break }
    if (symmetric) out = out (NR - 1) ", "
}
END { print (out == "" ? "Hужных строк нет." : "Результат: " out) }

# A token's value: decimal, or a 32-bit hexadecimal pattern after $, x, X, 0x
# or 0X, with an optional sign.
function value(s,    negative, i, v) {
    negative = 0
    if (s ~ /^[+-]/) { negative = substr(s, 1, 1) == "-"; s = substr(s, 2) }
    if (s ~ /^0[xX]/) s = substr(s, 3)
    else if (s ~ /^[$xX]/) s = substr(s, 2)
    else return negative ? -s : s + 0
    v = 0
    for (i = 1; i <= length(s); i++) v = v * 16 + index("0123456789abcdef", tolower(substr(s, i, 1))) - 1
    if (v >= 2147483648) v -= 4294967296
    return negative ? -v : v
}
