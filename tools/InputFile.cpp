/*
 * Reads one whole input into memory under a size bound. load opens the file or takes descriptor 0,
 * uses fstat to choose the bound and the first buffer size, then reads until the end, an error or
 * the bound. It closes only a descriptor it opened itself.
 */
#include "InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "Messages.h"
#include "StatusLine.h"

namespace {

std::size_t physicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return std::size_t(1) << 30;
  return static_cast<std::size_t>(pages) * static_cast<std::size_t>(size);
}

using messages::kNoMemory;

}  // namespace

bool InputFile::load(const std::string& name, std::string& error, bool dashIsStdin) {
  path = name;
  text.clear();
  bool isStdin = dashIsStdin && name == "-";
  int fd = isStdin ? 0 : open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY);
  struct stat st;
  // Opening a directory read-only succeeds, so it has to be turned away here.
  if (fd < 0 || fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    if (fd >= 0 && !isStdin) close(fd);
    error = "Nelze otevrit vstupni soubor " + name + "\n";
    return false;
  }
  regular = S_ISREG(st.st_mode);
  dev = st.st_dev;
  ino = st.st_ino;
  const std::size_t memoryBound = physicalMemory() / 4;
  std::size_t bound = memoryBound;
  if (!regular && !S_ISFIFO(st.st_mode) && !S_ISSOCK(st.st_mode) && !isatty(fd))
    bound = kDeviceBound;
  if (regular && static_cast<unsigned long long>(st.st_size) > bound) {
    if (!isStdin) close(fd);
    error = kNoMemory;
    return false;
  }
  // A regular file is read in one piece (one more byte shows its end); other
  // inputs grow the text as they go.
  std::size_t capacity = regular ? static_cast<std::size_t>(st.st_size) + 1 : std::size_t(1) << 16;
  std::size_t size = 0;
  bool bad = false, tooBig = false;
  text.resize(capacity);
  for (;;) {
    if (size > bound) {
      tooBig = true;
      break;
    }
    if (size == capacity) {
      // Doubles the buffer but stops at bound + 1: the extra byte lets size pass bound, which
      // tells an input that is too large from one that fits exactly.
      capacity = capacity > bound / 2 ? bound + 1 : capacity * 2;
      text.resize(capacity);
    }
    ssize_t got = read(fd, &text[size], capacity - size);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      bad = true;
      break;
    }
    if (got == 0) break;
    size += static_cast<std::size_t>(got);
    status::progress(static_cast<long long>(size));
  }
  if (!isStdin) close(fd);
  if (tooBig) {
    // The swap hands the large buffer to a temporary that frees it; clear() could keep the memory.
    std::string().swap(text);
    error = kNoMemory;
    return false;
  }
  // Cuts off the unread tail of the buffer; after a read error the bytes already read stay in
  // text.
  text.resize(size);
  if (bad) {
    error = "Chyba pri cteni vstupniho souboru " + name + "\n";
    return false;
  }
  return true;
}
