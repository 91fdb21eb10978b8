#include "engine/held_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <fcntl.h>
#include <unistd.h>

namespace quillox {

struct HeldText::File {
  explicit File(int descriptor) : fd(descriptor) {}
  ~File() { ::close(fd); }
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  int fd;
  std::size_t size = 0;  // what the copy that last added to it has filed
};

namespace {

// An unnamed file in the temporary folder, gone as soon as it is closed; where the
// file system cannot make one unnamed, a named one removed at once. -1 when neither.
int OpenTemporary() {
  const char* folder = std::getenv("TMPDIR");
  const std::string dir = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC | O_EXCL, 0600);
  if (fd >= 0) return fd;
  std::string name = dir + "/quillox-tag-XXXXXX";
  fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd >= 0) ::unlink(name.c_str());
  return fd;
}

bool WriteAt(int fd, const char* bytes, std::size_t count, std::size_t at) {
  while (count > 0) {
    const ssize_t put = ::pwrite(fd, bytes, count, static_cast<off_t>(at));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes += put;
    at += static_cast<std::size_t>(put);
    count -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

// What went to the file and cannot be read back would be missing from the book
// without a word, so the run ends instead, with the reason.
std::size_t HeldText::ReadPart(int fd, std::size_t at, char* to, std::size_t count) {
  for (;;) {
    const ssize_t got = ::pread(fd, to, count, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) return static_cast<std::size_t>(got);
    throw std::system_error(got < 0 ? errno : EIO, std::generic_category(),
                            "Cannot read back the temporary file of a long tag");
  }
}

void HeldText::append(const char* bytes, std::size_t count) {
  while (count > 0) {
    const std::size_t part = std::min(count, kMemoryBytes);
    char* const to = Reserve(part);
    std::copy(bytes, bytes + part, to);
    Commit(part);
    bytes += part;
    count -= part;
  }
}

void HeldText::Spill() {
  if (noFile_) return;
  if (file_ != nullptr && file_->size != filed_) {
    // Another copy has added to the file since this one was made: this copy's part
    // goes into a file of its own, ahead of what it holds in memory.
    const std::shared_ptr<File> shared = std::move(file_);
    const std::size_t part = filed_;
    std::string mine(memory_.data(), used_);
    filed_ = used_ = 0;
    char buffer[kReadBytes];
    for (std::size_t at = 0; at < part;) {
      const std::size_t got = ReadPart(shared->fd, at, buffer, std::min(sizeof buffer, part - at));
      AddToFile(buffer, got);
      at += got;
    }
    AddToFile(mine.data(), mine.size());
    return;
  }
  const std::size_t count = used_;
  used_ = 0;
  AddToFile(memory_.data(), count);
}

// Bytes that come after what is filed: into the file, or where none can be had or
// written, into memory (they may be memory_'s own: the copy goes from the front).
void HeldText::AddToFile(const char* bytes, std::size_t count) {
  if (!noFile_ && file_ == nullptr) {
    const int fd = OpenTemporary();
    if (fd >= 0) file_ = std::make_shared<File>(fd);
    noFile_ = fd < 0;
  }
  if (!noFile_ && WriteAt(file_->fd, bytes, count, filed_)) {
    filed_ += count;
    file_->size = filed_;
    return;
  }
  noFile_ = true;
  if (used_ + count > memory_.size()) memory_.resize(used_ + count);
  std::memmove(memory_.data() + used_, bytes, count);
  used_ += count;
}

std::size_t HeldText::ReadFiled(std::size_t at, char* to, std::size_t count) const {
  return ReadPart(file_->fd, at, to, std::min(count, filed_ - at));
}

bool HeldText::SameText(const HeldText& other) const {
  if (size() != other.size()) return false;
  // Texts this long are never compared in practice; telling them apart costs a read.
  if (!InMemory() || !other.InMemory()) return false;
  return View() == other.View();
}

}  // namespace quillox
