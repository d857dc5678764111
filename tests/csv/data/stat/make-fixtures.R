#!/usr/bin/env Rscript
# Makes the survey files the vidlo-csv tests read, with R's haven (Debian
# r-cran-haven), and the tables of what haven reads back from them. Run from
# this directory: Rscript make-fixtures.R. The files it writes are committed,
# so the tests need neither R nor haven.
suppressMessages(library(haven))

n <- 24
q1_values <- c(1, 2, 3, 4, 5, 8, 9, 2, 3, 4, 4, 5, 1, 3, 3, 9, 4, 2, 5, 4, 3, 8, 4, 3)
q1 <- labelled_spss(q1_values,
  labels = c("Strongly disagree" = 1, "Disagree" = 2, "Neither" = 3, "Agree" = 4,
             "Strongly agree" = 5, "Don't know" = 8, "No answer" = 9),
  na_values = c(8, 9), label = "Satisfaction with life")
# Labels for 1 and 2 only; 3 occurs without one.
smoker <- labelled_spss(c(1, 2, 2, 1, 3, 2, 2, 1, 2, 2, 1, 2, NA, 2, 1, 2, 3, 2, 1, 2, 2, 1, 2, 2),
  labels = c("Yes" = 1, "No" = 2), label = "Smokes")
# Income in thousands; 990 to 999 are declared missing as a range.
income <- labelled_spss(c(12.5, 30, 41.25, 995, 18, 22.75, 999, 55, 61.5, 8, 35, 47, 990, 28.5,
                          33, 39, 44, 51, NA, 26, 31.5, 37, 42, 49),
  na_range = c(990, 999), label = "Household income")
region <- c("north", "south", "east", "west", "north", "north", "south", "", "east", "west",
            "north", "south", "east", "west", "north", "south", "east", "west", "north", "south",
            "east", "west", "north", "south")
attr(region, "label") <- "Region of residence"
age <- c(23, 35, 47, 52, 61, 29, 33, 41, NA, 58, 64, 19, 27, 38, 45, 50, 56, 62, 31, 36, 43, 48, 54, 70)
survey <- data.frame(id = seq_len(n), q1 = q1, smoker = smoker, income = income, region = region,
                     age = age, stringsAsFactors = FALSE)
survey$q1 <- q1
survey$smoker <- smoker
survey$income <- income
write_sav(survey, "survey.sav")
write_sav(survey, "survey.zsav", compress = "zsav")
write_sav(survey[0, ], "empty.sav")

# Stata: extended missing values .a (refused) and .b (not asked).
vote <- labelled(c(1, 2, 1, tagged_na("a"), 2, 3, 1, tagged_na("b"), 2, 1, NA, 3),
  labels = c("Left" = 1, "Centre" = 2, "Right" = 3, "Refused" = tagged_na("a"),
             "Not asked" = tagged_na("b")), label = "Party voted for")
stata <- data.frame(vote = seq_len(12), hours = c(40, 38, tagged_na("a"), 45, 20, 0, 37.5, 40, NA, 42, 50, 35))
stata$vote <- vote
attr(stata$hours, "label") <- "Hours worked"
write_dta(stata, "extended.dta")

# A windows-1252 file, as Stata wrote them before version 14: haven writes
# the text of version 13 files as it gets it, so ASCII stand-ins of the same
# length are written and then replaced by their windows-1252 bytes.
latin <- data.frame(city = c("K~ln", "Caf|", "Na^ve", "K~ln", "Caf|", "Na^ve"),
                    price = c(1, 2, 1, 3, 2, 1), stringsAsFactors = FALSE)
latin$price <- labelled(latin$price, c("`ber {5" = 1, "Caf| au lait" = 2, "Na^ve" = 3),
                        label = "Pr|zzo in {")
write_dta(latin, "cp1252.dta", version = 13)
bytes <- readBin("cp1252.dta", "raw", file.info("cp1252.dta")$size)
stand_ins <- c("~" = 0xf6, "|" = 0xe9, "^" = 0xef, "`" = 0xfc, "{" = 0x80)
for (c in names(stand_ins)) bytes[bytes == charToRaw(c)] <- as.raw(stand_ins[[c]])
writeBin(bytes, "cp1252.dta")

# A windows-1252 SPSS file, as older SPSS versions wrote them: the same
# stand-ins in a file haven writes, replaced by their windows-1252 bytes, and
# the character code of the file's integer record (after the record type 7,
# subtype 3, 4-byte fields, 8 of them) set from 65001 (UTF-8) to 1252.
old_spss <- data.frame(city = c("K~ln", "Caf|", "Na^ve", "K~ln"), stringsAsFactors = FALSE)
old_spss$price <- labelled_spss(c(1, 2, 1, 9), c("`ber {5" = 1, "Caf| au lait" = 2, "Na^ve" = 9),
                                na_values = 9, label = "Pr|zzo in {")
