#include "engine/output_sink.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace quillox {

OutputSink::OutputSink() : buffer_(new char[kBufferSize]) {}

OutputSink::~OutputSink() {
  if (isFile_) Close();
}

bool OutputSink::Open(const std::string& path) {
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    error_ = errno;
    return false;
  }
  isFile_ = true;
  return true;
}

void OutputSink::Emit(const char* bytes, std::size_t count) {
  if (!isFile_) {
    memory_.append(bytes, count);
    return;
  }
  // After the first failure the rest is dropped: the file is already bad and the
  // error is what the user must hear about.
  while (count > 0 && error_ == 0) {
    ssize_t n = ::write(fd_, bytes, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    bytes += n;
    count -= static_cast<std::size_t>(n);
  }
}

void OutputSink::Drain() {
  Emit(buffer_.get(), used_);
  used_ = 0;
}

void OutputSink::WriteLarge(const char* bytes, std::size_t count) {
  Drain();
  if (count >= kBufferSize) {
    Emit(bytes, count);
  } else {
    std::char_traits<char>::copy(buffer_.get(), bytes, count);
    used_ = count;
  }
}

bool OutputSink::Close() {
  Drain();
  if (isFile_) {
    isFile_ = false;
    if (::close(fd_) != 0 && error_ == 0) error_ = errno;
    fd_ = -1;
  }
  return error_ == 0;
}

const std::string& OutputSink::Text() {
  Drain();
  return memory_;
}

std::string OutputSink::TakeText() {
  Drain();
  return std::exchange(memory_, std::string());
}

}  // namespace quillox
