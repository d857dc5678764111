/*
 * Lowers only the soft data limit, leaving it alone when a query fails or a tighter one holds.
 */
#include "MemoryCap.h"

#include <sys/resource.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define VIDLO_TOOLS_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VIDLO_TOOLS_SANITIZED 1
#endif
#endif

void capDataMemory() {
#ifndef VIDLO_TOOLS_SANITIZED
  long pages = sysconf(_SC_PHYS_PAGES);
  long size = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || size <= 0) return;
  // Dividing first rounds down to whole pages: 1000003 pages give 250000 * 3 = 750000.
  rlim_t cap = static_cast<rlim_t>(pages) / 4 * 3 * static_cast<rlim_t>(size);
  struct rlimit limit;
  if (getrlimit(RLIMIT_DATA, &limit) != 0) return;
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= cap) return;
  // A soft limit above the hard one would make setrlimit fail.
  if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < cap) cap = limit.rlim_max;
  limit.rlim_cur = cap;
  setrlimit(RLIMIT_DATA, &limit);  // without it, the kernel's own limits hold
#endif
}
