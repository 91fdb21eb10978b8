#include "engine/link_rewriter.h"

#include <array>
#include <algorithm>
#include <cstdint>

#include "discovery/ascii_case.h"
#include "discovery/file_name_of_path.h"
#include "engine/page_converter.h"
#include "engine/tag_table.h"

namespace quillox {

namespace {

// How value extraction treats each byte of the tag text. The last three (extraction
// counts on their coming last) are taken too, but may end a mark of the target: a
// climb, "HTTP:".
enum ValueByte : unsigned char {
  kTaken,
  kQuote,
  kSpace,
  kSkipped,
  kEnd,
  kSlash,
  kBackslash,
  kColon
};

constexpr std::array<unsigned char, 256> kValueBytes = [] {
  std::array<unsigned char, 256> table{};
  table[static_cast<unsigned char>('"')] = kQuote;
  table[static_cast<unsigned char>('\'')] = kQuote;
  table[static_cast<unsigned char>(' ')] = kSpace;
  table[static_cast<unsigned char>('=')] = kSkipped;
  table[static_cast<unsigned char>('>')] = kEnd;
  table[static_cast<unsigned char>('/')] = kSlash;
  table[static_cast<unsigned char>('\\')] = kBackslash;
  table[static_cast<unsigned char>(':')] = kColon;
  return table;
}();

// The page's full path without its file name. The joining separator is always there,
// so the folder is never shorter than the source folder.
void PageFolder(std::string& folder, std::string_view relativePath,
                std::string_view sourceFolder) {
  folder.assign(sourceFolder).push_back('/');
  folder.append(relativePath);
  folder.resize(LastSeparator(folder));
}

// The page folder in path form with a separator after it: what a resolved target
// begins with before the cut. Mapping bytes one for one keeps every separator where
// it was, so climbing and cutting give the same bytes as on the raw folder.
void PageFolderInPathForm(std::string& folder, std::string_view relativePath,
                          std::string_view sourceFolder) {
  PageFolder(folder, relativePath, sourceFolder);
  NormalizeName(folder);
  folder.push_back('/');
}

// Bytes the cut takes off the front: the source folder's parent and its separator.
std::size_t ParentLength(std::string_view sourceFolder, std::string_view sourceFolderName) {
  return sourceFolder.size() >= sourceFolderName.size()
             ? sourceFolder.size() - sourceFolderName.size()
             : 0;
}

// How much of the page folder (in path form, with its separator) is left after the
// climbs: up to and with a separator, or nothing when a climb passes the start of the
// path. Each climb searches only the bytes it then removes, so thousands of "../"
// cost no more than the folder's length.
std::size_t ClimbedLength(std::string_view folderWithSeparator, std::size_t climbs) {
  std::size_t kept = folderWithSeparator.size() - 1;
  for (; climbs > 0; --climbs) {
    const std::size_t separator = folderWithSeparator.substr(0, kept).rfind('/');
    if (separator == std::string_view::npos) return 0;
    kept = separator;
  }
  return kept + 1;
}

}  // namespace

// The address of a link tag, taken out as the tag's text goes by, in parts cut
// anywhere (a collected tag too long to keep in memory is read back in parts). For
// «<a href = "..\Sub\p.htm#top" target=x>»:
//  1. the first "HREF", in any case, across parts too: «href»;
//  2. the first '=' after it; the value begins after it: « "..\Sub\p.htm#top" target=x>»;
//  3. byte by byte, the space before the value is skipped, the first '"' counted and
//     not taken, «..\Sub\p.htm#top» taken upper-cased with each '\' made '/', and the
//     second '"' ends the value (so does a space once it has begun, or the tag's '>';
//     an '=' is never taken);
//  4. the value «../SUB/P.HTM#TOP» has one climb, its own text after the climb starts
//     at 3, and it holds no «HTTP:», so with recursion it is resolved: for the page
//     «tips\roses.htm» of «D:\Books\Garden», the page folder «D:/Books/Garden/tips/»
//     climbs once to «D:/Books/Garden/», loses the parent «D:/Books/», and is followed
//     by the own text up to its '#': «<A:Garden/SUB/P.HTM>».
class LinkRewriter::Extraction {
 public:
  explicit Extraction(HeldText& value) : value_(value) { value_.clear(); }

