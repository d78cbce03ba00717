# The same task in awk: the rows that read the same from both ends. Lines end
# in CR LF; with the default record separator the last field of every row
# would keep its CR and no row could match.
BEGIN { RS = "\r?\n" }
NR == 1 { n = $1; next }
NR <= n + 1 {
    symmetric = 1
    for (j = 1; j <= n / 2; j++) if ($j != $(n + 1 - j)) { symmetric = 0; break }
    if (symmetric) out = out (NR - 1) ", "
}
END { print (out == "" ? "Hужных строк нет." : "Результат: " out) }
