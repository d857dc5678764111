// Fuzz target: the companions' reader of a whole input (tools/InputFile).
//
// The first byte chooses the kind of input, the second how often the rest
// is repeated in it (1 to 32 times, so that a pipe is read in many pieces
// and the text grows past its first capacity): a regular file by its name,
// a regular file or a pipe on standard input ("-"), a pipe by its
// /proc/self/fd name, a file named "-" when "-" is no standard input, and
// the inputs that fail: a directory, a missing file, /proc/self/mem (whose
// first page cannot be read), a sparse file larger than the memory bound,
// and /dev/zero (a device without an end). A load that succeeds holds
// exactly the bytes, the kind and the device and inode of what it read; a
// failed one gives the one message its fault calls for.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "FuzzFiles.h"
#include "FuzzSupport.h"
#include "InputFile.h"

namespace {

const char kNoMemory[] = "Nelze alokovat dostatek pameti\n";

// Standard input from fd while it lives.
class StdinFrom {
 public:
  explicit StdinFrom(int fd) : saved_(dup(0)) {
    if (saved_ < 0 || dup2(fd, 0) < 0) std::abort();
  }
  ~StdinFrom() {
    if (dup2(saved_, 0) < 0) std::abort();
    close(saved_);
  }

 private:
  int saved_;
};

void writeAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n <= 0) break;  // the reader gave up
    done += static_cast<std::size_t>(n);
  }
}

// Loads a pipe holding text, by "-" (on standard input) or by its name.
void loadPipe(const std::string& text, bool onStdin) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) std::abort();
  std::thread writer([&] {
    writeAll(fds[1], text);
    close(fds[1]);
  });
  InputFile in;
  std::string error;
  struct stat st;
  if (fstat(fds[0], &st) != 0) std::abort();
  bool ok;
  std::string name = onStdin ? "-" : "/proc/self/fd/" + std::to_string(fds[0]);
  if (onStdin) {
    StdinFrom redirect(fds[0]);
    ok = in.load(name, error);
  } else {
    ok = in.load(name, error);
  }
  writer.join();
  close(fds[0]);
  FUZZ_CHECK(ok && error.empty());
  FUZZ_CHECK(in.text == text && !in.regular && in.path == name);
  FUZZ_CHECK(in.dev == st.st_dev && in.ino == st.st_ino);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static ScratchDir dir;
  // A writer whose reader gave up gets EPIPE, not SIGPIPE.
  static bool quiet = (std::signal(SIGPIPE, SIG_IGN), true);
  (void)quiet;
  if (size < 2) return 0;
  int kind = data[0] % 10;
  std::string text;
  for (int r = 0; r <= data[1] % 32; ++r) text.append(reinterpret_cast<const char*>(data) + 2, size - 2);
  dir.clear();
  InputFile in;
  std::string error;
  switch (kind) {
    case 0:    // a regular file by its name
    case 1:    // a regular file on standard input
    case 4: {  // a file named "-", read when "-" is no standard input
      std::string name = kind == 4 ? "-" : "in.txt";
      dir.write(name, text);
      std::string path = dir.path() + "/" + name;
      struct stat st;
      if (stat(path.c_str(), &st) != 0) std::abort();
      bool ok;
      if (kind == 1) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        StdinFrom redirect(fd);
        close(fd);
        ok = in.load("-", error);
      } else if (kind == 4) {
        ScratchDir::Enter enter(dir);
        ok = in.load("-", error, false);
      } else {
        ok = in.load(path, error);
      }
      FUZZ_CHECK(ok && error.empty());
      FUZZ_CHECK(in.text == text && in.regular);
      FUZZ_CHECK(in.dev == st.st_dev && in.ino == st.st_ino);
      return 0;
    }
    case 2:
    case 3:
      loadPipe(text, kind == 2);
      return 0;
    case 5: {  // a directory, then a file that is not there
      FUZZ_CHECK(!in.load(dir.path(), error));
      FUZZ_CHECK(error == "Nelze otevrit vstupni soubor " + dir.path() + "\n");
      std::string missing = dir.path() + "/" + std::to_string(text.size());
      FUZZ_CHECK(!in.load(missing, error));
      FUZZ_CHECK(error == "Nelze otevrit vstupni soubor " + missing + "\n");
      return 0;
    }
    case 6:  // a regular file whose first page cannot be read
      FUZZ_CHECK(!in.load("/proc/self/mem", error));
      FUZZ_CHECK(error == "Chyba pri cteni vstupniho souboru /proc/self/mem\n");
      FUZZ_CHECK(in.text.empty());
      return 0;
    case 7: {  // a file too large for memory, refused before a byte is read
      dir.write("big", text);
      std::string path = dir.path() + "/big";
      if (truncate(path.c_str(), off_t(1) << 50) != 0) return 0;  // no sparse files here
      FUZZ_CHECK(!in.load(path, error));
      FUZZ_CHECK(error == kNoMemory);
      return 0;
    }
    case 8:  // a device without an end
      if (data[1] != 0) return 0;  // 64 MiB a time: seldom
      FUZZ_CHECK(!in.load("/dev/zero", error));
      FUZZ_CHECK(error == kNoMemory && in.text.empty());
      return 0;
    default: {  // a device with an end
      FUZZ_CHECK(in.load("/dev/null", error));
      FUZZ_CHECK(in.text.empty() && !in.regular);
      return 0;
    }
  }
}
