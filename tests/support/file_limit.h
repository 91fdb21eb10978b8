#pragma once
// A soft limit of open files for the length of a test, set from the descriptor the
// next open would get: at it leaves no room, one above it room for one.

#include <sys/resource.h>
#include <unistd.h>

namespace quillox::testing {

class FileLimit {
 public:
  explicit FileLimit(rlim_t soft) {
    ::getrlimit(RLIMIT_NOFILE, &before_);
    rlimit limit = before_;
    limit.rlim_cur = soft;
    ::setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~FileLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }
  FileLimit(const FileLimit&) = delete;
  FileLimit& operator=(const FileLimit&) = delete;

  static rlim_t LowestFree() {
    const int fd = ::dup(2);
    ::close(fd);
    return static_cast<rlim_t>(fd);
  }

 private:
  rlimit before_{};
};

}  // namespace quillox::testing
