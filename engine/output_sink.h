#pragma once
// The import file's one buffered sink. Bytes go into a large buffer and reach the
// file one system call per buffer-full (or per megabyte of bulk texts); the first
// write error is kept and reported when the sink is closed, so the converter's hot
// loop never tests for failure. Until then they go to a replacement file: only a
// successful Close puts them at the output path, and a sink destroyed unclosed leaves
// that path as it was.
// A sink that was never opened collects its bytes in memory (tests, benchmarks).

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <sys/uio.h>

#include "engine/replacement_file.h"

namespace quillox {

class OutputSink {
 public:
  static constexpr std::size_t kBufferSize = std::size_t{1} << 18;
  // Bulk texts are kept until this much is gathered. Measured on the 2,000 generated
  // pages' texts: 175 MB went into the page cache in 0.075 s in writes of a megabyte,
  // in 0.096 s in writes of one page (87 KB), medians of 11; writes of 4 MiB were no
  // faster and now and then twice as slow.
  static constexpr std::size_t kGatherBytes = std::size_t{1} << 20;

  OutputSink();
  ~OutputSink();
  OutputSink(const OutputSink&) = delete;
  OutputSink& operator=(const OutputSink&) = delete;

  // Starts the file that will replace `path`. False, with Error() set, when it cannot.
  bool Open(const std::string& path);

  void Put(char c) {
    if (used_ == kBufferSize) Drain();
    buffer_[used_++] = c;
  }

  void Write(const char* bytes, std::size_t count) {
    if (count <= kBufferSize - used_) {
      CopyBytes(buffer_.get() + used_, bytes, count);
      used_ += count;
    } else {
      WriteLarge(bytes, count);
    }
  }

  void Write(std::string_view text) { Write(text.data(), text.size()); }

  // Lets a scan put bytes straight into the buffer: fill(to, room) may write up to room
  // bytes at to (never none: a full buffer is drained first) and returns how many it
  // wrote.
  template <typename Fill>
  std::size_t WriteInPlace(Fill fill) {
    if (used_ == kBufferSize) Drain();
    const std::size_t written = fill(buffer_.get() + used_, kBufferSize - used_);
    used_ += written;
    return written;
  }

  // A large text that is already in memory (a page converted ahead) is not copied
  // into the buffer: the sink keeps it, and it goes to the file with what the buffer
  // holds and the texts kept before it, in one system call once about a megabyte is
  // gathered. The writer of a run then copies no byte of the book itself, and the
  // page cache takes the book in large writes.
  void WriteBulk(std::string text);

  // Flushes, closes and puts the file at its path. False when any write (or the
  // close or the rename) failed; the path then keeps what it had.
  bool Close();

  // errno of the first failure, 0 when none.
  int Error() const { return error_; }
  // The bytes sent on so far; after Close, the whole book's.
  std::uint64_t Size() const { return size_; }

  // Bytes put into the sink so far, whether or not they have reached the file.
  std::uint64_t Written() const { return drained_ + gatherBytes_ + (used_ - gathered_); }

  // How many bytes a memory sink has collected, without flushing its buffer.
  std::size_t Held() const { return memory_.size() + used_; }
  // What a memory sink has collected (flushes the buffer into it first).
  const std::string& Text();
  // The same, taken out: the sink starts collecting afresh.
  std::string TakeText();

 private:
  // Most writes are a few bytes (a tag, a short run of text between two tags), so
  // those are copied in place rather than through a library call. The two copies of
  // each size class may overlap, and never reach past either end.
  static void CopyBytes(char* to, const char* from, std::size_t count) {
    if (count >= 32) {
      std::memcpy(to, from, count);
    } else if (count >= 16) {
      std::memcpy(to, from, 16);
      std::memcpy(to + count - 16, from + count - 16, 16);
    } else if (count >= 8) {
      std::memcpy(to, from, 8);
      std::memcpy(to + count - 8, from + count - 8, 8);
    } else if (count >= 4) {
      std::memcpy(to, from, 4);
      std::memcpy(to + count - 4, from + count - 4, 4);
    } else {
      for (std::size_t k = 0; k < count; ++k) to[k] = from[k];
    }
  }

  void Drain();
  void Gather(const char* bytes, std::size_t count);
  void WriteLarge(const char* bytes, std::size_t count);

  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
  ReplacementFile file_;
  int fd_ = -1;
  bool isFile_ = false;
  int error_ = 0;
  std::uint64_t size_ = 0;
  std::string memory_;
  // Texts kept by WriteBulk, and what goes to the file next: pieces of the buffer (up
  // to used_, from gathered_ on) between them. A kept text's bytes stay where they
  // are: a string this long hands its storage over when it is moved.
  std::vector<std::string> kept_;
  std::vector<iovec> gather_;
  std::size_t gathered_ = 0;
  std::size_t gatherBytes_ = 0;
  std::uint64_t drained_ = 0;
};

}  // namespace quillox
