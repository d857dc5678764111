// SeededHash: a keyed hash of byte strings for the companions' hash tables
// (SipHash-1-3 with a key drawn once per process from the system's random
// source), so that no input can choose texts that all land in one bucket:
// the lookup time does not depend on what the input chooses. The values
// differ from run to run; nothing written may depend on them.
#ifndef VIDLO_TOOLS_SEEDEDHASH_H
#define VIDLO_TOOLS_SEEDEDHASH_H

#include <cstdint>
#include <string_view>

std::uint64_t seededHash(std::string_view s);

#endif  // VIDLO_TOOLS_SEEDEDHASH_H
