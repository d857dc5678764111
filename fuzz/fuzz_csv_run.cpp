// Fuzz target: a whole run of vidlo-csv, in process, as its main makes it.
//
// The input is command-line words, one a line, then a zero byte and the
// CSV file's bytes (zero bytes included). The run converts in.csv to the
// base out in a scratch directory where old outputs out.dat, out.desc,
// out.codes and out.holdout.dat are laid down first. Afterwards:
//  - a failure (status -1) has written its message, ending in a line end
//    (or, for a command line without its two names, the usage alone), and
//    left every old output as it was, the same file with the same bytes;
//  - help (the usage on standard output, status 0) has changed nothing;
//  - a success has replaced out.dat, out.desc and out.codes, and
//    out.holdout.dat exactly when its summary line says so;
//  - no other file is ever left in the directory (no temporary file).
#include <cstdint>
#include <cstdio>
#include <regex>
#include <string>
#include <vector>

#include "Converter.h"
#include "CsvOptions.h"
#include "FuzzFiles.h"
#include "FuzzSupport.h"

namespace {

const char* const kOutputs[] = {"out.dat", "out.desc", "out.codes", "out.holdout.dat"};

std::string oldText(const std::string& name) { return "old " + name + "\n"; }

// True when text is a data file: a title line, "ROWS COLS", then ROWS lines
// of COLS integers each, one blank between them.
bool dataFileShape(const std::string& text) {
  std::size_t p = text.find('\n');
  if (p == std::string::npos) return false;
  long long rows = -1, cols = -1;
  int used = 0;
  if (std::sscanf(text.c_str() + p + 1, "%lld %lld%n", &rows, &cols, &used) != 2) return false;
  p += 1 + static_cast<std::size_t>(used);
  if (rows < 0 || cols < 1 || p >= text.size() || text[p] != '\n') return false;
  ++p;
  for (long long r = 0; r < rows; ++r) {
    for (long long c = 0; c < cols; ++c) {
      if (p < text.size() && text[p] == '-') ++p;
      std::size_t digits = 0;
      while (p < text.size() && text[p] >= '0' && text[p] <= '9') ++p, ++digits;
      if (digits == 0 || p >= text.size() || text[p] != (c + 1 < cols ? ' ' : '\n')) return false;
      ++p;
    }
  }
  return p == text.size();
}

std::string usage() {
  static const std::string text = [] {
    Capture capture(stdout);
    printCsvUsage(stdout);
    return capture.text();
  }();
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchDir dir;
  std::vector<std::string> words;
  std::string_view csv;
  if (!splitWords(data, size, 24, words, csv)) return 0;
  words.push_back("in.csv");
  words.push_back("out");

  dir.clear();
  dir.write("in.csv", csv);
  for (const char* name : kOutputs) dir.write(name, oldText(name));
  auto before = dir.entries();

  CompanionRun run = runCompanion(dir, "vidlo-csv", words, [](int argc, char** argv) {
    Converter converter;
    return converter.run(argc, argv);
  });
  const int status = run.status;
  const std::string& out = run.out;
  const std::string& err = run.err;

  auto after = dir.entries();
  FUZZ_CHECK(sameNames(before, after));
  auto same = [&](const char* name) { return unchanged(before, after, name); };
  FUZZ_CHECK(after["in.csv"].text == csv);
  FUZZ_CHECK(status == 0 || status == -1);
  bool help = status == 0 && !out.empty();
  if (status != 0 || help) {
    // A failure says why on standard error (a faulty command line with the
    // usage after it) and writes nothing to standard output; -h writes the
    // usage alone.
    if (status != 0) FUZZ_CHECK(out.empty() && !err.empty() && err.back() == '\n');
    if (help) FUZZ_CHECK(err.empty() && out == usage());
    for (const char* name : kOutputs) FUZZ_CHECK(same(name));
    return 0;
  }
  for (int k = 0; k < 3; ++k) {
    FUZZ_CHECK(!same(kOutputs[k]));
    FUZZ_CHECK(!after[kOutputs[k]].text.empty() && after[kOutputs[k]].text.back() == '\n');
  }
  FUZZ_CHECK(dataFileShape(after["out.dat"].text));
  // The holdout part's line comes last, after the columns' (whose names,
  // from the CSV, may hold anything but a line end).
  std::size_t lastStart = err.rfind('\n', err.size() - 2);
  std::string last = err.substr(lastStart == std::string::npos ? 0 : lastStart + 1);
  static const std::regex holdoutLine(
      "Radku [0-9]+: [0-9]+ v out[.]dat, [0-9]+ v out[.]holdout[.]dat \\(--holdout .*, --seed .*\\)\n");
  bool holdoutWritten = std::regex_match(last, holdoutLine);
  FUZZ_CHECK(same("out.holdout.dat") == !holdoutWritten);
  if (holdoutWritten) FUZZ_CHECK(dataFileShape(after["out.holdout.dat"].text));
  return 0;
}
