#include "Memory.h"

#include <cstdlib>

#include <unistd.h>

std::uint64_t physicalMemory() {
  long pages = sysconf(_SC_PHYS_PAGES);
  long pageSize = sysconf(_SC_PAGE_SIZE);
  if (pages <= 0 || pageSize <= 0) return UINT64_MAX;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

#ifdef VIDLO_FAULT_INJECTION
#include <execinfo.h>
#include <fcntl.h>
#include <new>
namespace {
// VIDLO_FAIL_ALLOC=n makes the n-th allocation of the program fail. When
// VIDLO_FAIL_ALLOC_TRACE names a file, the call stack of that allocation is
// written to it, so a test knows the failure happened and at which site.
bool failThisAllocation() {
  static long countdown = [] {
    const char* v = std::getenv("VIDLO_FAIL_ALLOC");
    return v != nullptr ? std::atol(v) : 0L;
  }();
  if (countdown <= 0) return false;
  if (--countdown != 0) return false;
  if (const char* trace = std::getenv("VIDLO_FAIL_ALLOC_TRACE")) {
    void* frames[64];
    int depth = backtrace(frames, 64);
    int fd = open(trace, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
      backtrace_symbols_fd(frames, depth, fd);
      close(fd);
    }
  }
  return true;
}
}  // namespace
#define FAIL_INJECTED() failThisAllocation()

// The objects made with new (std::nothrow) count as allocations too. The
// memory comes from the ordinary operator new, so delete stays its match.
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept {
  if (failThisAllocation()) return nullptr;
  try {
    return ::operator new(bytes);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept {
  if (failThisAllocation()) return nullptr;
  try {
    return ::operator new[](bytes);
  } catch (...) {
    return nullptr;
  }
}
#else
#define FAIL_INJECTED() false
#endif

void* allocMem(std::size_t bytes) {
  if (FAIL_INJECTED()) return nullptr;
  return std::malloc(bytes == 0 ? 1 : bytes);
}

void* allocZeroed(std::size_t count, std::size_t size) {
  if (FAIL_INJECTED()) return nullptr;
  if (count == 0 || size == 0) count = size = 1;
  return std::calloc(count, size);
}

void* reallocMem(void* old, std::size_t bytes) {
  if (FAIL_INJECTED()) return nullptr;
  return std::realloc(old, bytes == 0 ? 1 : bytes);
}
