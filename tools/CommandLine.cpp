/*
 * Lays out the usage table, one output line per row plus one for each line break in its help.
 */
#include "CommandLine.h"

namespace commandline {

void printUsageRows(std::FILE* out, const std::vector<UsageRow>& rows, std::size_t width) {
  const std::string indent(12, ' ');
  // 12 for the heading, width for the forms, 2 for "- ": with width 20, continued help starts
  // after 34 blanks, under the help above.
  const std::string helpIndent(12 + width + 2, ' ');
  bool first = true;
  for (const UsageRow& row : rows) {
    std::string line = first ? "Parametry:  " : indent;
    first = false;
    line += row.left;
    // At least one blank between the forms and the help, however long.
    line.append(row.left.size() < width ? width - row.left.size() : 1, ' ');
    line += "- ";
    for (const char* c = row.help; *c != '\0'; ++c) {
      if (*c == '\n') {
        line += '\n';
        line += helpIndent;
      } else {
        line += *c;
      }
    }
    line += '\n';
    std::fputs(line.c_str(), out);
  }
}

}  // namespace commandline
