#include "engine/output_sink.h"

#include <cerrno>
#include <unistd.h>

#include <algorithm>
#include <climits>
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

// Puts what the buffer took in since the last call, then the given bytes, next in
// line for the file.
void OutputSink::Gather(const char* bytes, std::size_t count) {
  if (used_ > gathered_) gather_.push_back({buffer_.get() + gathered_, used_ - gathered_});
  if (count > 0) gather_.push_back({const_cast<char*>(bytes), count});
  gatherBytes_ += used_ - gathered_ + count;
  gathered_ = used_;
}

void OutputSink::WriteBulk(std::string text) {
  if (!isFile_ || text.size() < kBufferSize / 4) {
    Write(text);
    return;
  }
  // Kept first: a gathered part must never point into a text that a failed
  // push_back leaves to be freed.
  kept_.push_back(std::move(text));
  Gather(kept_.back().data(), kept_.back().size());
  if (gatherBytes_ >= kGatherBytes) Drain();
}

void OutputSink::Drain() {
  Gather(nullptr, 0);
  size_ += gatherBytes_;
  if (!isFile_) {
    for (const iovec& part : gather_) memory_.append(static_cast<const char*>(part.iov_base), part.iov_len);
  } else {
    // After the first failure the rest is dropped: the file is already bad and the
    // error is what the user must hear about.
    file_.ReserveTo(drained_ + gatherBytes_);
    iovec* part = gather_.data();
    std::size_t count = gather_.size();
    while (count > 0 && error_ == 0) {
      const ssize_t n = ::writev(fd_, part, static_cast<int>(std::min<std::size_t>(count, IOV_MAX)));
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        break;
      }
      std::size_t done = static_cast<std::size_t>(n);
      for (; count > 0 && done >= part->iov_len; --count, ++part) done -= part->iov_len;
      if (count > 0) {
        part->iov_base = static_cast<char*>(part->iov_base) + done;
        part->iov_len -= done;
      }
    }
  }
  gather_.clear();
  kept_.clear();
  drained_ += gatherBytes_;
  gatherBytes_ = 0;
  used_ = 0;
  gathered_ = 0;
}

void OutputSink::WriteLarge(const char* bytes, std::size_t count) {
  if (count >= kBufferSize) {
    Gather(bytes, count);
    Drain();
  } else {
    Drain();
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
