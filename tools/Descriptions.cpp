/*
 * Turns description text into numbered column names, counting empty lines without storing them.
 */
#include "Descriptions.h"

bool Descriptions::parse(const std::string& text, std::string& error) {
  columns_.clear();
  std::string name;
  int line = 1;
  auto endLine = [&]() {
    if (!name.empty()) columns_.push_back(Column{name, line});
    name.clear();
    ++line;
  };
  for (char ch : text) {
    if (ch == '\n')
      endLine();
    else if (ch != '\r')
      name += ch;
  }
  // Takes a last line that has no line end: "a\n\nb" gives a number 1 and b number 3.
  if (!name.empty()) endLine();
  if (columns_.empty()) {
    error = "Chyba v souboru s popisy dat na radku 1: soubor neobsahuje zadny popis\n";
    return false;
  }
  return true;
}
