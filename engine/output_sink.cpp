#include "engine/output_sink.h"

#include <cerrno>
#include <sys/uio.h>
#include <unistd.h>

#include <utility>

namespace quillox {

OutputSink::OutputSink() : buffer_(new char[kBufferSize]) {}

// The replacement file removes its temporary file itself.
OutputSink::~OutputSink() = default;

bool OutputSink::Open(const std::string& path) {
  if (!file_.Create(path)) {
    error_ = file_.Error();
    return false;
  }
  fd_ = file_.Descriptor();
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

void OutputSink::EmitTwo(std::string_view first, std::string_view second) {
  iovec parts[2] = {{const_cast<char*>(first.data()), first.size()},
                    {const_cast<char*>(second.data()), second.size()}};
  iovec* part = parts;
  int count = 2;
  while (count > 0 && error_ == 0) {
    const ssize_t n = ::writev(fd_, part, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      error_ = errno;
      return;
    }
    std::size_t done = static_cast<std::size_t>(n);
    for (; count > 0 && done >= part->iov_len; --count, ++part) done -= part->iov_len;
    if (count > 0) {
      part->iov_base = static_cast<char*>(part->iov_base) + done;
      part->iov_len -= done;
    }
  }
}

void OutputSink::WriteBulk(std::string_view text) {
  if (!isFile_ || text.size() < kBufferSize / 4) {
    Write(text);
    return;
  }
  EmitTwo({buffer_.get(), used_}, text);
  used_ = 0;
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
    fd_ = -1;
    if (error_ != 0) {
      file_.Discard();
    } else if (!file_.Commit()) {
      error_ = file_.Error();
    }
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
