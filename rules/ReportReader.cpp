#include "ReportReader.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>

#include "Parallel.h"
#include "SafeText.h"
#include "TextLines.h"

namespace {

const char kRulePrefix[] = "Jestlize ";
const char kMeasurePrefix[] = "Se spolehlivosti ";

std::string at(long line, const std::string& what) {
  return "Chyba v souboru s pravidly na radku " + std::to_string(line) + ": " + what + "\n";
}

bool startsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Reads digits at pos as a non-negative number; false if none, or if the
// number does not fit in 63 bits (tested before each step, so the value
// never wraps).
bool readNumber(std::string_view s, std::size_t& pos, int64_t& value) {
  std::size_t start = pos;
  value = 0;
  while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
    int digit = s[pos] - '0';
    if (value > (INT64_MAX - digit) / 10) return false;
    value = value * 10 + digit;
    ++pos;
  }
  return pos > start;
}

// Reads a percentage as vidlo prints it, digits '.' two digits, in
// hundredths.
bool readPercent(std::string_view s, std::size_t& pos, int64_t& hundredths) {
  int64_t whole;
  if (!readNumber(s, pos, whole) || whole > 100 || pos + 3 > s.size() || s[pos] != '.')
    return false;
  char d1 = s[pos + 1], d2 = s[pos + 2];
  if (d1 < '0' || d1 > '9' || d2 < '0' || d2 > '9') return false;
  pos += 3;
  hundredths = whole * 100 + (d1 - '0') * 10 + (d2 - '0');
  return true;
}

// "Se spolehlivosti C% a podporou S%"
bool readMeasures(std::string_view s, int64_t& conf, int64_t& supp) {
  if (!startsWith(s, kMeasurePrefix)) return false;
  std::size_t pos = sizeof kMeasurePrefix - 1;
  if (!readPercent(s, pos, conf)) return false;
  std::string_view middle = "% a podporou ";
  if (s.compare(pos, middle.size(), middle) != 0) return false;
  pos += middle.size();
  if (!readPercent(s, pos, supp)) return false;
  return pos + 1 == s.size() && s[pos] == '%';
}

// "\tX Y"
bool readCells(std::string_view s, int64_t& x, int64_t& y) {
  if (s.empty() || s[0] != '\t') return false;
  std::size_t pos = 1;
  if (!readNumber(s, pos, x) || pos >= s.size() || s[pos] != ' ') return false;
  ++pos;
  return readNumber(s, pos, y) && pos == s.size();
}

// vidlo's measure, a float, printed as %.2f of 100 times it.
bool sameHundredths(float measure, int64_t printed) {
  double shown = static_cast<double>(measure) * 100.0;
  return std::fabs(shown - printed / 100.0) <= 0.005 + 1e-6;
}

}  // namespace

bool ReportReader::read(const std::string& text, std::vector<ReportRule>& rules,
                        std::string& error) const {
  rules.clear();
  return read(
      text,
      [&rules](ReportRule& rule) {
        rules.push_back(std::move(rule));
        return true;
      },
      error);
}

