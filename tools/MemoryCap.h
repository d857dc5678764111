// MemoryCap: the cap a companion puts on its own data memory at its start,
// so that an input needing more than the machine has ends with the memory
// message ("Nelze alokovat dostatek pameti", status 255) and not with the
// out-of-memory killer.
//
// The cap is three quarters of the physical memory, or a lower one set
// already (ulimit -d). Owns nothing; changes the process's RLIMIT_DATA.
#ifndef VIDLO_TOOLS_MEMORYCAP_H
#define VIDLO_TOOLS_MEMORYCAP_H

// Once, first thing in main. An allocation beyond the cap then fails
// (std::bad_alloc), which the program ends with its memory message. The
// address sanitizer's shadow memory would count as data, so its builds keep
// the cap they are given.
void capDataMemory();

#endif  // VIDLO_TOOLS_MEMORYCAP_H
