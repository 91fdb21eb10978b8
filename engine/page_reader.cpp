#include "engine/page_reader.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/conversion_options.h"
#include "engine/page_converter.h"

namespace quillox {

namespace {

constexpr std::align_val_t kBufferAlignment{64};

// Reads up to count bytes, fewer only at the end of the file. -1 on a read error.
ssize_t ReadFully(int fd, char* to, std::size_t count) {
  std::size_t got = 0;
  while (got < count) {
    ssize_t n = ::read(fd, to + got, count - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

int OpenRegularFile(const std::string& path, std::uint64_t& length, std::string& reason) {
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return -1;
  }
  struct stat info;
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else {
    length = static_cast<std::uint64_t>(info.st_size);
    return fd;
  }
  ::close(fd);
  return -1;
}

void PageReader::AlignedFree::operator()(char* p) const { ::operator delete[](p, kBufferAlignment); }

PageReader::PageReader()
    : buffer_(static_cast<char*>(::operator new[](kBufferSize, kBufferAlignment))) {}

bool PageReader::Convert(const std::string& path, std::string_view relativePath,
                         const PageSettings& settings, OutputSink& out,
                         [[maybe_unused]] const std::function<bool()>& afterPiece,
                         std::string& reason) {
  std::uint64_t length = 0;
  int fd = OpenRegularFile(path, length, reason);
  if (fd < 0) return false;

  // A page larger than the buffer is read whole into memory of its own; a page too
  // large for memory is reported like an unreadable one.
  char* bytes = buffer_.get();
  std::unique_ptr<char[]> whole;
  if (length > kBufferSize) {
    whole.reset(length <= SIZE_MAX ? new (std::nothrow) char[static_cast<std::size_t>(length)] : nullptr);
    if (!whole) {
      reason = std::strerror(ENOMEM);
      ::close(fd);
      return false;
    }
    bytes = whole.get();
  }
  // A page that shrank since its length was taken keeps what is there; one that grew
  // is read to the length it had.
  ssize_t got = length == 0 ? 0 : ReadFully(fd, bytes, static_cast<std::size_t>(length));
  if (got < 0) reason = std::strerror(errno);
  ::close(fd);
  if (got < 0) return false;

  ConversionOptions options;
  options.reformat = settings.reformat;
  options.recurse = settings.recurse;
  ConvertPage(out, bytes, static_cast<std::size_t>(got), relativePath, settings.folderText,
              settings.folderName, options);
  return true;
}

}  // namespace quillox
