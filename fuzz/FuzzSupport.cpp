/*
 * Routes fatal ends to a longjmp or a throw, diverts a stdio stream into memory, and keeps one
 * temporary file to refill with successive inputs.
 */
#include "FuzzSupport.h"

#include <fcntl.h>

std::jmp_buf fatalJump;
int fatalStatus;

namespace {
[[noreturn]] void jumpBack(int status) {
  fatalStatus = status;
  std::longjmp(fatalJump, 1);
}
[[noreturn]] void throwBack(int status) { throw FatalExit{status}; }
}  // namespace

void jumpOnFatalExits() { setFatalHook(jumpBack); }
void throwOnFatalExits() { setFatalHook(throwBack); }

Capture::Capture(FILE*& stream) : stream_(stream), saved_(stream) {
  std::fflush(stream);
  mem_ = open_memstream(&buf_, &len_);
  stream_ = mem_;
}

Capture::~Capture() {
  // Restores the stream and closes mem_ if the caller has not, so buf_ is final before it is
  // freed.
  text();
  std::free(buf_);
}

std::string Capture::text() {
  if (!done_) {
    std::fflush(mem_);
    stream_ = saved_;
    std::fclose(mem_);
    done_ = true;
  }
  return std::string(buf_, len_);
}

FuzzInput::FuzzInput() {
  const char* dir = std::getenv("TMPDIR");
  path_ = std::string(dir != nullptr ? dir : "/tmp") + "/vidlo-fuzz-" + std::to_string(getpid());
  fd_ = open(path_.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd_ < 0) std::abort();
}

FuzzInput::~FuzzInput() {
  close(fd_);
  unlink(path_.c_str());
}

void FuzzInput::fill(const std::uint8_t* data, std::size_t size) {
  // Without this a shorter input would keep the old tail: 3 bytes over 10 would leave 7 stale
  // ones.
  if (ftruncate(fd_, 0) != 0) std::abort();
  std::size_t done = 0;
  while (done < size) {
    ssize_t n = pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  // pwrite does not move the offset, so an earlier read through fd() would otherwise leave the
  // next one starting mid-file.
  lseek(fd_, 0, SEEK_SET);
}
