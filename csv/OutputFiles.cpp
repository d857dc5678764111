#include "OutputFiles.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The interrupt handler may only use what is safe in a signal handler, so
// the names of the temporary files are kept in fixed buffers for it.
const int kMaxFiles = 8;
char gTempNames[kMaxFiles][4096];
volatile std::sig_atomic_t gTempCount = 0;

extern "C" void removeTempsAndExit(int) {
  for (int i = 0; i < gTempCount; ++i)
    if (gTempNames[i][0] != '\0') unlink(gTempNames[i]);
  static const char msg[] = "\nProgram byl prerusen. Nic nebylo zapsano.\n";
  ssize_t ignored = write(2, msg, sizeof msg - 1);
  (void)ignored;
  _exit(255);
}

// The count grows only once the name is complete, so the handler never sees
// a half-copied name (a prefix of it could be some other file).
void setTempName(int i, const char* name) {
  std::strncpy(gTempNames[i], name, sizeof gTempNames[i] - 1);
  gTempNames[i][sizeof gTempNames[i] - 1] = '\0';
  gTempCount = i + 1;
}

void clearTempNames() {
  gTempCount = 0;
  for (auto& name : gTempNames) name[0] = '\0';
  for (int sig : {SIGINT, SIGTERM})
    if (std::signal(sig, SIG_DFL) == SIG_IGN) std::signal(sig, SIG_IGN);
}

std::string writeError(const std::string& path) {
  return "Nelze zapsat vystupni soubor " + path + "\n";
}

}  // namespace

OutputFiles::~OutputFiles() { discard(); }

std::FILE* OutputFiles::create(const std::string& finalPath) {
  if (files_.size() >= static_cast<std::size_t>(kMaxFiles) ||
      finalPath.size() + 16 > sizeof gTempNames[0]) {
    error_ = writeError(finalPath);
    return nullptr;
  }
  if (files_.empty()) {
    // A signal that the caller ignores (a background job) stays ignored.
    for (int sig : {SIGINT, SIGTERM})
      if (std::signal(sig, removeTempsAndExit) == SIG_IGN) std::signal(sig, SIG_IGN);
  }
  std::string temp = finalPath + ".tmpXXXXXX";
  std::vector<char> name(temp.begin(), temp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0) {
    error_ = writeError(finalPath);
    return nullptr;
  }
  // mkstemp makes the file private; give it the mode a plain fopen would.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* stream = fdopen(fd, "w");
  if (stream == nullptr) {
    close(fd);
    unlink(name.data());
    error_ = writeError(finalPath);
    return nullptr;
  }
  setTempName(static_cast<int>(files_.size()), name.data());
  files_.push_back(File{finalPath, name.data(), stream});
  return stream;
}

bool OutputFiles::commit() {
  for (File& f : files_) {
    bool ok = !std::ferror(f.stream);
    ok = std::fclose(f.stream) == 0 && ok;
    f.stream = nullptr;
    if (!ok) {
      error_ = writeError(f.finalPath);
      discard();
      return false;
    }
  }
  // A directory in the way is the one likely reason for a rename to fail;
  // finding it before the first rename keeps the set all-or-nothing.
  for (File& f : files_) {
    struct stat st;
    if (stat(f.finalPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error_ = writeError(f.finalPath);
      discard();
      return false;
    }
  }
  // No interrupt between the renames: they are the one step that has to
  // happen for all files or none.
  sigset_t block, old;
  sigemptyset(&block);
  sigaddset(&block, SIGINT);
  sigaddset(&block, SIGTERM);
  sigprocmask(SIG_BLOCK, &block, &old);
  bool ok = true;
  for (File& f : files_) {
    if (ok && std::rename(f.tempPath.c_str(), f.finalPath.c_str()) == 0) {
      f.tempPath.clear();
    } else if (ok) {
      ok = false;
      error_ = writeError(f.finalPath);
    }
  }
  discard();  // removes the temporary files that were not renamed
  sigprocmask(SIG_SETMASK, &old, nullptr);
  return ok;
}

void OutputFiles::discard() {
  for (File& f : files_) {
    if (f.stream != nullptr) std::fclose(f.stream);
    if (!f.tempPath.empty()) unlink(f.tempPath.c_str());
  }
  files_.clear();
  clearTempNames();
}
