// Fuzz target: a whole run of vidlo-rules, in process, as its main makes it.
//
// The first byte chooses what the harness adds to the command line: bit 0
// -p desc.txt, bit 1 -c codes.txt, bit 2 --data data.dat, bit 3 --holdout
// holdout.dat, bit 4 -o table.out, bit 5 the report on standard input ("-")
// instead of report.txt. Then come further command-line words, one a line
// (none may be -o: the harness owns the output), a zero byte, and the texts
// of the report, the description file, the codebook, the data file and the
// holdout file, separated by zero bytes. They lie in a scratch directory
// with an old table.out. Afterwards:
//  - a failure (status -1) has written its message, ending in a line end,
//    and left table.out as it was;
//  - help (the usage on standard output) has written nothing;
//  - a success with -o has replaced table.out and written nothing to
//    standard output; one without it has left table.out as it was;
//  - no input has changed and no other file is left (no temporary file).
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FuzzFiles.h"
#include "FuzzSupport.h"
#include "RulesOptions.h"
#include "RulesTool.h"

namespace {

const char* const kInputs[] = {"report.txt", "desc.txt", "codes.txt", "data.dat", "holdout.dat"};
const char kOld[] = "old table.out\n";

std::string usage() {
  char* buf = nullptr;
  std::size_t len = 0;
  std::FILE* f = open_memstream(&buf, &len);
  printRulesUsage(f);
  std::fclose(f);
  std::string text(buf, len);
  std::free(buf);
  return text;
}

// Standard input from a file while it lives.
class StdinFrom {
 public:
  explicit StdinFrom(const char* path) : saved_(dup(0)) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (saved_ < 0 || fd < 0 || dup2(fd, 0) < 0) std::abort();
    close(fd);
  }
  ~StdinFrom() {
    if (dup2(saved_, 0) < 0) std::abort();
    close(saved_);
  }

 private:
  int saved_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchDir dir;
  static const std::string kUsage = usage();
  if (size < 1) return 0;
  unsigned flags = data[0];
  std::vector<std::string> words;
  std::string_view rest;
  if (!splitWords(data + 1, size - 1, 24, words, rest)) return 0;
  for (const std::string& w : words)
    if (w.compare(0, 2, "-o") == 0) return 0;
  std::vector<std::string_view> texts = splitParts(rest, 5);

  static const char* const kOptions[] = {"-p", "-c", "--data", "--holdout"};
  for (int k = 0; k < 4; ++k)
    if (flags & (1u << k)) {
      words.push_back(kOptions[k]);
      words.push_back(kInputs[k + 1]);
    }
  bool toFile = flags & 16;
  if (toFile) {
    words.push_back("-o");
    words.push_back("table.out");
  }
  words.push_back(flags & 32 ? "-" : "report.txt");

  dir.clear();
  for (int k = 0; k < 5; ++k) dir.write(kInputs[k], texts[k]);
  dir.write("table.out", kOld);
  auto before = dir.entries();

  CompanionRun run;
  {
    StdinFrom in((dir.path() + "/report.txt").c_str());
    run = runCompanion(dir, "vidlo-rules", words, [](int argc, char** argv) {
      RulesTool tool;
      return tool.run(argc, argv);
    });
  }
  const int status = run.status;
  const std::string& out = run.out;
  const std::string& err = run.err;

  auto after = dir.entries();
  FUZZ_CHECK(sameNames(before, after));
  for (const char* name : kInputs) FUZZ_CHECK(unchanged(before, after, name));
  bool same = unchanged(before, after, "table.out");
  FUZZ_CHECK(status == 0 || status == -1);
  if (status != 0) {
    FUZZ_CHECK(!err.empty() && err.back() == '\n');
    FUZZ_CHECK(same);
    return 0;
  }
  if (out == kUsage) {
    FUZZ_CHECK(err.empty() && same);
    return 0;
  }
  FUZZ_CHECK(same == !toFile);
  if (toFile) FUZZ_CHECK(out.empty() && !after["table.out"].text.empty());
  return 0;
}
