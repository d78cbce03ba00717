# The same task in awk: the rows that read the same from both ends.
NR == 1 { n = $1; next }
NR <= n + 1 {
    symmetric = 1
    for (j = 1; j <= n / 2; j++) if ($j != $(n + 1 - j)) { symmetric = 0; break }
    if (symmetric) out = out (NR - 1) ", "
}
END { print (out == "" ? "Hужных строк нет." : "Результат: " out) }
