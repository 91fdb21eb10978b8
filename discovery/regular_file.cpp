/*
 * Opens a path once and takes type, length and identity from fstat on that descriptor, so they all
 * describe the file that is then read. ReadRegularFile builds on this: the RegularFile constructor
 * settles open or failed, then ReadFully fills a buffer of the length found.
 */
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

std::string FailureText(int failure) {
  return failure == kNotRegular ? "not a regular file" : std::strerror(failure);
}

RegularFile::RegularFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    failure_ = errno;
    return;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    failure_ = errno;
  } else if (S_ISDIR(info.st_mode)) {
    failure_ = EISDIR;  // what reading it would have said
  } else if (!S_ISREG(info.st_mode)) {
    failure_ = kNotRegular;
  } else {
    // In the other branches fd_ stays -1, so the destructor closes nothing and the descriptor is
    // closed below.
    fd_ = fd;
    length_ = static_cast<std::uint64_t>(info.st_size);
    identity_ = IdentityFrom(info);
    modified_ = info.st_mtim;
    return;
  }
  ::close(fd);
}

RegularFile::~RegularFile() {
  if (fd_ >= 0) ::close(fd_);
}

ssize_t RegularFile::ReadFully(char* to, std::size_t count, std::uint64_t offset) const {
  std::size_t got = 0;
  while (got < count) {
    // A read may give less than asked: with count 10 and 6 bytes got, the next asks for 4 at
    // offset + 6.
    const ssize_t n = ::pread(fd_, to + got, count - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

int ReadRegularFile(const std::string& path, LoadedFile& file) {
  file = {};
  RegularFile source(path);
  if (!source.IsOpen()) return source.Failure();
  file.identity = source.Identity();
  const std::uint64_t length = source.Length();
  // An empty file succeeds with null bytes and its identity set.
  if (length == 0) return 0;
  // Where size_t has 32 bits, the cast below would cut a larger length short.
  if (length > SIZE_MAX) return ENOMEM;
  file.bytes.reset(new (std::nothrow) char[static_cast<std::size_t>(length)]);
  if (!file.bytes) return ENOMEM;
  const ssize_t got = source.ReadFully(file.bytes.get(), static_cast<std::size_t>(length), 0);
  if (got < 0) {
    // Saved first, as freeing the buffer may change errno.
    const int error = errno;
    file = {};
    return error;
  }
  file.length = static_cast<std::uint64_t>(got);
  return 0;
}

}  // namespace quillox
