// Fuzz target: the column description reader and the column listing.
//
// The first byte chooses the number of columns (1 to 30), the rest is the
// file. A model splits the file into lines independently; a file it accepts
// must give exactly its descriptions and the listing of them, page by page;
// a file it rejects must have produced exactly one description-error
// message and status -1.
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include <fcntl.h>

#include "DescFile.h"
#include "Files.h"
#include "FuzzSupport.h"

namespace {

const char* const kDescError = "Chyba v souboru s popisy dat\n";

struct Model {
  bool ok = false;
  std::vector<std::string> lines;
};

Model model(const std::uint8_t* data, std::size_t size, int numLines) {
  Model m;
  std::size_t p = 0;
  for (int k = 0; k < numLines; ++k) {
    std::string line;
    bool ended = false;
    while (p < size) {
      char c = static_cast<char>(data[p++]);
      if (c == '\n') {
        ended = true;
        break;
      }
      if (c != '\r') line += c;
    }
    if (!ended && k != numLines - 1) return m;
    if (line.empty()) return m;
    m.lines.push_back(line);
  }
  m.ok = true;
  return m;
}

std::string listing(const Model& m) {
  std::string s;
  for (std::size_t k = 0; k < m.lines.size(); ++k) {
    if (k % 20 == 0 && k != 0) s += "Stisknete enter pro pokracovani ";
    char number[16];
    std::snprintf(number, sizeof number, "%3d", static_cast<int>(k + 1));
    // printf's %s stops at a zero byte, like the stored C string.
    s += std::string(number) + "  -  " + m.lines[k].c_str() + "\n";
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static FuzzInput file;
  static int noInput = open("/dev/null", O_RDONLY);
  static bool ready = (jumpOnFatalExits(), true);
  (void)ready;
  if (size == 0) return 0;
  int numLines = 1 + data[0] % 30;
  Model m = model(data + 1, size - 1, numLines);
  file.fill(data + 1, size - 1);

  // The reader has no locals to unwind, so a fatal end can jump out of it
  // and the object, complete up to the failure, can still be destroyed.
  alignas(DescFile) static unsigned char storage[sizeof(DescFile)];
  DescFile* desc = reinterpret_cast<DescFile*>(storage);
  Capture err(stderr);
  if (setjmp(fatalJump) == 0) {
    new (storage) DescFile(const_cast<char*>(file.path()), numLines);
    std::string messages = err.text();
    FUZZ_CHECK(m.ok);
    FUZZ_CHECK(messages.empty());
    for (int k = 0; k < numLines; ++k) FUZZ_CHECK(m.lines[k].c_str() == std::string(desc->lines[k]));
    // At the end of the console input every pause returns at once.
    setConsoleInput(noInput);
    Capture out(stdout);
    desc->printLines();
    FUZZ_CHECK(out.text() == listing(m));
  } else {
    std::string messages = err.text();
    FUZZ_CHECK(!m.ok);
    FUZZ_CHECK(fatalStatus == -1);
    FUZZ_CHECK(messages == kDescError);
  }
  desc->~DescFile();
  return 0;
}
