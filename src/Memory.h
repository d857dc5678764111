// Memory: every allocation of the program, and how much memory the machine
// has.
//
// Callers may rely on:
//  - allocMem / allocZeroed / reallocMem return null on failure (and, in a
//    fault-injection build, on the n-th call of the program, counting the
//    objects made with new (std::nothrow) too); a request of zero bytes is
//    a request of one, so null always means failure;
//  - nothing here ends the program: the caller chooses the outcome (Exit).
#ifndef VIDLO_MEMORY_H
#define VIDLO_MEMORY_H

#include <cstddef>
#include <cstdint>

// Bytes of memory this machine has: no matrix, title or description line of
// more than that can be loaded, however lazily the system hands out pages.
std::uint64_t physicalMemory();

void* allocMem(std::size_t bytes);
void* allocZeroed(std::size_t count, std::size_t size);
void* reallocMem(void* old, std::size_t bytes);

#endif
