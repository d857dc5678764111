#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "Cleanup.h"
#include "SafeText.h"

namespace {

std::string writeError(const std::string& path) {
  return "Nelze zapsat vystupni soubor " + path + "\n";
}

// path with every symbolic link in its last component followed; false for a
// loop (or a chain too long to be anything else).
bool followLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat st;
    if (lstat(target.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return true;
    std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t len = readlink(target.c_str(), &link[0], link.size());
    if (len < 0 || static_cast<std::size_t>(len) >= link.size()) return false;
    link.resize(static_cast<std::size_t>(len));
    if (link[0] == '/') {
      target = link;
    } else {
      std::size_t slash = target.find_last_of('/');
      target = slash == std::string::npos ? link : target.substr(0, slash + 1) + link;
    }
  }
  return false;
}

}  // namespace

bool namesInput(const std::string& path, const InputFile& input) {
  struct stat st;
  return input.regular && stat(path.c_str(), &st) == 0 && st.st_dev == input.dev &&
         st.st_ino == input.ino;
}

OutputFiles::~OutputFiles() { discard(); }

std::FILE* OutputFiles::create(const std::string& finalPath) {
  cleanup::setUpSignals();
  error_ = writeError(finalPath);
  std::string target;
  if (files_.size() >= static_cast<std::size_t>(cleanup::kMaxFiles) ||
      !followLinks(finalPath, target) || target.size() + 16 > cleanup::kMaxPath)
    return nullptr;
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0;
  if (!exists && errno != ENOENT) return nullptr;
  if (exists && S_ISDIR(st.st_mode)) return nullptr;
  if (exists && !S_ISREG(st.st_mode)) {
    // A FIFO or a device: written where it is, and an interruption says
    // that it may hold part of the output.
    int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    std::FILE* stream = fd < 0 ? nullptr : fdopen(fd, "w");
    if (stream == nullptr) {
      if (fd >= 0) close(fd);
      return nullptr;
    }
    int slot;
    {
      cleanup::Blocker blocked;
      slot = cleanup::addInPlace(visibleText(finalPath, true));
    }
    files_.push_back(File{finalPath, target, std::string(), stream, slot});
    error_.clear();
    return stream;
  }
  mode_t mode;
  if (exists) {
    // Replacing a file takes only the directory's permission; a file its
    // owner protects from this user is refused as writing it would be.
    int fd = open(target.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    close(fd);
    // The permission bits only: set-user-ID, set-group-ID or sticky on a
    // file that now holds this run's bytes, owned by whoever ran it (root
    // included), would hand out that user's rights.
    mode = st.st_mode & 0777;
  } else {
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::string temp = target + ".tmpXXXXXX";
  int fd, slot;
  {
    // No signal between the file's creation and its registration: the
    // handler removes every file that exists.
    cleanup::Blocker blocked;
    fd = mkstemp(&temp[0]);
    if (fd < 0) return nullptr;
    slot = cleanup::add(temp);
  }
  std::FILE* stream = fchmod(fd, mode) == 0 ? fdopen(fd, "w") : nullptr;
  if (stream == nullptr) {
    cleanup::Blocker blocked;
    close(fd);
    unlink(temp.c_str());
    cleanup::remove(slot);
    return nullptr;
  }
  files_.push_back(File{finalPath, target, temp, stream, slot});
  error_.clear();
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
  // A directory put in the way since is the one likely reason for a rename
  // to fail; finding it before the first rename keeps the set
  // all-or-nothing.
  for (File& f : files_) {
    struct stat st;
    if (!f.tempPath.empty() && stat(f.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error_ = writeError(f.finalPath);
      discard();
      return false;
    }
  }
  // No signal between the renames: they are the one step that has to
  // happen for all files or none.
  cleanup::Blocker blocked;
  bool ok = true;
  for (File& f : files_) {
    if (f.tempPath.empty() || !ok) continue;
    if (std::rename(f.tempPath.c_str(), f.target.c_str()) == 0) {
      f.tempPath.clear();
    } else {
      ok = false;
      error_ = writeError(f.finalPath);
    }
  }
  // Every output is in place: a signal pending since the block, or any
  // later one, must not turn the complete run into an interrupted one.
  if (ok) cleanup::complete();
  discard();  // removes the temporary files that were not renamed
  return ok;
}

void OutputFiles::discard() {
  cleanup::Blocker blocked;
  for (File& f : files_) {
    if (f.stream != nullptr) std::fclose(f.stream);
    if (!f.tempPath.empty()) unlink(f.tempPath.c_str());
    cleanup::remove(f.slot);
  }
  files_.clear();
}
