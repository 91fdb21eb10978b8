#include "discovery/regular_file.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace quillox {

namespace {

FileIdentity IdentityFrom(const struct stat& info) { return {info.st_dev, info.st_ino, true}; }

}  // namespace

FileIdentity IdentityOf(const std::string& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return {};
  return IdentityFrom(info);
}

RegularFile::RegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason_ = std::strerror(errno);
    return;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    reason_ = std::strerror(errno);
  } else if (S_ISDIR(info.st_mode)) {
    reason_ = std::strerror(EISDIR);  // what reading it would have said
  } else if (!S_ISREG(info.st_mode)) {
    reason_ = "not a regular file";  // no errno value says this
  } else {
    fd_ = fd;
    length_ = static_cast<std::uint64_t>(info.st_size);
    identity_ = IdentityFrom(info);
    return;
  }
  ::close(fd);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReadRegularFile(const std::string& path, LoadedFile& file, std::string& reason) {
  file = {};
  RegularFile source(path);
  if (!source.IsOpen()) {
    reason = source.Reason();
    return false;
  }
  file.identity = source.Identity();
  const std::uint64_t length = source.Length();
  if (length == 0) return true;
  if (length > SIZE_MAX) {
    reason = std::strerror(ENOMEM);
    return false;
  }
  file.bytes.reset(new (std::nothrow) char[static_cast<std::size_t>(length)]);
  if (!file.bytes) {
    reason = std::strerror(ENOMEM);
    return false;
  }
  std::uint64_t got = 0;
  while (got < length) {
    const ssize_t n = ::read(source.Descriptor(), file.bytes.get() + got,
                             static_cast<std::size_t>(length - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      reason = std::strerror(errno);
      file = {};
      return false;
    }
    if (n == 0) break;
    got += static_cast<std::uint64_t>(n);
  }
  file.length = got;
  return true;
}

}  // namespace quillox
