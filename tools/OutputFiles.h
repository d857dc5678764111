// OutputFiles: the set of files one run of a companion writes, made visible
// all together or not at all, without harm to what the paths name now.
//
// A path that names a symbolic link is followed: the link stays, its
// target is written. A target that is a regular file, or nothing yet, is
// written to a temporary file in the target's directory (so that the rename
// that publishes it stays on one file system) which commit renames into
// place; a replaced file keeps its permission bits (never set-user-ID,
// set-group-ID or sticky), and an existing file that this user could not
// open for writing is refused. A FIFO, a terminal
// or another device is written in place, as sort -o or cp would; it is
// never replaced, and a signal while it is open names it as written in
// part. Owns the temporary files and the streams: anything not committed is
// removed by discard, by the destructor, and (through Cleanup) when SIGINT,
// SIGTERM or SIGHUP ends the program.
#ifndef VIDLO_TOOLS_OUTPUTFILES_H
#define VIDLO_TOOLS_OUTPUTFILES_H

#include <cstdio>
#include <string>
#include <vector>

#include "InputFile.h"

class OutputFiles {
 public:
  OutputFiles() = default;
  ~OutputFiles();
  OutputFiles(const OutputFiles&) = delete;
  OutputFiles& operator=(const OutputFiles&) = delete;

  // Opens the stream for finalPath; returns it, or null (with error() set)
  // when the file cannot be written.
  std::FILE* create(const std::string& finalPath);

  // Closes every stream and renames every temporary file into place; on a
  // write error or a failed rename removes whatever temporary files remain
  // and sets error(). A set of more than one file is renamed under a lock
  // on the first one's directory (flock on the directory), so that runs
  // writing the same set at once leave one run's set; a run that waits for
  // it 10 s in vain writes nothing and says so. After a success the cleaning signals are ignored
  // (Cleanup's complete): the program is expected only to end.
  bool commit();

  // Closes every stream and removes every temporary file.
  void discard();

  const std::string& error() const { return error_; }

 private:
  struct File {
    std::string finalPath;  // as given, for messages
    std::string target;     // finalPath with its links followed
    std::string tempPath;   // empty when written in place or renamed
    std::FILE* stream;
    int slot;  // Cleanup's registration of tempPath or of the in-place output
  };
  std::vector<File> files_;
  std::string error_;
};

// True when path, its links followed, is the regular file that input read
// (a named input or standard input); a pipe or a terminal can be written
// without losing what was read from it.
bool namesInput(const std::string& path, const InputFile& input);

#endif  // VIDLO_TOOLS_OUTPUTFILES_H
