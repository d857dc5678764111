// Fuzz target: the console dialogue fed with arbitrary standard input.
//
// The first byte chooses the number of columns (1 to 40), the rest is what
// the user types. The four questions of a run are asked in turn (antecedent,
// succedent, confidence, support). A model reads the same lines
// independently: every question must end with the answer the model accepts,
// or with the end-of-input message and status -1, and standard output and
// standard error must hold exactly the questions and fault messages the model
// predicts.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <sys/mman.h>

#include "Files.h"
#include "FuzzSupport.h"
#include "TUI.h"

namespace {

const std::string kEnd = "\nNeocekavany konec vstupu\n";

// The console as the dialogue reads it: lines of at most 511 characters
// (the rest of a longer line is dropped); none at the end of the input.
class Lines {
 public:
  Lines(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool next(std::string* line) {
    if (pos_ >= size_) return false;
    line->clear();
    while (pos_ < size_ && data_[pos_] != '\n') {
      if (line->size() < 511) *line += static_cast<char>(data_[pos_]);
      ++pos_;
    }
    ++pos_;  // the newline, or past the end
    return true;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

bool digit(char c) { return c >= '0' && c <= '9'; }

struct Expect {
  std::string out, err;
  bool ended = false;
};

// The model of one column question; false at the end of the input.
bool modelCols(Lines& in, int cols, int kind, Expect& e, std::vector<int>* chosen) {
  static const char* const names[2] = {"antecedentu", "sukcedentu"};
  for (;;) {
    e.out += "Zadejte sloupce " + std::string(names[kind]) + " (1-" + std::to_string(cols) + "):";
    std::string line;
    if (!in.next(&line)) {
      e.err += kEnd;
      e.ended = true;
      return false;
    }
    // A line is a C string: a zero byte ends it.
    line = line.c_str();
    std::vector<unsigned long long> numbers;
    for (std::size_t p = 0; p < line.size();) {
      if (!digit(line[p])) {
        ++p;
        continue;
      }
      unsigned long long v = 0;
      for (int n = 0; n < 19 && p < line.size() && digit(line[p]); ++n, ++p) v = v * 10 + (line[p] - '0');
      numbers.push_back(v);
    }
    if (numbers.empty()) {
      e.err += "\nMusite zadat alespon jeden sloupec\n";
      continue;
    }
    if (numbers.size() > static_cast<std::size_t>(cols)) {
      e.err += "\nNemuzete zadat vice sloupcu nez jich je v tabulce\n";
      continue;
    }
    bool outside = false;
    for (unsigned long long v : numbers) outside |= v < 1 || v > static_cast<unsigned long long>(cols);
    if (outside) {
      e.err += "\nJedno z cisel je mimo rozsah\n";
      continue;
    }
    bool twice = false;
    for (std::size_t i = 0; i < numbers.size(); ++i)
      for (std::size_t j = i + 1; j < numbers.size(); ++j) twice |= numbers[i] == numbers[j];
    if (twice) {
      e.err += "\nNektery slpoupec byl zadan vicekrat\n";
      continue;
    }
    chosen->clear();
    for (unsigned long long v : numbers) chosen->push_back(static_cast<int>(v) - 1);
    return true;
  }
}

// The model of one percentage question; false at the end of the input.
bool modelFloat(Lines& in, int kind, Expect& e, float* value) {
  static const char* const names[2] = {"podporu", "spolehlivost"};
  for (;;) {
    e.out += "Zadejte minimalni " + std::string(names[kind]) + " nalezenych asociaci (v procentech): ";
    std::string line;
    if (!in.next(&line)) {
      e.err += kEnd;
      e.ended = true;
      return false;
    }
    line = line.c_str();
    std::size_t p = 0;
    while (p < line.size() && !digit(line[p]) && line[p] != '.') ++p;
    std::string token;
    while (p < line.size() && (digit(line[p]) || line[p] == '.') && token.size() < 19) token += line[p++];
    bool anyDigit = false;
    for (char c : token) anyDigit |= digit(c);
    char* end = nullptr;
    float v = anyDigit ? std::strtof(token.c_str(), &end) : 0.0f;
    if (!anyDigit || end == token.c_str()) {
      e.err += "\nCislo bylo spatne zadano\n";
      continue;
    }
    if (v > 100.0f || v < 0.0f) {
      e.err += "\nProcenta mohou byt jen v rozsahu 0-100\n";
      continue;
    }
    *value = v;
    return true;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static int console = memfd_create("console", 0);
  // The end of the input throws, so that the dialogue's line buffers are
  // freed on the way out as every other run frees them.
  static bool ready = (throwOnFatalExits(), true);
  (void)ready;
  if (size == 0) return 0;
  int cols = 1 + data[0] % 40;
  const std::uint8_t* typed = data + 1;
  std::size_t typedSize = size - 1;

  // The model first.
  Lines lines(typed, typedSize);
  Expect e;
  std::vector<int> ante, sukc;
  float confidence = -1, support = -1;
  bool more = modelCols(lines, cols, 0, e, &ante) && modelCols(lines, cols, 1, e, &sukc) &&
              modelFloat(lines, 1, e, &confidence) && modelFloat(lines, 0, e, &support);
  (void)more;

  // Then the dialogue itself on the same bytes.
  if (ftruncate(console, 0) != 0 || pwrite(console, typed, typedSize, 0) != static_cast<ssize_t>(typedSize))
    std::abort();
  lseek(console, 0, SEEK_SET);
  setConsoleInput(console);
  static TUI tui;
  static bool usageShown = [] {
    Capture out(stdout);
    TUI::printUsage();
    std::string text = out.text();
    FUZZ_CHECK(text.rfind("\nProgram vyhledava asociace", 0) == 0 && text.find("-d <soubor>") != std::string::npos);
    return true;
  }();
  (void)usageShown;
  tui.setCols(cols);
  Capture out(stdout);
  Capture err(stderr);
  Array got[2] = {};
  float percent[2] = {};
  Ratio exact[2] = {};
  int answered = 0;
  int status = 0;
  try {
    got[0] = tui.readCols(0);
    answered = 1;
    got[1] = tui.readCols(1);
    answered = 2;
    percent[0] = tui.readFloat(TUI::kConfidence);
    exact[0] = tui.getLastExact();
    answered = 3;
    percent[1] = tui.readFloat(TUI::kSupport);
    exact[1] = tui.getLastExact();
    answered = 4;
  } catch (const FatalExit& e) {
    status = e.status;
  }
  std::string shown = out.text();
  std::string faults = err.text();

  FUZZ_CHECK(shown == e.out);
  FUZZ_CHECK(faults == e.err);
  FUZZ_CHECK(e.ended == (answered < 4));
  if (answered < 4) FUZZ_CHECK(status == -1);
  const std::vector<int>* lists[2] = {&ante, &sukc};
  for (int k = 0; k < 2 && k < answered; ++k) {
    FUZZ_CHECK(got[k].num >= 1 && got[k].num <= cols);
    FUZZ_CHECK(static_cast<std::size_t>(got[k].num) == lists[k]->size());
    for (int i = 0; i < got[k].num; ++i) {
      FUZZ_CHECK(got[k].elems[i] >= 0 && got[k].elems[i] < cols);
      FUZZ_CHECK(got[k].elems[i] == (*lists[k])[i]);
    }
    std::free(got[k].elems);
  }
  if (answered >= 3) FUZZ_CHECK(percent[0] == confidence && percent[0] >= 0 && percent[0] <= 100);
  if (answered >= 4) FUZZ_CHECK(percent[1] == support && percent[1] >= 0 && percent[1] <= 100);
  // The exact fraction of an answer, when it has one, is the answer / 100
  // in lowest terms (the float of the answer is within its rounding).
  for (int k = 0; k < 2 && k + 2 < answered; ++k) {
    if (exact[k].den == 0) continue;
    FUZZ_CHECK(exact[k].den > 0 && exact[k].num >= 0 && exact[k].num <= exact[k].den);
    double x = static_cast<double>(exact[k].num) / static_cast<double>(exact[k].den);
    FUZZ_CHECK(std::fabs(x - percent[k] / 100.0) <= 1e-6);
    long long a = exact[k].num, b = exact[k].den;
    while (b != 0) {
      long long t = a % b;
      a = b;
      b = t;
    }
    FUZZ_CHECK(a == 1 || exact[k].num == 0);
  }
  return 0;
}