write_sav(old_spss, "cp1252.sav")
bytes <- readBin("cp1252.sav", "raw", file.info("cp1252.sav")$size)
for (c in names(stand_ins)) bytes[bytes == charToRaw(c)] <- as.raw(stand_ins[[c]])
header <- writeBin(c(7L, 3L, 4L, 8L), raw(), endian = "little")
at <- which(sapply(seq_len(length(bytes) - 15), function(i) all(bytes[i:(i + 15)] == header)))
stopifnot(length(at) == 1)
code <- at + 16 + 7 * 4
stopifnot(readBin(bytes[code:(code + 3)], "integer", endian = "little") == 65001L)
bytes[code:(code + 3)] <- writeBin(1252L, raw(), endian = "little")
writeBin(bytes, "cp1252.sav")

# A damaged file: the SPSS file cut off in its data.
writeBin(readBin("survey.sav", "raw", 1200), "damaged.sav")

# SAS transport and data files of the same survey, with variable labels.
# SAS's special missing values .A and .Z stand in the score column.
sas <- data.frame(id = seq_len(n), age = age, region = region, stringsAsFactors = FALSE)
sas$score <- c(3, 4, tagged_na("A"), 5, 2, NA, 4, 4, 3, tagged_na("Z"), 5, 1, 2, 3, 4, 4, 3, 2,
               tagged_na("A"), 5, 4, 3, 2, 1)
attr(sas$age, "label") <- "Age in years"
write_xpt(sas, "survey.xpt")
write_sas(sas, "survey.sas7bdat")

# An SPSS portable file, written by ReadStat's own command-line tool (Debian
# readstat) from a file haven makes; portable files take names in capitals.
por <- data.frame(ID = seq_len(6))
por$Q1 <- labelled_spss(c(1, 2, 9, 1, NA, 2), c("Yes" = 1, "No" = 2, "Refused" = 9),
                        na_values = 9, label = "Agrees")
write_sav(por, "por-source.sav")
unlink("survey.por")
stopifnot(system("readstat por-source.sav survey.por") == 0)
unlink("por-source.sav")

# What haven reads back: one line per cell with the value, the level
# (the value label, or the value itself for a labelled or string column;
# empty for a plain number) and why it is missing (system / declared).
describe <- function(path, data) {
  rows <- list()
  for (name in names(data)) {
    x <- data[[name]]
    labels <- attr(x, "labels")
    for (i in seq_along(x)) {
      raw <- unclass(x)[i]
      tagged <- is.double(raw) && is_tagged_na(raw)
      declared <- tagged || (inherits(x, "haven_labelled_spss") && is.na(x[i]) && !is.na(raw))
      system <- !declared && (is.na(raw) || (is.character(raw) && raw == ""))
      value <- if (tagged) paste0(".", na_tag(raw)) else if (is.na(raw)) "" else as.character(raw)
      level <- ""
      if (!is.null(labels) && !system) {
        hit <- if (tagged) which(is_tagged_na(labels) & na_tag(labels) %in% na_tag(raw))
               else which(!is.na(labels) & labels == raw)
        level <- if (length(hit) > 0) names(labels)[hit[1]] else value
      } else if (is.character(raw) && !system) {
        level <- value
      }
      why <- if (system) "system" else if (declared) "declared" else ""
      rows[[length(rows) + 1]] <- c(path, name, i, value, level, why)
    }
  }
  do.call(rbind, rows)
}
table <- rbind(
  describe("survey.sav", read_sav("survey.sav", user_na = TRUE)),
  describe("survey.zsav", read_sav("survey.zsav", user_na = TRUE)),
  describe("extended.dta", read_dta("extended.dta")),
  describe("survey.xpt", read_xpt("survey.xpt")),
  describe("survey.sas7bdat", read_sas("survey.sas7bdat")),
  describe("survey.por", read_por("survey.por", user_na = TRUE)),
  describe("cp1252.dta", read_dta("cp1252.dta", encoding = "windows-1252")),
  describe("cp1252.sav", read_sav("cp1252.sav", user_na = TRUE)))
colnames(table) <- c("file", "column", "row", "value", "level", "missing")
write.table(table, "haven-reads.tsv", sep = "\t", quote = FALSE, row.names = FALSE)
