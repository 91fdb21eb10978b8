#include "engine/link_rewriter.h"

#include <array>
#include <optional>

#include "discovery/ascii_case.h"
#include "discovery/file_name_of_path.h"
#include "engine/page_converter.h"
#include "engine/tag_table.h"

namespace quillox {

namespace {

// How value extraction treats each byte of the tag text. The last four (extraction
// counts on their coming last) are taken too, but are where the target's marks can
// end: a climb, "HTTP:", a fragment.
enum ValueByte : unsigned char {
  kTaken,
  kQuote,
  kSpace,
  kSkipped,
  kEnd,
  kSlash,
  kBackslash,
  kColon,
  kHash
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
  table[static_cast<unsigned char>('#')] = kHash;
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

// Whether the n bytes written so far end with `tail`.
bool EndsWith(const char* written, std::size_t n, std::string_view tail) {
  return n >= tail.size() && std::string_view(written + n - tail.size(), tail.size()) == tail;
}

// An address as extraction leaves it, in path form, and where its marks stand: what
// resolving and the fragment cut need, found while the bytes are taken.
struct LinkValue {
  std::size_t size = 0;
  bool absolute = false;      // "HTTP:" in it
  std::size_t climbs = 0;     // its "../" (they never overlap, so each '/' ends at most one)
  std::size_t restStart = 0;  // just after the last "../"
  std::size_t fragment = std::string_view::npos;      // the first '#'
  std::size_t restFragment = std::string_view::npos;  // the first '#' from restStart on
};

// The address of a link tag, upper-cased, in path form, into buffer's first bytes;
// nullopt when there is no "HREF", empty when no '=' follows it. The tag is given
// upper-cased or in the page's own case (collection would change no other byte of it):
// its bytes are upper-cased as they are taken, which leaves an upper-cased text as it
// is. A space is never taken, so a backslash made a slash is all the path form asks
// of it. The buffer only grows, to the room the longest value so far needed.
std::optional<LinkValue> ExtractLinkValue(std::string_view tag, std::string& buffer) {
  LinkValue v;
  // Plain loops rather than the library's searches: the "HREF" and its '=' stand a
  // few bytes into a short tag, and each search is a call that costs more than the
  // bytes it passes over (measured: 3.5 million fewer instructions for 84,000 links,
  // a tenth of what links cost). A long tag costs no more than its collection did.
  std::size_t i = FindLinkAddress(tag);
  if (i == std::string_view::npos) return std::nullopt;
  i += kLinkAddress.size();
  while (i < tag.size() && tag[i] != '=') ++i;
  if (i == tag.size()) return v;
  if (buffer.size() < tag.size() - i) buffer.resize(tag.size() - i);
  char* const value = buffer.data();
  int quotes = 0;
  for (++i; i < tag.size(); ++i) {
    char c = tag[i];
    const unsigned char kind = kValueBytes[static_cast<unsigned char>(c)];
    if (kind == kTaken) {
      value[v.size++] = AsciiUpper(c);
      continue;
    }
    // The marks are told apart before the bytes left out, in a chain of compares: in
    // the order of the enumeration the compiler made the tests one jump table, whose
    // jumps the marks' bytes kept mispredicting (measured: link-dense page 4.36 ms
    // against 3.90 ms, the least of 30 runs, for 0.6% more instructions).
    if (kind >= kSlash) {  // taken, and where a mark of the target may end
      if (kind == kBackslash) c = '/';
      if (c == '/') {
        if (EndsWith(value, v.size, "..")) {
          ++v.climbs;
          v.restStart = v.size + 1;
          v.restFragment = std::string_view::npos;
        }
      } else if (kind == kColon) {
        if (EndsWith(value, v.size, "HTTP")) v.absolute = true;
      } else {
        if (v.fragment == std::string_view::npos) v.fragment = v.size;
        if (v.restFragment == std::string_view::npos) v.restFragment = v.size;
      }
      value[v.size++] = c;
      continue;
    }
    if (kind == kSkipped) continue;
    if (kind == kEnd || (kind == kQuote && ++quotes == 2) || (kind == kSpace && v.size != 0)) {
      break;
    }
  }
  return v;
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

void LinkRewriter::Begin(const PageContext& page) {
  relativePath_ = page.relativePath;
  sourceFolder_ = page.folderText;
  sourceFolderName_ = page.folderName;
  recurse_ = page.recurse;
  haveFolder_ = false;
}

// The target is written from the two texts it is made of, in order: a part of the
// page folder (empty unless the target was resolved) and the link's own text, each cut
// at the fragment. Neither is copied or normalised again: the value is already in path
// form, and so is the page folder.
bool LinkRewriter::WriteReference(OutputSink& out, std::string_view tag) {
  const std::optional<LinkValue> extracted = ExtractLinkValue(tag, value_);
  if (!extracted) return false;
  const LinkValue& value = *extracted;
  const std::string_view text(value_.data(), value.size);
  std::string_view folder;
  std::string_view rest = text.substr(0, value.fragment);
  if (recurse_ && !value.absolute) {
    if (!haveFolder_) {
      PageFolderInPathForm(pageFolder_, relativePath_, sourceFolder_);
      parentLength_ = ParentLength(sourceFolder_, sourceFolderName_);
      folderFragment_ = pageFolder_.find('#', parentLength_);
      haveFolder_ = true;
    }
    // The link's own text after its last "../" (npos less the start still reaches
    // the end).
    rest = text.substr(value.restStart, value.restFragment - value.restStart);
    // Cutting the source folder's parent off the front never reaches into the
    // target's own text: a target that climbed above the parent keeps just that text.
    // A '#' left in the folder part cuts there, dropping the link's text, as one
    // joined text would.
    const std::size_t end = ClimbedLength(pageFolder_, value.climbs);
    if (folderFragment_ < end) {
      folder = std::string_view(pageFolder_).substr(parentLength_, folderFragment_ - parentLength_);
      rest = {};
    } else if (parentLength_ < end) {
      folder = std::string_view(pageFolder_).substr(parentLength_, end - parentLength_);
    }
  }
  out.Write("<A:");
  out.Write(folder);
  out.Write(rest);
  out.Put('>');
  return true;
}

}  // namespace quillox
