# SPDX-FileCopyrightText: 2026 the symmatrix developers
# SPDX-License-Identifier: MIT
# The same task with R's data.table: fread on all threads, the rows that read
# the same from both ends, and with a second argument fwrite of the matrix in
# the program's format, then fsync of the new file (coreutils' `sync FILE`).
#
# usage: Rscript datatable_task.R FILE [OUT]
suppressMessages(library(data.table))
setDTthreads(0)

args <- commandArgs(trailingOnly = TRUE)
path <- args[1]

n <- as.integer(readLines(path, n = 1))
# Every row starts with a space; fread takes the run of spaces before the first
# cell as padding, not as an empty field. A column that holds -2147483648, R's
# integer NA, is read as doubles.
values <- fread(path, skip = 1, header = FALSE, sep = " ", nrows = n,
                integer64 = "double")
stopifnot(ncol(values) == n, nrow(values) == n)

same <- rep(TRUE, n)
if (n > 1) {
    for (j in seq_len(n %/% 2)) same <- same & (values[[j]] == values[[n + 1 - j]])
}
rows <- which(same)
answer <- if (length(rows) > 0) {
    paste0("\u0420\u0435\u0437\u0443\u043b\u044c\u0442\u0430\u0442: ", paste0(rows, ", ", collapse = ""))
} else {
    "H\u0443\u0436\u043d\u044b\u0445 \u0441\u0442\u0440\u043e\u043a \u043d\u0435\u0442."
}
writeLines(enc2utf8(answer), stdout(), useBytes = TRUE)

if (length(args) > 1) {
    out <- args[2]
    con <- file(out, "wb")
    writeBin(charToRaw(paste0(n, "\r\n")), con)
    close(con)
    # An empty first column gives each cell its leading space.
    set(values, j = "lead", value = "")
    setcolorder(values, "lead")
    fwrite(values, out, append = TRUE, sep = " ", eol = "\r\n", col.names = FALSE,
           quote = FALSE, na = "", scipen = 100)
    stopifnot(system2("sync", shQuote(out)) == 0)
}
