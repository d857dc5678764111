/*
 * Gives each fuzz run a directory to work in, cuts the fuzz input into words and file texts, and
 * compares the directory before and after. A caller fills a ScratchDir with write(), takes
 * entries() as the state before, calls runCompanion() and takes entries() again for sameNames()
 * and unchanged(). The working directory, stdout and stderr belong to the whole process, so
 * runCompanion() takes them over only for the length of one run. A failure to set up or read the
 * scratch directory mostly aborts, so that it can't pass for a result.
 */
#include "FuzzFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "FuzzSupport.h"

namespace {

// Empties dir but leaves dir itself, which lets clear() keep the directory usable; the destructor
// adds the rmdir.
void removeAll(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (d == nullptr) return;
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string path = dir + "/" + e->d_name;
    struct stat st;
    // lstat doesn't follow links: a symbolic link to a directory is unlinked here, and its
    // target's contents stay untouched.
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      removeAll(path);
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
  closedir(d);
}

}  // namespace

ScratchDir::ScratchDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vidlo-fuzz-XXXXXX";
  // mkdtemp overwrites the X's in place, so it needs a writable, zero-terminated copy of the
  // pattern.
  std::vector<char> buf(pattern.begin(), pattern.end());
  buf.push_back('\0');
  if (mkdtemp(buf.data()) == nullptr) std::abort();
  path_ = buf.data();
}

ScratchDir::~ScratchDir() {
  removeAll(path_);
  rmdir(path_.c_str());
}

void ScratchDir::write(const std::string& name, std::string_view text) const {
  std::string path = path_ + "/" + name;
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) std::abort();
  std::size_t done = 0;
  while (done < text.size()) {
    // write(2) may take fewer bytes than asked, hence the loop; the :: is needed because the
    // member write hides it.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

std::map<std::string, ScratchDir::Entry> ScratchDir::entries() const {
  std::map<std::string, Entry> out;
  DIR* d = opendir(path_.c_str());
  if (d == nullptr) std::abort();
  while (dirent* e = readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    std::string path = path_ + "/" + e->d_name;
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) std::abort();
    Entry entry{std::string(), st.st_ino};
    // Only regular files are opened, since opening a FIFO could block; other entries keep an empty
    // text.
    if (S_ISREG(st.st_mode)) {
      int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) std::abort();
      char buf[4096];
      ssize_t n;
      while ((n = read(fd, buf, sizeof buf)) > 0) entry.text.append(buf, static_cast<std::size_t>(n));
      close(fd);
    }
    out.emplace(e->d_name, std::move(entry));
  }
  closedir(d);
  return out;
}

void ScratchDir::clear() const { removeAll(path_); }

// The old directory is held as a descriptor, so the destructor can return to it without knowing
// its path.
ScratchDir::Enter::Enter(const ScratchDir& dir) : saved_(open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
  if (saved_ < 0 || chdir(dir.path().c_str()) != 0) std::abort();
}

ScratchDir::Enter::~Enter() {
  if (fchdir(saved_) != 0) std::abort();
  close(saved_);
}

bool splitWords(const std::uint8_t* data, std::size_t size, std::size_t maxWords,
                std::vector<std::string>& words, std::string_view& rest) {
  std::string_view all(reinterpret_cast<const char*>(data), size);
  std::size_t zero = all.find('\0');
  std::string_view head = all.substr(0, zero);
  rest = zero == std::string_view::npos ? std::string_view() : all.substr(zero + 1);
  words.clear();
  // "a\n\nb" gives "a", "" and "b", while "a\n" gives just "a". Words past maxWords are dropped
  // before the '/' check.
  while (!head.empty() && words.size() < maxWords) {
    std::size_t end = head.find('\n');
    std::string_view word = head.substr(0, end);
    if (word.find('/') != std::string_view::npos) return false;
    words.emplace_back(word);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  }
  return true;
}

std::vector<std::string_view> splitParts(std::string_view text, std::size_t parts) {
  std::vector<std::string_view> out;
  // With parts 3, "a\0b\0c\0d" gives "a", "b" and "c\0d"; the views point into the caller's text.
  while (out.size() + 1 < parts) {
    std::size_t zero = text.find('\0');
    if (zero == std::string_view::npos) break;
    out.push_back(text.substr(0, zero));
    text = text.substr(zero + 1);
  }
  out.push_back(text);
  out.resize(parts);
  return out;
}

Argv::Argv(const char* program, const std::vector<std::string>& words) : words_(words) {
  words_.insert(words_.begin(), program);
  // Pointers are taken only after the insert, which moves the strings and would leave earlier ones
  // dangling.
  for (std::string& w : words_) ptrs_.push_back(&w[0]);
  ptrs_.push_back(nullptr);
}

CompanionRun runCompanion(const ScratchDir& dir, const char* program,
                          const std::vector<std::string>& words,
                          const std::function<int(int, char**)>& main) {
  CompanionRun run;
  ScratchDir::Enter enter(dir);
  Capture outCapture(stdout);
  Capture errCapture(stderr);
  Argv argv(program, words);
  try {
    run.status = main(argv.argc(), argv.argv());
  } catch (const std::bad_alloc&) {
    run.status = -1;
    std::fputs("Nelze alokovat dostatek pameti\n", stderr);
  }
  // Both texts are fetched while the captures still live; destruction then runs backwards, leaving
  // the directory last.
  run.out = outCapture.text();
  run.err = errCapture.text();
  return run;
}

bool sameNames(const std::map<std::string, ScratchDir::Entry>& before,
               const std::map<std::string, ScratchDir::Entry>& after) {
  // Equal sizes plus every old name found again rule out an added name too.
  if (after.size() != before.size()) return false;
  for (const auto& entry : before)
    if (after.count(entry.first) != 1) return false;
  return true;
}

bool unchanged(const std::map<std::string, ScratchDir::Entry>& before,
               const std::map<std::string, ScratchDir::Entry>& after, const std::string& name) {
  const ScratchDir::Entry& was = before.at(name);
  const ScratchDir::Entry& is = after.at(name);
  // The inode tells a file replaced by one with equal bytes from one left alone.
  return is.ino == was.ino && is.text == was.text;
}
