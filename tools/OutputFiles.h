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
//
// A set is published all or nothing: each replaced file but the last stays
// reachable under a second name beside it (exchanged with its temporary
// file by renameat2, or hard-linked where the file system has no exchange)
// until every rename has succeeded, and a rename that fails midway puts the
// old files back (and removes the new ones that had none) before the error
// is reported. Only a file system with neither exchange nor hard links can
// lose an old file that way, and the message then says so.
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
  // write error or a failed rename leaves every path as it was (see above),
  // removes whatever temporary files remain and sets error(), which names
  // the file that failed. A set of more than one file is renamed under a lock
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
    // During commit: the replaced file's second name until the set is
    // complete, whether tempPath is in place, and whether the replaced file
    // could not be kept.
    std::string savedPath = std::string();
    bool published = false;
    bool oldLost = false;
  };

  // Renames f's temporary file over its target, keeping a replaced file at
  // f.savedPath when keepOld (the set goes on after f). False when the
  // target is unchanged. REQUIRES: a Blocker lives.
  bool publish(File& f, bool keepOld);
  // Puts back what the first count files' paths held before commit, adding
  // to error() each path it cannot. REQUIRES: a Blocker lives.
  void rollBack(std::size_t count);

  std::vector<File> files_;
  std::string error_;
};

// True when path, its links followed, is the regular file that input read
// (a named input or standard input); a pipe or a terminal can be written
// without losing what was read from it.
bool namesInput(const std::string& path, const InputFile& input);

#endif  // VIDLO_TOOLS_OUTPUTFILES_H
