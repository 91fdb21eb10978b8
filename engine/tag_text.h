#pragma once
// The text of the tag being collected, upper-cased as it is taken in. It grows with
// the tag and is reused for the next one, so a page costs one allocation however many
// tags it has; appending is one pass that copies and maps case together.

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

#include "discovery/ascii_case.h"

namespace quillox {

class TagText {
 public:
  void Clear() { size_ = 0; }

  void AppendUpper(const char* bytes, std::size_t count) {
    Reserve(count);
    char* to = data_.get() + size_;
    for (std::size_t k = 0; k < count; ++k) to[k] = AsciiUpper(bytes[k]);
    size_ += count;
  }

  void Push(char c) {
    Reserve(1);
    data_[size_++] = AsciiUpper(c);
  }

  char Back() const { return data_[size_ - 1]; }
  std::string_view View() const { return {data_.get(), size_}; }

 private:
  void Reserve(std::size_t more) {
    if (capacity_ - size_ >= more) return;
    std::size_t capacity = capacity_ == 0 ? 256 : capacity_;
    while (capacity - size_ < more) capacity *= 2;
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (size_ != 0) std::memcpy(grown.get(), data_.get(), size_);
    data_ = std::move(grown);
    capacity_ = capacity;
  }

  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

}  // namespace quillox
