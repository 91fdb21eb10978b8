#pragma once
// A text the converter must keep whole although a page may make it any length: the
// open tag's text (written whole if a server block opener turns up in it) and a link's
// address. Up to kMemoryBytes of it stay in memory; past that it goes on into an
// unnamed temporary file, so memory does not grow with the page. Real pages never come
// near the limit; a page built of one endless tag costs disk, not memory.
//
// A copy shares the file and reads only the part that was there when it was made; the
// first of the two to add to the file after that takes the file with it, and the other
// copies its part into a file of its own before it adds, so neither sees the other's.
// Where no temporary file can be made, the text stays in memory, as it would without
// this class.

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace quillox {

// A fuzzing build sets the limit to a few bytes, so that small inputs reach the file.
#ifndef QUILLOX_HELD_MEMORY_BYTES
#define QUILLOX_HELD_MEMORY_BYTES (std::size_t{64} << 10)
#endif

class HeldText {
 public:
  static constexpr std::size_t kMemoryBytes = QUILLOX_HELD_MEMORY_BYTES;

  HeldText() = default;
  // Copies what is used of the memory part, not what it has room for.
  HeldText(const HeldText& other)
      : memory_(other.memory_.data(), other.used_),
        file_(other.file_),
        filed_(other.filed_),
        used_(other.used_),
        noFile_(other.noFile_) {}
  HeldText& operator=(const HeldText& other) {
    if (this != &other) *this = HeldText(other);
    return *this;
  }
  // A text moved from is left empty, as a moved string is.
  HeldText(HeldText&& other) noexcept
      : memory_(std::move(other.memory_)),
        file_(std::move(other.file_)),
        filed_(std::exchange(other.filed_, 0)),
        used_(std::exchange(other.used_, 0)),
        noFile_(other.noFile_) {}
  HeldText& operator=(HeldText&& other) noexcept {
    memory_ = std::move(other.memory_);
    file_ = std::move(other.file_);
    filed_ = std::exchange(other.filed_, 0);
    used_ = std::exchange(other.used_, 0);
    noFile_ = other.noFile_;
    return *this;
  }

  std::size_t size() const { return filed_ + used_; }
  bool empty() const { return size() == 0; }
  // Whether all of it is in memory, as View() then gives it.
  bool InMemory() const { return filed_ == 0; }
  // Whether it holds a descriptor: one open in the table of the thread that filed it.
  bool HoldsFile() const { return file_ != nullptr; }
  std::string_view View() const { return {memory_.data(), used_}; }

  // Empties it; the memory part keeps its room.
  void clear() {
    used_ = 0;
    if (file_ != nullptr || filed_ != 0) file_.reset();
    filed_ = 0;
    noFile_ = false;
  }

  void push_back(char c) { *Reserve(1) = c, Commit(1); }
  void append(const char* bytes, std::size_t count);

  // Room for count more bytes at the end: the caller writes at most count there and
  // then says with Commit how many it did. count is at most kMemoryBytes.
  char* Reserve(std::size_t count) {
    if (used_ + count > kMemoryBytes && used_ != 0) Spill();
    // The room only grows, so a text no longer than the longest so far costs no
    // allocation and no clearing of the room.
    if (used_ + count > memory_.size()) memory_.resize(used_ + count);
    return memory_.data() + used_;
  }
  void Commit(std::size_t written) {
    used_ += written;
    if (used_ >= kMemoryBytes) Spill();
  }

  // Calls each(std::string_view) over the bytes [from, size()) in order; stops early
  // when each returns false.
  template <typename Each>
  void ForEachPart(std::size_t from, Each each) const {
    if (from < filed_ && !ForEachFiledPart(from, each)) return;
    const std::size_t inMemory = from > filed_ ? from - filed_ : 0;
    if (inMemory < used_) each(View().substr(inMemory));
  }

  // Whether the two are surely the same bytes. Texts that went to a file are taken as
  // different without being read back: only carried states are compared, where a
  // wrong "different" costs converting a piece again and nothing else.
  bool SameText(const HeldText& other) const;

 private:
  static constexpr std::size_t kReadBytes = std::size_t{16} << 10;
  struct File;

  // The filed part from `from` on; false when each asked to stop. A part that cannot
  // be read back throws std::system_error.
  template <typename Each>
  [[gnu::noinline]] bool ForEachFiledPart(std::size_t from, Each& each) const {
    char buffer[kReadBytes];
    for (std::size_t at = from; at < filed_;) {
      const std::size_t got = ReadFiled(at, buffer, sizeof buffer);
      if (!each(std::string_view(buffer, got))) return false;
      at += got;
    }
    return true;
  }

  // Moves what is in memory to the end of the file, when a file can be had.
  void Spill();
  void AddToFile(const char* bytes, std::size_t count);
  // Up to count bytes, at least one, of the filed part from offset at.
  std::size_t ReadFiled(std::size_t at, char* to, std::size_t count) const;
  static std::size_t ReadPart(int fd, std::size_t at, char* to, std::size_t count);

  std::string memory_;  // its first used_ bytes: the text after its first filed_
  std::shared_ptr<File> file_;
  std::size_t filed_ = 0;
  std::size_t used_ = 0;
  bool noFile_ = false;  // a temporary file could not be made or written: memory only
};

}  // namespace quillox
