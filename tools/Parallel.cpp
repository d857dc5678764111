#include "Parallel.h"

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace parallel {
namespace {

unsigned countThreads() {
  // Each thread would otherwise get a heap (arena) of its own, and what the
  // pieces made on it leave free stays there: at 15 threads 11 MB more at the
  // peak of a large report. Four arenas keep the peak near one thread's.
  mallopt(M_ARENA_MAX, 4);
  const char* set = std::getenv("VIDLO_THREADS");
  if (set != nullptr && *set != '\0') {
    char* end = nullptr;
    long n = std::strtol(set, &end, 10);
    if (*end == '\0' && n >= 1 && n <= static_cast<long>(kMaxThreads))
      return static_cast<unsigned>(n);
  }
  unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  return cores < kMaxThreads ? cores : kMaxThreads;
}

// Starts count threads running body, each with the clean-up signals
// blocked (a thread takes its mask from the one that makes it).
std::vector<std::thread> spawn(unsigned count, const std::function<void()>& body) {
  sigset_t block, old;
  sigemptyset(&block);
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&block, sig);
  pthread_sigmask(SIG_BLOCK, &block, &old);
  std::vector<std::thread> started;
  started.reserve(count);
  for (unsigned i = 0; i < count; ++i) started.emplace_back(body);
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}

void joinAll(std::vector<std::thread>& started) {
  for (std::thread& t : started) t.join();
}

}  // namespace

unsigned threads() {
  static const unsigned n = countThreads();
  return n;
}

void parallelFor(std::size_t count, const std::function<void(std::size_t)>& work) {
  unsigned n = threads();
  if (n <= 1 || count <= 1) {
    for (std::size_t k = 0; k < count; ++k) work(k);
    return;
  }
  std::atomic<std::size_t> next{0};
  auto body = [&]() {
    for (std::size_t k = next++; k < count; k = next++) work(k);
  };
  unsigned helpers = static_cast<unsigned>(std::min<std::size_t>(n, count)) - 1;
  std::vector<std::thread> started = spawn(helpers, body);
  body();
  joinAll(started);
}

void inOrder(std::size_t count, const std::function<void(std::size_t, std::string&)>& make,
             const std::function<bool(std::size_t, const std::string&)>& consume) {
  std::vector<std::string> pieces(detail::windowFor(count));
  detail::runInOrder(
      count, pieces.size(),
      [&](std::size_t k, std::size_t slot) {
        pieces[slot].clear();
        make(k, pieces[slot]);
      },
      [&](std::size_t k, std::size_t slot) { return consume(k, pieces[slot]); });
}

namespace detail {

std::size_t windowFor(std::size_t count) {
  return threads() <= 1 || count <= 1 ? 1 : 3 * static_cast<std::size_t>(threads());
}

void runInOrder(std::size_t count, std::size_t window,
                const std::function<void(std::size_t, std::size_t)>& make,
                const std::function<bool(std::size_t, std::size_t)>& consume) {
  if (window <= 1) {
    for (std::size_t k = 0; k < count; ++k) {
      make(k, 0);
      if (!consume(k, 0)) return;
    }
    return;
  }
  // Piece k is made in slot k % window; a worker takes k only once piece
  // k - window has been consumed, so a slot is never made and read at once.
  // Each side wakes the other only when it waits (a wake-up is a system
  // call, and with pieces a few microseconds apart they would be most of
  // the consumer's time): the consumer sleeps on the one piece it needs,
  // workers on room in the window. Sleeping workers are woken together
  // once a third of the window is free, or when the consumer is about to
  // wait itself (so that the piece it waits for is being made).
  std::vector<char> ready(window, 0);
  std::mutex mutex;
  std::condition_variable workWaits, consumerWaits;
  std::size_t next = 0, consumed = 0;
  std::size_t idleWorkers = 0;                  // workers asleep on workWaits
  std::size_t consumerWants = count;            // the piece the consumer sleeps on
  bool stop = false;
  auto body = [&]() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
      if (!(stop || next >= count || next < consumed + window)) {
        ++idleWorkers;
        workWaits.wait(lock, [&] { return stop || next >= count || next < consumed + window; });
        --idleWorkers;
      }
      if (stop || next >= count) return;
      std::size_t k = next++;
      lock.unlock();
      make(k, k % window);
      lock.lock();
      ready[k % window] = 1;
      if (consumerWants == k) consumerWaits.notify_one();
    }
  };
  std::vector<std::thread> started = spawn(threads(), body);
  for (std::size_t k = 0; k < count; ++k) {
    std::unique_lock<std::mutex> lock(mutex);
    if (ready[k % window] == 0) {
      if (idleWorkers > 0) workWaits.notify_all();
      consumerWants = k;
      consumerWaits.wait(lock, [&] { return ready[k % window] != 0; });
      consumerWants = count;
    }
    lock.unlock();
    bool more = consume(k, k % window);
    lock.lock();
    ready[k % window] = 0;
    ++consumed;
    if (!more) break;
    if (idleWorkers > 0 && consumed + window >= next + (window + 2) / 3) workWaits.notify_all();
  }
  {
    // Workers asleep once every piece is taken (or after a refusal) wait
    // for this.
    std::lock_guard<std::mutex> lock(mutex);
    stop = true;
    workWaits.notify_all();
  }
  joinAll(started);
}

}  // namespace detail

}  // namespace parallel