bool ReportReader::readBlocks(const std::string& text, std::string_view piece, const Place& place,
                              RuleLineSplitter& splitter,
                              const std::function<bool(ReportRule&)>& take,
                              std::string& error) const {
  int64_t count = 0;  // rules taken
  LineCursor lines(piece);
  while (place.first && !lines.atEnd() && !startsWith(lines.line(), kRulePrefix)) lines.advance();
  const std::string cut = "soubor konci uprostred pravidla";
  // A report whose writing was stopped ends inside a line: a fault on that
  // line is the cut, whatever the line's remnant looks like. vidlo ends
  // every line of a block, so a block whose last cell has no line end after
  // it may have lost digits and is refused as cut.
  bool lastUnterminated = place.last && !text.empty() && text.back() != '\n';
  int64_t total = -1;  // a + b + c + d, the same in every block of one run
  auto fail = [&](long local, const std::string& what) {
    long line = local + place.linesBefore;
    // The lines are counted only here: a fault happens once.
    long all = place.allLines >= 0
                   ? place.allLines
                   : static_cast<long>(std::count(text.begin(), text.end(), '\n')) +
                         (!text.empty() && text.back() != '\n' ? 1 : 0);
    bool onCutLine = lastUnterminated && line == all;
    error = at(line, onCutLine ? cut : what);
    return false;
  };
  // One rule object for the whole report, so that its item vectors keep
  // their room from block to block (take may move from it; split clears).
  ReportRule rule;
  while (!lines.atEnd()) {
    long ruleLine = lines.index() + 1;
    std::string_view head = lines.line();
    if (!startsWith(head, kRulePrefix)) {
      return fail(ruleLine, "ocekava se radek pravidla zacinajici \"Jestlize \"");
    }
    rule.rule = count + 1;
    rule.line = ruleLine + place.linesBefore;
    rule.a = rule.b = rule.c = rule.d = 0;
    RuleLineSplitter::Result split =
        splitter.split(head.substr(sizeof kRulePrefix - 1), rule.ante, rule.sukc);
    if (split == RuleLineSplitter::kSharedName) {
      std::string columns;
      for (int column : splitter.sharedColumns())
        columns += (columns.empty() ? "" : ", ") + std::to_string(column);
      return fail(ruleLine, "polozka " + visibleText(splitter.sharedName(), true) +
                                " muze patrit sloupcum " + columns +
                                ", ktere maji v popisech stejne jmeno");
    }
    if (split != RuleLineSplitter::kOk) {
      if (withDescriptions_)
        return fail(ruleLine,
                    split == RuleLineSplitter::kAmbiguous
                        ? "pravidlo lze podle popisu sloupcu rozdelit na polozky vice zpusoby"
                        : "polozky pravidla neodpovidaji popisum sloupcu");
      else
        return fail(ruleLine, split == RuleLineSplitter::kAmbiguous
                                  ? "pravidlo nelze jednoznacne rozdelit na polozky; zadejte "
                                    "soubor s popisy sloupcu parametrem -p"
                                  : "pravidlo nelze rozdelit na polozky (ocekava se JMENO[KOD] a "
                                    "... potom JMENO[KOD] ...); pokud jmena sloupcu obsahuji tyto "
                                    "znaky, zadejte soubor s popisy sloupcu parametrem -p");
    }
    lines.advance();
    if (lines.atEnd()) {
      return fail(lines.index(), cut);
    }
    int64_t conf, supp;
    if (!readMeasures(lines.line(), conf, supp)) {
      return fail(lines.index() + 1,
                  "ocekava se radek \"Se spolehlivosti X% a podporou Y%\"");
    }
    lines.advance();
    bool firstTable = !lines.atEnd() && !lines.line().empty() && lines.line()[0] == '\t';
    if (!firstTable && ((place.first && count == 0) || !lines.atEnd())) {
      // Without -t a block ends after its measures.
      return fail(lines.index() + (lines.atEnd() ? 0 : 1),
                  "pravidlo nema ctyrpolni tabulku; spustte vidlo s parametrem -t");
    }
    if (lines.atEnd()) {
      return fail(lines.index(), cut);
    }
    if (!readCells(lines.line(), rule.a, rule.b)) {
      return fail(lines.index() + 1, "ocekava se radek ctyrpolni tabulky \"<tab>a b\"");
    }
    lines.advance();
    if (lines.atEnd()) {
      return fail(lines.index(), cut);
    }
    if (!readCells(lines.line(), rule.c, rule.d)) {
      return fail(lines.index() + 1, "ocekava se radek ctyrpolni tabulky \"<tab>c d\"");
    }
    lines.advance();
    const long after = lines.index();  // the lines up to the block's last
    // Each cell is below 2^63, so the sum is taken only once each is small.
    bool small = rule.a <= INT_MAX && rule.b <= INT_MAX && rule.c <= INT_MAX && rule.d <= INT_MAX;
    int64_t n = small ? rule.a + rule.b + rule.c + rule.d : 0;
    if (!small || n > INT_MAX) {
      return fail(after, "cisla ctyrpolni tabulky jsou prilis velka");
    }
    float fconf = rule.a + rule.b == 0
                      ? -1.0f
                      : static_cast<float>(static_cast<double>(rule.a) / (rule.a + rule.b));
    float fsupp = n == 0 ? -1.0f : static_cast<float>(static_cast<double>(rule.a) / n);
    if (rule.a + rule.b == 0 || !sameHundredths(fconf, conf) || !sameHundredths(fsupp, supp)) {
      // A last cell cut short reads as a smaller number.
      if (lastUnterminated && lines.atEnd()) return fail(after, cut);
      return fail(after - 1, "ctyrpolni tabulka neodpovida vypsane spolehlivosti a podpore");
    }
    if (lastUnterminated && lines.atEnd()) return fail(after, cut);
    if (total >= 0 && n != total) {
      return fail(after, "soucet ctyrpolni tabulky " + std::to_string(n) +
                             " se lisi od predchozich pravidel (" + std::to_string(total) + ")");
    }
    total = n;
    if (!take(rule)) return false;
    ++count;
    // Between blocks one empty line; after the last, at most one.
    if (!lines.atEnd()) {
      if (!lines.line().empty()) {
        return fail(lines.index() + 1, "ocekava se prazdny radek mezi pravidly");
      }
      lines.advance();
    }
  }
  return true;
}

