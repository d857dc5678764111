// The README's CSV quick start, run as written: each command block of the
// section "From a CSV file" runs in a scratch directory beside the shipped
// examples; its standard error must be the summary the README shows, the
// codebook the one kept here, and every cell of a binned column must sit in
// the bin that its CSV value falls into. (The reports themselves are
// checked against the README by the documentation test.)
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "TestSupport.h"

namespace {

struct Step {
  std::string commands;  // the sh block
  std::string summary;   // the text block that follows it
};

// The sh blocks of the README section and the text block after each.
std::vector<Step> quickStart() {
  std::string readme = readFile(std::string(VIDLO_SOURCE_DIR) + "/README.md");
  std::size_t from = readme.find("\n## From a CSV file\n");
  std::size_t to = readme.find("\n## ", from + 1);
  std::string section = readme.substr(from, to - from);
  std::vector<Step> steps;
  std::size_t pos = 0;
  while ((pos = section.find("\n```sh\n", pos)) != std::string::npos) {
    pos += 7;
    std::size_t end = section.find("\n```\n", pos);
    Step step;
    step.commands = section.substr(pos, end - pos + 1);
    std::size_t text = section.find("\n```text\n", end);
    std::size_t textEnd = section.find("\n```\n", text + 9);
    step.summary = section.substr(text + 9, textEnd - text - 8);
    steps.push_back(step);
    pos = end;
  }
  return steps;
}

// The output base a vidlo-csv line writes and the CSV it reads.
bool conversionOf(const std::string& commands, std::string& csv, std::string& base) {
  for (const std::string& line : splitOn(commands, '\n')) {
    if (line.rfind("./build/csv/vidlo-csv ", 0) != 0) continue;
    std::vector<std::string> words = splitOn(line, ' ');
    csv = words[words.size() - 2];
    base = words.back();
    return true;
  }
  return false;
}

// Checks every cell of every binned column of base.dat against the CSV.
void expectCellsInTheirBins(const ScratchDir& dir, const std::string& csv, const std::string& base) {
  std::vector<std::string> rows = splitOn(readFile(dir.file(csv)), '\n');
  if (!rows.empty() && rows.back().empty()) rows.pop_back();
  std::vector<std::string> header = splitOn(rows[0], ',');

  // Bins by column name: code -> (lo, hi, last bin).
  struct Bin {
    double lo, hi;
    bool closed;
  };
  std::map<std::string, std::map<int, Bin>> bins;
  std::vector<std::string> written;  // the names in .desc, in column order
  for (const std::string& line : splitOn(readFile(dir.file(base + ".codes")), '\n')) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = splitOn(line, '\t');
    ASSERT_EQ(f.size(), 4u) << line;
    const std::string& level = f[3];
    const double kInf = std::numeric_limits<double>::infinity();
    Bin bin;
    if (level[0] == '<') {
      bin = {-kInf, std::strtod(level.c_str() + 1, nullptr), false};
    } else if (level.compare(0, 2, ">=") == 0) {
      bin = {std::strtod(level.c_str() + 2, nullptr), kInf, false};
    } else if (level.size() >= 5 && level[0] == '[') {
      std::size_t comma = level.find(',');
      bin = {std::strtod(level.c_str() + 1, nullptr), std::strtod(level.c_str() + comma + 1, nullptr),
             level.back() == ']'};
    } else {
      continue;
    }
    bins[f[1]][std::atoi(f[2].c_str())] = bin;
  }
  ASSERT_FALSE(bins.empty());
  written = splitOn(readFile(dir.file(base + ".desc")), '\n');
  written.pop_back();

  std::istringstream dat(readFile(dir.file(base + ".dat")));
  std::string title;
  std::getline(dat, title);
  std::size_t nrows = 0, ncols = 0;
  dat >> nrows >> ncols;
  ASSERT_EQ(nrows, rows.size() - 1);
  ASSERT_EQ(ncols, written.size());
  int checked = 0;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::string> fields = splitOn(rows[r], ',');
    for (std::size_t c = 0; c < ncols; ++c) {
      int code;
      dat >> code;
      auto column = bins.find(written[c]);
      if (column == bins.end()) continue;
      std::size_t k = 0;
      while (k < header.size() && header[k] != written[c]) ++k;
      ASSERT_LT(k, header.size());
      // A text column may hold levels that read like bins ("<0"): only
      // numbers are checked against them.
      char* end = nullptr;
      std::strtod(fields[k].c_str(), &end);
      if (fields[k].empty() || *end != '\0') continue;
      auto bin = column->second.find(code);
      ASSERT_NE(bin, column->second.end()) << written[c] << " row " << r << " code " << code;
      double v = std::strtod(fields[k].c_str(), nullptr);
      const Bin& b = bin->second;
      EXPECT_TRUE(v >= b.lo && (v < b.hi || (b.closed && v == b.hi)))
          << written[c] << " row " << r << ": " << fields[k] << " in bin " << code;
      ++checked;
    }
  }
  EXPECT_GT(checked, 0);
}

TEST(CsvQuickStart, CreditAndDiabetesRunAsTheReadmeShows) {
  std::vector<Step> steps = quickStart();
  ASSERT_EQ(steps.size(), 2u);
  const char* const golden[] = {"quickstart-credit.codes", "quickstart-diabetes.codes"};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].commands);
    ScratchDir dir;
    ASSERT_EQ(symlink((std::string(VIDLO_SOURCE_DIR) + "/examples").c_str(), dir.file("examples").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("build").c_str(), 0755), 0);
    ASSERT_EQ(mkdir(dir.file("build/csv").c_str(), 0755), 0);
    ASSERT_EQ(symlink(VIDLO_BIN, dir.file("build/vidlo").c_str()), 0);
    ASSERT_EQ(symlink(VIDLO_CSV_BIN, dir.file("build/csv/vidlo-csv").c_str()), 0);

    Outcome r = runIn(dir, "/bin/bash", {"-e", "-c", steps[i].commands});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, steps[i].summary + "Cekejte prosim, pocitam...\n");

    std::string csv, base;
    ASSERT_TRUE(conversionOf(steps[i].commands, csv, base));
    EXPECT_EQ(dir.read(base + ".codes"), readFile(std::string(CSV_DATA_DIR) + "/" + golden[i]));
    expectCellsInTheirBins(dir, csv, base);
  }
}

}  // namespace
