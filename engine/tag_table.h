#pragma once
// The tags the import file knows, in the reader's own order. Most entries pass when a
// page tag, upper-cased, equals them whole; three name the tests for scripts, links and
// the title, and four are the server block openers and closers. Each test's text is
// defined once below, for the converter's fast path, the open tag (open_tag.h) and the
// fuzz oracle alike.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "discovery/ascii_case.h"
#include "engine/packed_key_table.h"

namespace quillox {

enum class TagUse {
  Passes,        // written as the entry's text
  LineBreak,     // written as one line feed
  ScriptTest,    // BeginsScript
  ScriptEnd,     // ends a script; passes when nothing is suppressed
  LinkTest,      // IsLink
  TitleTest,     // BeginsTitle
  TitleEnd,      // ends the title; passes when nothing is suppressed
  ServerOpener,  // CompletesServerOpener, looked for while a tag is collected
  ServerCloser,  // IsServerCloser, looked for in plain text
};

struct TagEntry {
  std::string_view text;
  TagUse use;
};

inline constexpr std::array<TagEntry, 22> TagTable = {{
    {"<B>", TagUse::Passes},
    {"</B>", TagUse::Passes},
    {"<BR>", TagUse::LineBreak},
    {"<U>", TagUse::Passes},
    {"</U>", TagUse::Passes},
    {"<I>", TagUse::Passes},
    {"</I>", TagUse::Passes},
    {"<LI>", TagUse::Passes},
    {"</LI>", TagUse::Passes},
    {"<OL>", TagUse::Passes},
    {"</OL>", TagUse::Passes},
    {"<HR>", TagUse::Passes},
    {"<SCRIPT>", TagUse::ScriptTest},
    {"</SCRIPT>", TagUse::ScriptEnd},
    {"<A HREF>", TagUse::LinkTest},
    {"</A>", TagUse::Passes},
    {"<TITLE>", TagUse::TitleTest},
    {"</TITLE>", TagUse::TitleEnd},
    {"<?", TagUse::ServerOpener},
    {"?>", TagUse::ServerCloser},
    {"<%", TagUse::ServerOpener},
    {"%>", TagUse::ServerCloser},
}};

// The tests, over an upper-cased tag text. A link is a tag that holds both its
// opening and its address; a script or the title begins at a tag holding its opening.
inline constexpr std::string_view kScriptOpening = "<SCRIPT";
inline constexpr std::string_view kTitleOpening = "<TITLE";
inline constexpr std::string_view kLinkOpening = "<A";
inline constexpr std::string_view kLinkAddress = "HREF";

constexpr bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}
constexpr bool BeginsScript(std::string_view upperTag) { return Contains(upperTag, kScriptOpening); }
constexpr bool BeginsTitle(std::string_view upperTag) { return Contains(upperTag, kTitleOpening); }
constexpr bool HasLinkOpening(std::string_view upperTag) { return Contains(upperTag, kLinkOpening); }
constexpr bool HasLinkAddress(std::string_view upperTag) { return Contains(upperTag, kLinkAddress); }
constexpr bool IsLink(std::string_view upperTag) {
  return HasLinkOpening(upperTag) && HasLinkAddress(upperTag);
}
// The byte just taken into a tag completes "<?" or "<%" with the one before it.
constexpr bool CompletesServerOpener(char before, char taken) {
  return before == '<' && (taken == '?' || taken == '%');
}
// A plain-text byte and the one after it close a server block: "?>" or "%>".
constexpr bool IsServerCloser(char lead, char next) {
  return (lead == '?' || lead == '%') && next == '>';
}

// Every opening begins with '<' and holds no other, so in a tag whose only '<' is its
// first byte one can stand only at its start, and in any tag only right after a '<'.
static_assert(kScriptOpening[0] == '<' && kTitleOpening[0] == '<' && kLinkOpening[0] == '<');
static_assert(kScriptOpening.find('<', 1) == std::string_view::npos &&
              kTitleOpening.find('<', 1) == std::string_view::npos &&
              kLinkOpening.find('<', 1) == std::string_view::npos);