bool ReportReader::read(const std::string& text, const std::function<bool(ReportRule&)>& take,
                        std::string& error) const {
  // The first line of the first block: pieces of the report begin after it.
  std::size_t firstRule = startsWith(text, kRulePrefix) ? 0 : text.find("\nJestlize ");
  if (firstRule != std::string::npos && firstRule > 0) ++firstRule;
  const std::size_t kParallelFrom = std::size_t(4) << 20;
  if (parallel::threads() > 1 && text.size() >= kParallelFrom && firstRule != std::string::npos)
    return readInPieces(text, firstRule, take, error);
  return readBlocks(text, text, Place(), splitter_, take, error);
}

namespace {

// One piece of the report as a worker read it: its rules with their items
// (a name by its text when the names come from the report, by its id when
// from the descriptions), and the fault that ended it, if one did.
struct ReadPiece {
  // Compact, as a few pieces per thread wait at once while the rules
  // are kept: the reader has checked every cell and code against 2^31 - 1.
  struct Rule {
    long line;
    uint32_t a, b, c, d;
    uint32_t firstItem, anteCount, sukcCount;
  };
  struct Item {
    int32_t id;  // the name's, in the worker's splitter (or the descriptions')
    int32_t column;
    int32_t code;
  };
  std::vector<Rule> rules;
  std::vector<Item> items;
  std::size_t splitter = 0;  // the worker's splitter that read it, by its slot
  // Without descriptions, each name the piece uses, by its id and its text
  // (in the splitter, which outlives the pieces), in the order of its first
  // use in the piece.
  std::vector<std::pair<int32_t, const std::string*>> names;
  bool failed = false;
  std::string error;
};

}  // namespace