  // The next part of the tag's text. False once the value has ended.
  bool Take(std::string_view part) {
    std::size_t i = 0;
    if (step_ == Step::Keyword) {
      i = AfterKeyword(part);
      if (i == std::string_view::npos) return true;
      step_ = Step::Equals;
    }
    if (step_ == Step::Equals) {
      while (i < part.size() && part[i] != '=') ++i;
      if (i == part.size()) return true;
      step_ = Step::Value;
      ++i;
    }
    if (step_ == Step::Value) TakeValue(part.substr(i));
    return step_ != Step::Done;
  }

  bool IsLink() const { return step_ != Step::Keyword; }
  bool Absolute() const { return absolute_; }
  std::size_t Climbs() const { return climbs_; }
  std::size_t OwnTextStart() const { return ownText_; }

 private:
  enum class Step : std::uint8_t { Keyword, Equals, Value, Done };

  // Just past the keyword, or npos; the last bytes are kept, so a keyword cut
  // between two parts is found in the next.
  std::size_t AfterKeyword(std::string_view part) {
    if (carried_ > 0) {
      char window[2 * kCarried];
      std::copy(carry_, carry_ + carried_, window);
      const std::size_t ahead = std::min(part.size(), kCarried);
      std::copy(part.data(), part.data() + ahead, window + carried_);
      const std::size_t at = FindLinkAddress(std::string_view(window, carried_ + ahead));
      if (at != std::string_view::npos) return at + kLinkAddress.size() - carried_;
    }
    const std::size_t at = FindLinkAddress(part);
    if (at != std::string_view::npos) return at + kLinkAddress.size();
    for (char c : part.substr(part.size() - std::min(part.size(), kCarried))) {
      if (carried_ == kCarried) std::copy(carry_ + 1, carry_ + kCarried, carry_), --carried_;
      carry_[carried_++] = c;
    }
    return std::string_view::npos;
  }

  // The marks are counted in locals and stored once a step: a byte stored through
  // `to` could be any member, which would keep them from staying in registers.
  void TakeValue(std::string_view part) {
    int quotes = quotes_;
    std::size_t climbs = climbs_;
    std::size_t ownText = ownText_;
    bool absolute = absolute_;
    bool ended = false;
    for (std::size_t i = 0; i < part.size() && !ended;) {
      const std::size_t room = std::min(part.size() - i, HeldText::kMemoryBytes);
      const std::size_t before = value_.size();
      char* const to = value_.Reserve(room);
      std::size_t n = 0;
      for (const std::size_t end = i + room; i < end; ++i) {
        char c = part[i];
        const unsigned char kind = kValueBytes[static_cast<unsigned char>(c)];
        if (kind == kTaken) {
          to[n++] = AsciiUpper(c);
          continue;
        }
        if (kind >= kSlash) {
          if (kind == kBackslash) c = '/';
          if (c == '/' && EndsWith(to, n, "..")) {
            ++climbs;
            ownText = before + n + 1;
          } else if (kind == kColon && EndsWith(to, n, "HTTP")) {
            absolute = true;
          }
          to[n++] = c;
          continue;
        }
        if (kind == kSkipped) continue;
        if (kind == kEnd || (kind == kQuote && ++quotes == 2) ||
            (kind == kSpace && before + n != 0)) {
          ended = true;
          break;
        }
      }
      if (!ended) KeepLastBytes(to, n);
      value_.Commit(n);
    }
    quotes_ = quotes;
    climbs_ = climbs;
    ownText_ = ownText;
    absolute_ = absolute;
    if (ended) step_ = Step::Done;
  }

