#include "OutputFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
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

// The directory that holds path's last component, as given.
std::string directoryOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// How long a run waits for another one's renames: they take microseconds,
// so a lock held longer belongs to a run that is stopped or stuck.
const int kLockWaitMilliseconds = 10000;

// Takes the lock on the directory of path (flock on the directory itself,
// so that no lock file is left behind); returns its descriptor, which holds
// the lock until closed, -1 when the directory cannot be opened (nothing to
// lock), or -2 when another run held it for all of the wait.
int lockDirectory(const std::string& path) {
  int fd = open(directoryOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLockWaitMilliseconds);
  for (;;) {
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    if (errno != EWOULDBLOCK && errno != EINTR) {
      close(fd);
      return -1;  // a file system without locks: as without a directory
    }
    if (std::chrono::steady_clock::now() >= deadline) break;
    usleep(5000);
  }
  close(fd);
  return -2;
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
  // Runs that write the same set rename in turn, so that the set left is
  // always one run's. The lock is on the first output's directory, which
  // all runs writing that set share.
  int lock = -1;
  if (files_.size() > 1) {
    lock = lockDirectory(files_[0].finalPath);
    if (lock == -2) {
      error_ = "Vystupni soubor " + visibleText(files_[0].finalPath, true) +
               " prave zapisuje jiny beh; nic nebylo zapsano\n";
      discard();
      return false;
    }
  }
  struct Unlock {
    int fd;
    ~Unlock() {
      if (fd >= 0) close(fd);
    }
  } unlock{lock};
  // A directory put in the way since is the likeliest reason for a rename
  // to fail: found before the first rename, it costs no roll-back.
  for (File& f : files_) {
    struct stat st;
    if (!f.tempPath.empty() && stat(f.target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      error_ = writeError(f.finalPath);
      discard();
      return false;
    }
  }
  // No signal from the first rename to the end of the roll-back or of the
  // clean-up: the set changes as a whole or not at all.
  cleanup::Blocker blocked;
  std::size_t published = 0;
  bool ok = true;
  for (; published < files_.size(); ++published) {
    File& f = files_[published];
    if (f.tempPath.empty()) continue;  // written in place
    if (!publish(f, published + 1 < files_.size())) {
      ok = false;
      error_ = writeError(f.finalPath);
      break;
    }
  }
  if (ok) {
    // Every output is in place: a signal pending since the block, or any
    // later one, must not turn the complete run into an interrupted one.
    cleanup::complete();
    for (File& f : files_)
      if (!f.savedPath.empty()) unlink(f.savedPath.c_str());
  } else {
    rollBack(published);
  }
  discard();  // removes the temporary files that were not renamed
  return ok;
}

bool OutputFiles::publish(File& f, bool keepOld) {
  struct stat st;
  if (keepOld && lstat(f.target.c_str(), &st) == 0) {
#ifdef RENAME_EXCHANGE
    // One step that leaves the old file under the temporary name.
    if (renameat2(AT_FDCWD, f.tempPath.c_str(), AT_FDCWD, f.target.c_str(), RENAME_EXCHANGE) ==
        0) {
      f.savedPath.swap(f.tempPath);
      f.tempPath.clear();
      f.published = true;
      return true;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
#endif
    // A file system without the exchange: a second name for the old file
    // beside it, then the rename over the first.
    std::string saved = f.tempPath;
    saved.replace(f.target.size(), 4, ".old");
    bool linked = false;
    for (int attempt = 0; attempt < 10 && !linked; ++attempt) {
      std::string name = attempt == 0 ? saved : saved + std::to_string(attempt);
      if (link(f.target.c_str(), name.c_str()) == 0) {
        f.savedPath = name;
        linked = true;
      } else if (errno != EEXIST) {
        break;  // no hard links here either: the old file cannot be kept
      }
    }
    f.oldLost = !linked;
  }
  if (std::rename(f.tempPath.c_str(), f.target.c_str()) != 0) {
    if (!f.savedPath.empty()) unlink(f.savedPath.c_str());
    f.savedPath.clear();
    f.oldLost = false;
    return false;
  }
  f.tempPath.clear();
  f.published = true;
  return true;
}

void OutputFiles::rollBack(std::size_t count) {
  // Latest first, so that a target reached by two names (links) ends with
  // what it held before the first.
  for (std::size_t k = count; k-- > 0;) {
    File& f = files_[k];
    if (!f.published && f.savedPath.empty()) continue;  // in place, or not renamed
    bool back;
    if (!f.savedPath.empty()) {
      back = std::rename(f.savedPath.c_str(), f.target.c_str()) == 0;
      if (back) f.savedPath.clear();
    } else if (f.oldLost) {
      back = false;
    } else {
      back = unlink(f.target.c_str()) == 0;  // there was no file before
    }
    if (back) continue;
    std::string shown = visibleText(f.finalPath, true);
    if (!f.savedPath.empty()) {
      error_ += "Puvodni obsah souboru " + shown + " zustal v souboru " +
                visibleText(f.savedPath, true) + "\n";
      f.savedPath.clear();  // kept for the user: discard must leave it
    } else {
      error_ += "Soubor " + shown + " uz obsahuje novy vystup\n";
    }
  }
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