namespace tag_table_detail {

constexpr bool BeginsWithUpper(const char* bytes, std::size_t size, std::string_view opening) {
  if (size < opening.size()) return false;
  for (std::size_t k = 0; k < opening.size(); ++k) {
    if (AsciiUpper(bytes[k]) != opening[k]) return false;
  }
  return true;
}

// The second bytes of the openings, in either case: most tags are told apart by it.
inline constexpr std::array<bool, 256> kOpeningSecond = [] {
  std::array<bool, 256> table{};
  for (std::string_view opening : {kScriptOpening, kTitleOpening, kLinkOpening}) {
    const char c = opening[1];
    table[static_cast<unsigned char>(c)] = true;
    if (c >= 'A' && c <= 'Z') table[static_cast<unsigned char>(c - 'A' + 'a')] = true;
  }
  return table;
}();

}  // namespace tag_table_detail

// The opening a tag whose only '<' is its first byte begins with, given as the page's
// bytes in any case. The openings differ in their second byte, so one at most.
enum class Opening { None, Script, Title, Link };
constexpr Opening OpeningAtStart(const char* bytes, std::size_t size) {
  using namespace tag_table_detail;
  if (size < 2 || !kOpeningSecond[static_cast<unsigned char>(bytes[1])]) return Opening::None;
  if (BeginsWithUpper(bytes, size, kScriptOpening)) return Opening::Script;
  if (BeginsWithUpper(bytes, size, kTitleOpening)) return Opening::Title;
  if (BeginsWithUpper(bytes, size, kLinkOpening)) return Opening::Link;
  return Opening::None;
}
static_assert(kScriptOpening[1] != kTitleOpening[1] && kScriptOpening[1] != kLinkOpening[1] &&
              kTitleOpening[1] != kLinkOpening[1]);

// Where the link's address keyword first stands in a tag's text of any case, or npos.
// Or-ing 0x20 into a letter gives its lower case, and only a letter's two cases give
// that lower letter, so four bytes are compared at once.
inline std::size_t FindLinkAddress(std::string_view tag) {
  static_assert(kLinkAddress.size() == 4);
  constexpr std::uint32_t lowered = std::bit_cast<std::uint32_t>(std::array<char, 4>{
      AsciiLower(kLinkAddress[0]), AsciiLower(kLinkAddress[1]), AsciiLower(kLinkAddress[2]),
      AsciiLower(kLinkAddress[3])});
  for (std::size_t i = 0; i + 4 <= tag.size(); ++i) {
    std::uint32_t word;
    std::memcpy(&word, tag.data() + i, 4);
    if ((word | 0x20202020u) == lowered) return i;
  }
  return std::string_view::npos;
}

// Entries that a tag is compared with whole; the others name a test or a marker.
constexpr bool ComparedWhole(TagUse use) {
  return use == TagUse::Passes || use == TagUse::LineBreak || use == TagUse::ScriptEnd ||
         use == TagUse::TitleEnd;
}

// A tag longer than this equals no entry.
inline constexpr std::size_t kLongestWholeTag = [] {
  std::size_t longest = 0;
  for (const TagEntry& entry : TagTable) {
    if (ComparedWhole(entry.use) && entry.text.size() > longest) longest = entry.text.size();
  }
  return longest;
}();

namespace tag_table_detail {

inline constexpr std::size_t kWholeCount = [] {
  std::size_t count = 0;
  for (const TagEntry& entry : TagTable) count += ComparedWhole(entry.use) ? 1 : 0;
  return count;
}();

using WholeTable = PackedKeyTable<const TagEntry*, kWholeCount>;

// Keyed by the first eight bytes; the length and any ninth byte are checked on a hit.
// It is here rather than out of line because nearly every tag of a page is looked up.
inline constexpr WholeTable kWhole = [] {
  std::array<WholeTable::Entry, kWholeCount> entries{};
  std::size_t count = 0;
  for (const TagEntry& entry : TagTable) {
    if (ComparedWhole(entry.use)) entries[count++] = {PackKey(entry.text), &entry};
  }
  return WholeTable(entries);
}();
static_assert(kWhole.Distinct(), "two tag entries share their first eight bytes");

}  // namespace tag_table_detail

// The entry an upper-cased tag equals whole, or nullptr. Entries that only name a
// test or a server block marker never match.
const TagEntry* MatchTag(std::string_view upperTag);

// The same for a tag of at most eight bytes given as its packed key (PackKey); the
// length tells it from a longer entry that shares those bytes.
inline const TagEntry* MatchPackedTag(std::uint64_t key, std::size_t size) {
  const TagEntry* const* found = tag_table_detail::kWhole.Find(key);
  if (found == nullptr || (*found)->text.size() != size) return nullptr;
  return *found;
}

}  // namespace quillox
