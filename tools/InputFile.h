// InputFile: one whole input of a companion (a named file, or standard
// input for "-"), read into memory within a bound.
//
// Owns the text. Keeps the device and inode of what was read, standard
// input included, so that an output naming an input can be refused
// (OutputFiles' namesInput). The bound: a regular file must fit in a
// quarter of the physical memory (its size is known before a byte is read);
// a pipe or terminal is read until it ends or passes that bound; any other
// device (/dev/zero, /dev/urandom: no end of their own) until it ends or
// passes 64 MiB. Passing the bound is the memory message, never the
// out-of-memory killer.
#ifndef VIDLO_TOOLS_INPUTFILE_H
#define VIDLO_TOOLS_INPUTFILE_H

#include <cstddef>
#include <string>

struct InputFile {
  std::string path;      // as given; "-" is standard input when asked for
  std::string text;      // every byte read
  bool regular = false;  // a regular file, named or on standard input
  unsigned long long dev = 0, ino = 0;  // valid after a successful load

  // Reads path into text; on failure returns false with the message (one
  // line ending in a line end) in error: "Nelze otevrit vstupni soubor X",
  // "Chyba pri cteni vstupniho souboru X" or "Nelze alokovat dostatek
  // pameti".
  // dashIsStdin false: "-" is a file of that name, as vidlo-csv takes it.
  bool load(const std::string& path, std::string& error, bool dashIsStdin = true);

  // The bound for an input of unknown size that is neither a pipe nor a
  // terminal; what the tests use to tell the two bounds apart.
  static const std::size_t kDeviceBound = std::size_t(64) << 20;
};

// The file name of path, without its directory (what follows the last '/').
inline std::string baseName(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

#endif  // VIDLO_TOOLS_INPUTFILE_H
