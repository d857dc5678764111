// Entry point of vidlo-rules; all the work is in RulesTool.
#include <cstdio>
#include <new>

#include "MemoryCap.h"
#include "Messages.h"
#include "RulesTool.h"

int main(int argc, char** argv) {
  capDataMemory();
  try {
    RulesTool tool;
    return tool.run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A temporary output file is removed by its owner's destructor.
    std::fputs(messages::kNoMemory, stderr);
    return -1;
  }
}
