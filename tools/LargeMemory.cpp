#include "LargeMemory.h"

#include <sys/mman.h>

#include <cstdint>

namespace largememory {

void advise(const void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  const std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  // Below this, the pages saved do not pay for the call.
  const std::size_t kLeast = std::size_t(4) << 20;
  if (data == nullptr || bytes < kLeast) return;
  std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  std::uintptr_t to = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (to > from) madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace largememory
