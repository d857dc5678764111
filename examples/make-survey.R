#!/usr/bin/env Rscript
# Makes examples/survey.sav, the SPSS file of the README's quick start: 1200
# made-up respondents of a survey on the internet and trust in science,
# with value labels, variable labels, user-missing codes (8 "Don't know",
# 9 "No answer") and a missing range on income. Written with R's haven
# (Debian r-cran-haven); the file is committed. Run from examples/.
suppressMessages(library(haven))
set.seed(2027)
n <- 1200
age <- sample(1:3, n, replace = TRUE, prob = c(0.3, 0.4, 0.3))
sex <- sample(1:2, n, replace = TRUE)
educ <- sapply(age, function(a) sample(1:3, 1, prob = if (a == 1) c(0.15, 0.45, 0.4) else c(0.35, 0.4, 0.25)))
educ[sample(n, 30)] <- 9
online <- sapply(age, function(a) sample(1:4, 1, prob = list(c(0.85, 0.1, 0.04, 0.01),
                                                              c(0.55, 0.3, 0.1, 0.05),
                                                              c(0.2, 0.25, 0.25, 0.3))[[a]]))
online[sample(n, 25)] <- 8
trust <- sapply(educ, function(e) sample(1:5, 1, prob = switch(as.character(e),
  "1" = c(0.2, 0.3, 0.3, 0.15, 0.05), "2" = c(0.1, 0.2, 0.3, 0.3, 0.1),
  "3" = c(0.03, 0.07, 0.15, 0.4, 0.35), c(0.2, 0.2, 0.2, 0.2, 0.2))))
trust[sample(n, 60)] <- 8
income <- round(rlnorm(n, log(30), 0.5) * (1 + (educ == 3)), 1)
income[sample(n, 40)] <- 999
scale <- c("Strongly disagree" = 1, "Disagree" = 2, "Neither" = 3, "Agree" = 4,
           "Strongly agree" = 5, "Don't know" = 8)
survey <- data.frame(resp = seq_len(n))
survey$agegrp <- labelled_spss(age, c("18-34" = 1, "35-54" = 2, "55+" = 3), label = "Age group")
survey$sex <- labelled_spss(sex, c("Male" = 1, "Female" = 2), label = "Sex")
survey$educ <- labelled_spss(educ, c("Primary" = 1, "Secondary" = 2, "University" = 3,
                                     "No answer" = 9), na_values = 9, label = "Education")
survey$online <- labelled_spss(online, c("Daily" = 1, "Weekly" = 2, "Rarely" = 3, "Never" = 4,
                                         "Don't know" = 8), na_values = 8, label = "Uses the internet")
survey$trust <- labelled_spss(trust, scale, na_values = 8, label = "Scientists can be trusted")
survey$income <- labelled_spss(income, na_range = c(990, 999), label = "Monthly income (thousands)")
write_sav(survey, "survey.sav")
