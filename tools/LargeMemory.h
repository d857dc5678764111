// LargeMemory: the few arrays of a run that hold a whole report or table (the
// text read, the rules, their sort keys) on huge pages where the system
// lends them.
//
// Fresh memory costs a fault and the clearing of a page at its first touch;
// for hundreds of megabytes in 4 KiB pages that is a tenth of a second of a
// short run. Where transparent huge pages are given on request ("madvise"),
// asking for them before the first touch makes it one fault per 2 MiB.
// Only a hint to the kernel: no result, and no failure, depends on it.
#ifndef VIDLO_TOOLS_LARGEMEMORY_H
#define VIDLO_TOOLS_LARGEMEMORY_H

#include <cstddef>
#include <string>
#include <vector>

namespace largememory {

// Asks for huge pages for the whole 2 MiB pages within [data, data + bytes)
// (nothing below a few MiB). Call it before the memory is first written.
void advise(const void* data, std::size_t bytes);

// v.reserve(n), the room advised as above. REQUIRES: v is empty, so that
// none of the room has been touched yet.
template <typename T>
void reserve(std::vector<T>& v, std::size_t n) {
  v.reserve(n);
  advise(v.data(), v.capacity() * sizeof(T));
}

// v.assign(n, value) into advised room. REQUIRES: v is empty.
template <typename T>
void assign(std::vector<T>& v, std::size_t n, const T& value) {
  reserve(v, n);
  v.assign(n, value);
}

}  // namespace largememory

#endif  // VIDLO_TOOLS_LARGEMEMORY_H
