// Files for the fuzz targets that run a companion whole: a scratch
// directory of this process that each input fills with its files, the
// splitting of an input into command-line words and file texts, and the
// run itself with what it wrote and which files it left.
//
// The companions name their inputs and outputs relative to the working
// directory the fuzz input chooses, so a ScratchDir is also where the run
// happens: Enter makes it the working directory for as long as it lives.
// libFuzzer's own paths (corpus, artifacts) must then be absolute, as
// fuzz/run.sh gives them.
#ifndef VIDLO_FUZZ_FILES_H
#define VIDLO_FUZZ_FILES_H

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// A directory of its own under $TMPDIR (or /tmp), removed at exit.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  // Writes name (a plain file name) with text; aborts when it cannot.
  void write(const std::string& name, std::string_view text) const;
  // Every entry of the directory: its name, with its bytes and inode (the
  // bytes of a regular file only).
  struct Entry {
    std::string text;
    ino_t ino;
  };
  std::map<std::string, Entry> entries() const;
  // Removes every entry.
  void clear() const;

  // Makes the directory the working directory while it lives.
  class Enter {
   public:
    explicit Enter(const ScratchDir& dir);
    ~Enter();

   private:
    int saved_;
  };

 private:
  std::string path_;
};

// Splits the input at its first zero byte: the part before is command-line
// words, one a line; the part after (which may hold zero bytes itself) is
// returned in rest. At most maxWords words are kept; false when a word
// names a path outside the working directory (holds a '/').
bool splitWords(const std::uint8_t* data, std::size_t size, std::size_t maxWords,
                std::vector<std::string>& words, std::string_view& rest);

// Splits text at each zero byte into at most parts pieces (the last keeps
// any further zero bytes); missing pieces are empty.
std::vector<std::string_view> splitParts(std::string_view text, std::size_t parts);

// argv for the words, with argv[0] the program's name; owns the strings.
class Argv {
 public:
  Argv(const char* program, const std::vector<std::string>& words);
  int argc() const { return static_cast<int>(ptrs_.size()) - 1; }
  char** argv() { return ptrs_.data(); }

 private:
  std::vector<std::string> words_;
  std::vector<char*> ptrs_;
};

// A whole run of a companion: its status and what it wrote to standard
// output and standard error.
struct CompanionRun {
  int status = -1;
  std::string out, err;
};
// Runs main (the companion's run(argc, argv)) on program's name and the
// words, in dir as the working directory, standard output and error
// captured. Running out of memory ends it as the companion's main ends it:
// status -1 and "Nelze alokovat dostatek pameti".
CompanionRun runCompanion(const ScratchDir& dir, const char* program,
                          const std::vector<std::string>& words,
                          const std::function<int(int, char**)>& main);

// True when after holds exactly the names of before (the files may differ).
bool sameNames(const std::map<std::string, ScratchDir::Entry>& before,
               const std::map<std::string, ScratchDir::Entry>& after);
// True when name is the same file in both, with the same bytes.
// REQUIRES: name is in both.
bool unchanged(const std::map<std::string, ScratchDir::Entry>& before,
               const std::map<std::string, ScratchDir::Entry>& after, const std::string& name);

#endif