bool ReportReader::readInPieces(const std::string& text, std::size_t firstRule,
                                const std::function<bool(ReportRule&)>& take,
                                std::string& error) const {
  // Pieces of about kPiece bytes that start a line "Jestlize " after an
  // empty line: there a reader that has not failed is always between two
  // blocks (an empty line inside a block is a fault of the piece before).
  const std::size_t kPiece = std::size_t(64) << 10;
  std::vector<std::size_t> starts(1, 0);
  for (std::size_t from = firstRule + kPiece; from < text.size();) {
    std::size_t at = text.find("\nJestlize ", from);
    if (at == std::string::npos) break;
    bool emptyBefore = at >= 1 && (text[at - 1] == '\n' || (at >= 2 && text[at - 1] == '\r' &&
                                                            text[at - 2] == '\n'));
    from = at + 1;
    if (!emptyBefore) continue;
    starts.push_back(at + 1);
    from = at + 1 + kPiece;
  }
  starts.push_back(text.size());
  const std::size_t pieces = starts.size() - 1;
  // The lines before every piece, counted on the threads.
  std::vector<long> linesBefore(pieces + 1, 0);
  parallel::parallelFor(pieces, [&](std::size_t k) {
    linesBefore[k + 1] = static_cast<long>(
        std::count(text.begin() + static_cast<std::ptrdiff_t>(starts[k]),
                   text.begin() + static_cast<std::ptrdiff_t>(starts[k + 1]), '\n'));
  });
  for (std::size_t k = 0; k < pieces; ++k) linesBefore[k + 1] += linesBefore[k];
  const long allLines =
      linesBefore[pieces] + (!text.empty() && text.back() != '\n' ? 1 : 0);
  // A splitter for each worker at a time (split keeps working space), in
  // slots: no more pieces are made at once than there are threads. A slot's
  // splitter is made by the first worker that takes the slot.
  std::mutex pool;
  std::vector<std::unique_ptr<RuleLineSplitter>> splitters(parallel::threads());
  // By slot and name id: the last piece (plus one) that listed the name.
  std::vector<std::vector<std::size_t>> listedIn(splitters.size());
  std::vector<std::size_t> idle;
  for (std::size_t s = splitters.size(); s-- > 0;) idle.push_back(s);
  const bool described = splitter_.described();
  auto make = [&](std::size_t k, ReadPiece& piece) {
    {
      std::lock_guard<std::mutex> lock(pool);
      piece.splitter = idle.back();
      idle.pop_back();
    }
    std::unique_ptr<RuleLineSplitter>& splitter = splitters[piece.splitter];
    if (!splitter) splitter = splitter_.fresh();
    Place place;
    place.linesBefore = linesBefore[k];
    place.first = k == 0;
    place.last = k + 1 == pieces;
    place.allLines = allLines;
    std::string_view body(text.data() + starts[k], starts[k + 1] - starts[k]);
    auto keep = [&](ReportRule& rule) {
      piece.rules.push_back({rule.line, static_cast<uint32_t>(rule.a),
                             static_cast<uint32_t>(rule.b), static_cast<uint32_t>(rule.c),
                             static_cast<uint32_t>(rule.d),
                             static_cast<uint32_t>(piece.items.size()),
                             static_cast<uint32_t>(rule.ante.size()),
                             static_cast<uint32_t>(rule.sukc.size())});
      std::vector<std::size_t>& listed = listedIn[piece.splitter];
      for (const std::vector<RuleItem>* side : {&rule.ante, &rule.sukc})
        for (const RuleItem& item : *side) {
          piece.items.push_back({item.name, item.column, static_cast<int32_t>(item.code)});
          if (described) continue;
          std::size_t id = static_cast<std::size_t>(item.name);
          if (id >= listed.size()) listed.resize(id + 1, 0);
          if (listed[id] == k + 1) continue;
          listed[id] = k + 1;
          piece.names.emplace_back(item.name, &splitter->freeName(item.name));
        }
      return true;
    };
    piece.failed = !readBlocks(text, body, place, *splitter, keep, piece.error);
    std::lock_guard<std::mutex> lock(pool);
    idle.push_back(piece.splitter);
  };
  // Without descriptions, a name's id in the report by its id in a
  // worker's splitter, so that each name is looked up by its text once per
  // piece, not per item. The names of a piece are interned before its
  // rules, in the order of their first use in it: in file order, as one
  // splitter reading the whole report interns them.
  std::vector<std::vector<int>> reportIds(splitters.size());
  int64_t count = 0, total = -1;
  bool ok = true;
  ReportRule rule;
  auto consume = [&](std::size_t, const ReadPiece& piece) {
    std::vector<int>& ids = reportIds[piece.splitter];
    for (const auto& name : piece.names) {
      std::size_t local = static_cast<std::size_t>(name.first);
      if (local >= ids.size()) ids.resize(local + 1, -1);
      if (ids[local] < 0) ids[local] = splitter_.internFree(*name.second);
    }
    for (const ReadPiece::Rule& r : piece.rules) {
      // The pieces check their own blocks against their first; the first
      // against the blocks before it is checked here, where the whole
      // reader would have (after the block's last line).
      int64_t n = r.a + r.b + r.c + r.d;
      if (total >= 0 && n != total) {
        error = at(r.line + 3, "soucet ctyrpolni tabulky " + std::to_string(n) +
                                   " se lisi od predchozich pravidel (" + std::to_string(total) +
                                   ")");
        return ok = false;
      }
      total = n;
      rule.rule = ++count;
      rule.line = r.line;
      rule.a = r.a;
      rule.b = r.b;
      rule.c = r.c;
      rule.d = r.d;
      rule.ante.clear();
      rule.sukc.clear();
      for (std::size_t k = 0; k < r.anteCount + r.sukcCount; ++k) {
        const ReadPiece::Item& item = piece.items[r.firstItem + k];
        int name = described ? item.id : ids[static_cast<std::size_t>(item.id)];
        (k < r.anteCount ? rule.ante : rule.sukc).push_back(RuleItem{name, item.code, item.column});
      }
      if (!take(rule)) return ok = false;
    }
    if (piece.failed) {
      error = piece.error;
      return ok = false;
    }
    return true;
  };
  parallel::inOrderOf<ReadPiece>(pieces, make, consume);
  return ok;
}
