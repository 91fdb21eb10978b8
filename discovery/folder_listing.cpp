#include "discovery/folder_listing.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace quillox {

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC;

// Only entries whose type the listing does not give, and links, cost a stat.
EntryKind KindOf(int folder, const dirent& entry) {
  unsigned char type = entry.d_type;
  if (type == DT_DIR) return EntryKind::Folder;
  if (type != DT_LNK && type != DT_UNKNOWN) return EntryKind::File;
  struct stat info;
  if (type == DT_UNKNOWN) {
    if (::fstatat(folder, entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) return EntryKind::File;
    if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
    if (!S_ISLNK(info.st_mode)) return EntryKind::File;
  }
  if (::fstatat(folder, entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode)) {
    return EntryKind::FolderLink;
  }
  return EntryKind::File;
}

}  // namespace

Folder& Folder::operator=(Folder&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.fd_;
    identity_ = other.identity_;
    other.fd_ = -1;
  }
  return *this;
}

bool Folder::Adopt(int fd) {
  Close();
  if (fd < 0) return false;
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  identity_ = {info.st_dev, info.st_ino, true};
  return true;
}

bool Folder::Open(const std::string& path) { return Adopt(::open(path.c_str(), kFolderFlags)); }

bool Folder::OpenBelow(const Folder& parent, const std::string& name) {
  return Adopt(::openat(parent.fd_, name.c_str(), kFolderFlags | O_NOFOLLOW));
}

bool Folder::Duplicate(const Folder& other) { return Adopt(::fcntl(other.fd_, F_DUPFD_CLOEXEC, 0)); }

void Folder::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool Folder::List(std::vector<FolderEntry>& entries) const {
  // The listing gets a descriptor of its own, as closing it closes that one, and
  // this folder's stays open for its subfolders.
  const int copy = ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
  if (copy < 0) return false;
  // Closed however the listing ends, out of memory included.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
  if (!dir) {
    const int error = errno;
    ::close(copy);
    errno = error;
    return false;
  }
  errno = 0;
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name != "." && name != "..") entries.push_back({entry->d_name, KindOf(fd_, *entry)});
    errno = 0;
  }
  return errno == 0;
}

}  // namespace quillox
