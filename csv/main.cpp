// Entry point of vidlo-csv; all the work is in Converter.
#include <cstdio>
#include <new>

#include "Converter.h"
#include "MemoryCap.h"
#include "Messages.h"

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
