// OutputFiles: the set of files one conversion writes, made visible all
// together or not at all.
//
// Each file is first written to a temporary file in the directory of its
// final path (so that the rename that publishes it stays on one file
// system); commit renames them all into place. Owns the temporary files and
// their streams: anything not committed is removed by discard or by the
// destructor, and also when the interrupt key ends the program while the
// files are being written.
#ifndef VIDLO_CSV_OUTPUTFILES_H
#define VIDLO_CSV_OUTPUTFILES_H

#include <cstdio>
#include <string>
#include <vector>

class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Creates the temporary file for finalPath; returns its stream, or null
  // (with error() set) when it cannot be created.
  std::FILE* create(const std::string& finalPath);

  // Closes every stream and renames every file into place; on failure
  // removes whatever temporary files remain and sets error().
  bool commit();

  // Closes and removes every temporary file.
  void discard();

  const std::string& error() const { return error_; }

 private:
  struct File {
    std::string finalPath;
    std::string tempPath;
    std::FILE* stream;
  };
  std::vector<File> files_;
  std::string error_;
};

#endif
