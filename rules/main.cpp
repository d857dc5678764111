// Entry point of vidlo-rules; all the work is in RulesTool.
#include <cstdio>
#include <new>

#include "RulesTool.h"

int main(int argc, char** argv) {
  try {
    RulesTool tool;
    return tool.run(argc, argv);
  } catch (const std::bad_alloc&) {
    // A temporary output file is removed by its owner's destructor.
    std::fputs("Nelze alokovat dostatek pameti\n", stderr);
    return -1;
  }
}
