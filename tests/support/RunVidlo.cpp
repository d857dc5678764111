#include "RunVidlo.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

const char* const kUsage =
    "\nProgram vyhledava asociace v kategorialnich datech.\n"
    "\nSpusteni: vidlo [parametry]\n"
    "Parametry:  -d <soubor>  - jmeno datoveho souboru. Je povinny.\n"
    "            -o <soubor>  - vystupni soubor\n"
    "            -p <soubor>  - soubor s popisy sloupcu\n"
    "            -h           - vypise tuto napovedu a konci\n"
    "            -t           - u nalezenych asociaci vypise i ctyrpolni tabulky\n\n";

ScratchDir::ScratchDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/vidlo-test-XXXXXX";
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  std::string cmd = "rm -rf '" + path_ + "'";
  if (std::system(cmd.c_str()) != 0) {
  }
}

void ScratchDir::write(const std::string& name, const std::string& content) const {
  std::ofstream f(file(name), std::ios::binary);
  f << content;
}

std::string ScratchDir::read(const std::string& name, bool* exists) const {
  std::ifstream f(file(name), std::ios::binary);
  if (exists != nullptr) *exists = f.good();
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}

namespace {
std::string slurp(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream s;
  s << f.rdbuf();
  return s.str();
}
}  // namespace

RunResult runVidlo(const std::vector<std::string>& args, const std::string& input,
                   const std::string& dir) {
  std::string in = dir + "/.stdin", out = dir + "/.stdout", err = dir + "/.stderr";
  {
    std::ofstream f(in, std::ios::binary);
    f << input;
  }
  pid_t pid = fork();
  if (pid == 0) {
    if (chdir(dir.c_str()) != 0) _exit(120);
    int fi = open(in.c_str(), O_RDONLY);
    int fo = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int fe = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(fi, 0);
    dup2(fo, 1);
    dup2(fe, 2);
    // VIDLO_TEST_WRAPPER runs the binary under a tool (valgrind) whose words
    // are separated by blanks.
    std::vector<std::string> wrapper;
    if (const char* w = std::getenv("VIDLO_TEST_WRAPPER")) {
      std::istringstream words(w);
      for (std::string word; words >> word;) wrapper.push_back(word);
    }
    std::vector<char*> argv;
    for (std::string& word : wrapper) argv.push_back(&word[0]);
    argv.push_back(const_cast<char*>(VIDLO_BINARY));
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(121);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  RunResult r;
  r.out = slurp(out);
  r.err = slurp(err);
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 1000 + WTERMSIG(status);
  unlink(in.c_str());
  unlink(out.c_str());
  unlink(err.c_str());
  return r;
}
