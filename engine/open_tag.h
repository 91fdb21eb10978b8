#pragma once
// The tag being collected, kept as its translation will need it. Most of what the tag
// tests ask is settled as the bytes go by: whether an opening stands in it, its first
// bytes (the only ones that can make it equal a passing entry) and its last (an
// opener is completed by the byte after it). Its text is kept only where it may be
// written: when no script, title or server block is open, an opener turning up makes
// the whole text the body's, and a link needs its address.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "engine/held_text.h"
#include "engine/tag_table.h"

namespace quillox {

class OpenTag {
 public:
  // What happens to the text as it is taken, decided at the '<': nothing a tag holds
  // can change the flags that decide it before the tag ends.
  enum class Text : std::uint8_t {
    Dropped,   // inside a script or the title: nothing of the tag is written
    Kept,      // held, for an opener or a link to write
    Streamed,  // in a server block: written as it is taken
  };

  void Begin(Text text) {
    text_ = text;
    held_.clear();
    size_ = 0;
    last_ = '\0';
    formed_ = 0;
    forming_ = kNoOpening;
    found_ = {};
  }

  // Bytes of the tag's text, upper-cased, none of them left out or rewritten.
  void Take(const char* bytes, std::size_t count) {
    if (count == 0) return;
    if (size_ < kLongestWholeTag) {
      const std::size_t head = std::min(count, kLongestWholeTag - size_);
      std::copy(bytes, bytes + head, head_ + size_);
    }
    NoteOpenings(bytes, count);
    if (text_ == Text::Kept) held_.append(bytes, count);
    size_ += count;
    last_ = bytes[count - 1];
  }

  Text TextUse() const { return text_; }
  const HeldText& Held() const { return held_; }
  char Last() const { return last_; }
  bool BeginsScript() const { return found_[kScript]; }
  bool BeginsTitle() const { return found_[kTitle]; }
  bool HasLinkOpening() const { return found_[kLink]; }

  // The entry the whole text equals, or nullptr.
  const TagEntry* Entry() const {
    return size_ <= kLongestWholeTag ? MatchTag(std::string_view(head_, size_)) : nullptr;
  }

  // Whether the rest of the page gives the same bytes after either tag: what is kept
  // of them agrees. Past the longest entry a tag's length no longer counts, and of its
  // last byte only whether it may begin an opener.
  bool SameAs(const OpenTag& other) const {
    if (text_ != other.text_ || (last_ == '<') != (other.last_ == '<')) return false;
    // A streamed tag is written already; only an opener can still end it otherwise.
    if (text_ == Text::Streamed) return true;
    const std::size_t head = std::min(size_, kLongestWholeTag + 1);
    if (head != std::min(other.size_, kLongestWholeTag + 1) || formed_ != other.formed_ ||
        forming_ != other.forming_ || found_ != other.found_) {
      return false;
    }
    if (head <= kLongestWholeTag && !std::equal(head_, head_ + head, other.head_)) return false;
    return text_ != Text::Kept || held_.SameText(other.held_);
  }

 private:
  // The openings all begin with '<' and hold no other, so one stands in the text when
  // the bytes after some '<' spell it out. formed_ counts the bytes of forming_ that
  // the text ends with, and both are 0 when no opening is forming, so two tags that can
  // still complete the same opening carry the same pair.
  void NoteOpenings(const char* bytes, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      if (bytes[i] == '<') {
        formed_ = 1;
        forming_ = kNoOpening;
      } else if (formed_ != 0) {
        Grow(bytes[i]);
      } else {
        // Nothing is forming: go on at the next '<'.
        const void* open = std::memchr(bytes + i, '<', count - i);
        if (open == nullptr) return;
        i = static_cast<std::size_t>(static_cast<const char*>(open) - bytes) - 1;
      }
    }
  }

  // The openings differ in their second byte, which tells which one is forming.
  void Grow(char c) {
    if (formed_ == 1) {
      forming_ = kNoOpening;
      for (std::uint8_t k = 0; k < kOpenings.size(); ++k) {
        if (kOpenings[k][1] == c) forming_ = k;
      }
      if (forming_ == kNoOpening) {
        formed_ = 0;
        return;
      }
    } else if (kOpenings[forming_][formed_] != c) {
      formed_ = 0;
      forming_ = kNoOpening;
      return;
    }
    if (++formed_ == kOpenings[forming_].size()) {
      found_[forming_] = true;
      formed_ = 0;
      forming_ = kNoOpening;
    }
  }

  enum : std::uint8_t { kScript, kTitle, kLink };
  static constexpr std::array<std::string_view, 3> kOpenings = {kScriptOpening, kTitleOpening,
                                                                kLinkOpening};
  static constexpr std::uint8_t kNoOpening = kOpenings.size();

  HeldText held_;
  std::size_t size_ = 0;
  char head_[kLongestWholeTag] = {};
  char last_ = '\0';
  std::uint8_t formed_ = 0;
  std::uint8_t forming_ = kNoOpening;
  std::array<bool, kOpenings.size()> found_ = {};
  Text text_ = Text::Dropped;
};

}  // namespace quillox
