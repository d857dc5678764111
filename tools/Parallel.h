// Parallel: the companions' use of the cores, in two shapes that keep every
// result what one thread gives.
//
// parallelFor hands out the indices of a loop to the threads; the work of
// each index must touch only what that index owns (its slot of an array),
// so the order the threads take them in cannot show. inOrder makes pieces
// of an output on the threads and hands them to one consumer on the calling
// thread in their order, so the bytes are those of a loop over the pieces.
//
// The number of threads is the machine's cores (at most kMaxThreads), or
// VIDLO_THREADS when that is set to a number from 1 (one thread, everything
// on the caller) to kMaxThreads; the threads share at most four malloc
// arenas (the memory of a large report stays near a one-thread run's).
// Worker threads run with SIGINT, SIGTERM and SIGHUP blocked, so the clean-up
// handler (see Cleanup) always runs on the calling thread, whose Blockers it
// respects. Workers never throw: work that
// may fail records its failure in its own slot for the caller to read.
#ifndef VIDLO_TOOLS_PARALLEL_H
#define VIDLO_TOOLS_PARALLEL_H

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace parallel {

const unsigned kMaxThreads = 32;

// The threads a parallel step may use (1 = the caller alone).
unsigned threads();

// Calls work(k) for every k in [0, count), each exactly once, on up to
// threads() threads (the caller among them); returns when all are done.
void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work);

// Calls make(k, piece) for every k in [0, count) on the threads, piece
// cleared before, and consume(k, piece) on the calling thread for k = 0, 1,
// ... in that order. make runs on at most threads() threads at once. At
// most a few pieces per thread wait at once, so the memory held is bounded
// by the pieces' size, not by count. When consume returns false, no further
// piece is consumed (those in hand are finished and dropped).
void inOrder(std::size_t count, const std::function<void(std::size_t, std::string&)>& make,
             const std::function<bool(std::size_t, const std::string&)>& consume);

// The same for pieces of any type: a piece is reset to Piece() before make.
template <typename Piece>
void inOrderOf(std::size_t count, const std::function<void(std::size_t, Piece&)>& make,
               const std::function<bool(std::size_t, const Piece&)>& consume);

namespace detail {
// Runs make(k, slot) on the threads and consume(k, slot) in order, slot
// being k % window; see inOrder. Pieces live in the caller's window of
// slots, of the size it returns for a count.
std::size_t windowFor(std::size_t count);
void runInOrder(std::size_t count, std::size_t window,
                const std::function<void(std::size_t, std::size_t)>& make,
                const std::function<bool(std::size_t, std::size_t)>& consume);
}  // namespace detail

template <typename Piece>
void inOrderOf(std::size_t count, const std::function<void(std::size_t, Piece&)>& make,
               const std::function<bool(std::size_t, const Piece&)>& consume) {
  std::vector<Piece> slots(detail::windowFor(count));
  detail::runInOrder(
      count, slots.size(),
      [&](std::size_t k, std::size_t slot) {
        slots[slot] = Piece();
        make(k, slots[slot]);
      },
      [&](std::size_t k, std::size_t slot) { return consume(k, slots[slot]); });
}

// Sorts v as std::stable_sort(v.begin(), v.end(), less) does, element for
// element: ranges of it are sorted on the threads and merged pairwise, each
// merge taking from the left range on ties, which is the stable order.
template <typename T, typename Less>
void stableSort(std::vector<T>& v, Less less) {
  const std::size_t kLeast = 1 << 15;  // below this, one thread is faster
  std::size_t ranges = 1;
  while (ranges < threads() && v.size() / (ranges * 2) >= kLeast) ranges *= 2;
  if (ranges == 1) {
    std::stable_sort(v.begin(), v.end(), less);
    return;
  }
  auto bound = [&](std::size_t k) { return v.size() / ranges * k + std::min(k, v.size() % ranges); };
  parallelFor(ranges, [&](std::size_t k) {
    std::stable_sort(v.begin() + bound(k), v.begin() + bound(k + 1), less);
  });
  std::vector<T> other(v.size());
  std::vector<T>* from = &v;
  std::vector<T>* to = &other;
  for (std::size_t width = 1; width < ranges; width *= 2) {
    parallelFor(ranges / (width * 2), [&](std::size_t k) {
      std::size_t lo = bound(2 * k * width), mid = bound((2 * k + 1) * width),
                  hi = bound((2 * k + 2) * width);
      std::merge(from->begin() + lo, from->begin() + mid, from->begin() + mid, from->begin() + hi,
                 to->begin() + lo, less);
    });
    std::swap(from, to);
  }
  if (from != &v) v.swap(other);
}

}  // namespace parallel

#endif  // VIDLO_TOOLS_PARALLEL_H
