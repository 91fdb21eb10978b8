#include "engine/held_text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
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

char* HeldText::Reserve(std::size_t count) {
  if (memory_.size() + count > kMemoryBytes && !memory_.empty()) Spill();
  const std::size_t at = memory_.size();
  memory_.resize(at + count);
  reserved_ = count;
  return memory_.data() + at;
}

void HeldText::Commit(std::size_t written) {
  // Reserve grew the memory by its count; what was not written goes again.
  memory_.resize(memory_.size() - (reserved_ - written));
  reserved_ = 0;
  if (memory_.size() >= kMemoryBytes) Spill();
}

void HeldText::Spill() {
  if (noFile_) return;
  if (file_ != nullptr && file_->size != filed_) {
    // Another copy has added to the file since this one was made: this copy's part
    // goes into a file of its own.
    std::shared_ptr<File> shared = std::move(file_);
    const std::size_t part = filed_;
    std::string mine = std::move(memory_);
    filed_ = 0;
    memory_.clear();
    const int fd = OpenTemporary();
    if (fd < 0) {
      noFile_ = true;
    } else {
      file_ = std::make_shared<File>(fd);
    }
    char buffer[kReadBytes];
    for (std::size_t at = 0; at < part;) {
      const ssize_t got = ::pread(shared->fd, buffer, std::min(sizeof buffer, part - at),
                                  static_cast<off_t>(at));
      if (got <= 0) break;
      if (noFile_ || !WriteAt(file_->fd, buffer, static_cast<std::size_t>(got), filed_)) {
        noFile_ = true;
        memory_.append(buffer, static_cast<std::size_t>(got));
      } else {
        filed_ += static_cast<std::size_t>(got);
        file_->size = filed_;
      }
      at += static_cast<std::size_t>(got);
    }
    memory_.append(mine);
    if (noFile_) return;
  }
  if (file_ == nullptr) {
    const int fd = OpenTemporary();
    if (fd < 0) {
      noFile_ = true;
      return;
    }
    file_ = std::make_shared<File>(fd);
  }
  if (!WriteAt(file_->fd, memory_.data(), memory_.size(), filed_)) {
    noFile_ = true;
    return;
  }
  filed_ += memory_.size();
  file_->size = filed_;
  memory_.clear();
}

std::size_t HeldText::ReadFiled(std::size_t at, char* to, std::size_t count) const {
  const std::size_t wanted = std::min(count, filed_ - at);
  for (;;) {
    const ssize_t got = ::pread(file_->fd, to, wanted, static_cast<off_t>(at));
    if (got < 0 && errno == EINTR) continue;
    return got > 0 ? static_cast<std::size_t>(got) : 0;
  }
}

bool HeldText::SameText(const HeldText& other) const {
  if (size() != other.size()) return false;
  // Texts this long are never compared in practice; telling them apart costs a read.
  if (!InMemory() || !other.InMemory()) return false;
  return memory_ == other.memory_;
}

}  // namespace quillox
