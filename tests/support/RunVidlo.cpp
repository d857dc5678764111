/*
 * Builds an Invocation around the default binary and hands it to runProgram, with one directory
 * serving both as working directory and as home of the stream files.
 */
#include "RunVidlo.h"

const char* const kUsage =
    "\nProgram vyhledava asociace v kategorialnich datech.\n"
    "\nSpusteni: vidlo [parametry]\n"
    "Parametry:  -d <soubor>  - jmeno datoveho souboru. Je povinny.\n"
    "            -o <soubor>  - vystupni soubor\n"
    "            -p <soubor>  - soubor s popisy sloupcu\n"
    "            -h           - vypise tuto napovedu a konci\n"
    "            -t           - u nalezenych asociaci vypise i ctyrpolni tabulky\n\n";

Outcome runVidlo(const std::vector<std::string>& args, const std::string& input,
                   const std::string& dir) {
  Invocation run;
  run.args = args;
  run.input = input;
  run.workDir = dir;
  // Without this, execInvocation ignores the wrapper variable.
  run.wrapped = true;
  return runProgram(run, dir);
}
