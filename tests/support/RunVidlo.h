// Test support for the end-to-end tests of vidlo: runs the real binary in a
// directory with a command line and console input. A thin layer over
// TestSupport.h (ScratchDir, Outcome and runProgram live there).
#ifndef VIDLO_TESTS_RUNVIDLO_H
#define VIDLO_TESTS_RUNVIDLO_H

#include <string>
#include <vector>

#include "TestSupport.h"

// Runs vidlo with args (without the program name) in dir, feeding input on
// standard input; under VIDLO_TEST_WRAPPER when that is set.
Outcome runVidlo(const std::vector<std::string>& args, const std::string& input,
                   const std::string& dir);

// The usage text vidlo prints.
extern const char* const kUsage;

#endif
