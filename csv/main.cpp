// Entry point of vidlo-csv; all the work is in Converter.
#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <new>

#include "Converter.h"
#include "Messages.h"

namespace {

#if defined(__SANITIZE_ADDRESS__)
#define VIDLO_CSV_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIDLO_CSV_SANITIZED 1
#endif
#endif

// Caps the data memory of the process at three quarters of the physical
// memory (or lower, if a lower cap is set already), so that a table whose
// columns need more than the machine has makes an allocation fail, which
// ends with the memory message, instead of waking the out-of-memory killer.
// The address sanitizer's shadow memory would count as data, so its builds
// keep the cap they are given.
void capDataMemory() {
#ifndef VIDLO_CSV_SANITIZED
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return;
  rlim_t cap = static_cast<rlim_t>(pages) / 4 * 3 * static_cast<rlim_t>(size);
  struct rlimit limit;
  if (getrlimit(RLIMIT_DATA, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= cap) return;
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < cap) cap = limit.rlim_max;
  limit.rlim_cur = cap;
  setrlimit(RLIMIT_DATA, &limit);  // without it, the kernel's own limits hold
#endif
}

}  // namespace

int main(int argc, char** argv) {
  capDataMemory();
  try {
    Converter converter;
    return converter.run(argc, argv);
  } catch (const std::bad_alloc&) {
    // The converter's destructors have removed any temporary output.
    std::fputs(messages::kNoMemory, stderr);
    return -1;
  }
}
