// Test support: runs the real vidlo binary in a scratch directory with a
// command line and console input, and captures everything it produced.
#ifndef VIDLO_TESTS_RUNVIDLO_H
#define VIDLO_TESTS_RUNVIDLO_H

#include <string>
#include <vector>

// A fresh directory under the system's temporary directory, removed with
// its contents when the object goes.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  void write(const std::string& name, const std::string& content) const;
  // Contents of a file; exists is false (and the result empty) when it is
  // missing.
  std::string read(const std::string& name, bool* exists = nullptr) const;

 private:
  std::string path_;
};

struct RunResult {
  std::string out;  // standard output
  std::string err;  // standard error
  int status;       // exit status, or 1000 + signal number
};

// Runs vidlo with args (without the program name) in dir, feeding input on
// standard input.
RunResult runVidlo(const std::vector<std::string>& args, const std::string& input,
                   const std::string& dir);

// The usage text vidlo prints.
extern const char* const kUsage;

#endif