  // The value's last four bytes, for a mark whose bytes the next step begins with.
  void KeepLastBytes(const char* to, std::size_t n) {
    if (n >= 4) {
      last_ = static_cast<std::uint32_t>(static_cast<unsigned char>(to[n - 4])) << 24 |
              static_cast<std::uint32_t>(static_cast<unsigned char>(to[n - 3])) << 16 |
              static_cast<std::uint32_t>(static_cast<unsigned char>(to[n - 2])) << 8 |
              static_cast<unsigned char>(to[n - 1]);
      return;
    }
    for (std::size_t k = 0; k < n; ++k) {
      last_ = last_ << 8 | static_cast<unsigned char>(to[k]);
    }
  }

  // Whether the value up to to[n] ends with tail (at most four bytes): those before
  // this run are in last_, whose zero bytes (none yet) equal no byte of a tail.
  bool EndsWith(const char* to, std::size_t n, std::string_view tail) const {
    for (std::size_t k = 1; k <= tail.size(); ++k) {
      const char c = k <= n ? to[n - k] : static_cast<char>(last_ >> (8 * (k - n - 1)));
      if (c != tail[tail.size() - k]) return false;
    }
    return true;
  }

  static constexpr std::size_t kCarried = kLinkAddress.size() - 1;

  HeldText& value_;
  Step step_ = Step::Keyword;
  char carry_[kCarried] = {};
  std::size_t carried_ = 0;
  int quotes_ = 0;
  std::uint32_t last_ = 0;
  bool absolute_ = false;
  std::size_t climbs_ = 0;
  std::size_t ownText_ = 0;
};

void LinkRewriter::Begin(const PageContext& page) {
  relativePath_ = page.relativePath;
  sourceFolder_ = page.folderText;
  sourceFolderName_ = page.folderName;
  recurse_ = page.recurse;
  haveFolder_ = false;
}

bool LinkRewriter::WriteReference(OutputSink& out, std::string_view tag) {
  Extraction found(value_);
  found.Take(tag);
  return Write(out, found);
}

bool LinkRewriter::WriteReference(OutputSink& out, const HeldText& tag) {
  if (tag.InMemory()) return WriteReference(out, tag.View());
  Extraction found(value_);
  tag.ForEachPart(0, [&](std::string_view part) { return found.Take(part); });
  return Write(out, found);
}

void LinkRewriter::FindPageFolder() {
  PageFolderInPathForm(pageFolder_, relativePath_, sourceFolder_);
  parentLength_ = ParentLength(sourceFolder_, sourceFolderName_);
  folderHash_ = pageFolder_.find('#', parentLength_);
  haveFolder_ = true;
}

std::string_view LinkRewriter::FolderPart(std::size_t climbs, bool& cut) {
  if (!haveFolder_) FindPageFolder();
  // The cut never reaches into the link's own text: a target that climbed above the
  // source folder's parent keeps just that text.
  const std::size_t kept = ClimbedLength(pageFolder_, climbs);
  if (kept <= parentLength_) return {};
  cut = folderHash_ < kept;
  const std::size_t end = cut ? folderHash_ : kept;
  return std::string_view(pageFolder_).substr(parentLength_, end - parentLength_);
}

// The target is the folder part (empty unless the link is resolved) and then the
// link's own text (after its last climb when resolved), both already in path form,
// written as they are up to the first '#' of the two.
bool LinkRewriter::Write(OutputSink& out, const Extraction& found) {
  if (!found.IsLink()) return false;
  const bool resolved = recurse_ && !found.Absolute();
  bool cut = false;
  out.Write("<A:");
  if (resolved) out.Write(FolderPart(found.Climbs(), cut));
  if (!cut) {
    value_.ForEachPart(resolved ? found.OwnTextStart() : 0, [&](std::string_view part) {
      const std::size_t hash = part.find('#');
      out.Write(part.substr(0, hash));
      return hash == std::string_view::npos;
    });
  }
  out.Put('>');
  return true;
}

}  // namespace quillox
