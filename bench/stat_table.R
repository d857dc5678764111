#!/usr/bin/env Rscript
# The table of the statistics-file benchmark: 10^6 respondents x 50 columns,
# 40 answers 1-5 with value labels and 9 "No answer" declared missing (about
# 5 %), and 10 amounts with one decimal; written as an SPSS file (haven's
# write_sav, Debian r-cran-haven) and as the same table in CSV, the declared
# missing values left empty there, so that both code alike.
#   Rscript bench/stat_table.R OUT_DIR [ROWS]
suppressMessages(library(haven))
args <- commandArgs(trailingOnly = TRUE)
out <- args[1]
n <- if (length(args) > 1) as.integer(args[2]) else 1000000L
set.seed(50)
columns <- list()
for (j in 1:40) {
  v <- sample(1:5, n, replace = TRUE)
  v[sample(n, n %/% 20)] <- 9
  columns[[sprintf("q%02d", j)]] <- v
}
for (j in 1:10) columns[[sprintf("x%02d", j)]] <- round(rlnorm(n, 3, 0.6), 1)
csv <- lapply(columns, as.character)
for (j in 1:40) csv[[j]][columns[[j]] == 9] <- ""
con <- file(file.path(out, "stat.csv"), "w")
writeLines(paste(names(columns), collapse = ","), con)
writeLines(do.call(paste, c(csv, sep = ",")), con)
close(con)
labels <- c("Strongly disagree" = 1, "Disagree" = 2, "Neither" = 3, "Agree" = 4,
            "Strongly agree" = 5, "No answer" = 9)
table <- as.data.frame(columns)
for (j in 1:40) {
  name <- sprintf("q%02d", j)
  table[[name]] <- labelled_spss(columns[[name]], labels, na_values = 9, label = paste("Question", j))
}
write_sav(table, file.path(out, "stat.sav"))
