#pragma once
// The tags the import file knows, in the reader's own order. Most entries pass when a
// page tag, upper-cased, equals them whole; three name the tests for scripts, links and
// the title, and four are the server block openers and closers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/packed_key_table.h"

namespace quillox {

enum class TagUse {
  Passes,        // written as the entry's text
  LineBreak,     // written as one line feed
  ScriptTest,    // any tag containing "<SCRIPT" begins a script
  ScriptEnd,     // ends a script; passes when nothing is suppressed
  LinkTest,      // any tag containing "<A" and "HREF" is a link
  TitleTest,     // any tag containing "<TITLE" begins the title
  TitleEnd,      // ends the title; passes when nothing is suppressed
  ServerOpener,  // looked for while a tag is collected
  ServerCloser,  // looked for in plain text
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

using WholeTable = PackedKeyTable<const TagEntry*, 32>;

// Keyed by the first eight bytes; the length and any ninth byte are checked on a hit.
// It is here rather than out of line because nearly every tag of a page is looked up.
inline constexpr WholeTable kWhole = [] {
  std::array<WholeTable::Entry, kWholeCount> entries{};
  std::size_t count = 0;
  for (const TagEntry& entry : TagTable) {
    if (ComparedWhole(entry.use)) entries[count++] = {PackKey(entry.text), &entry};
  }
  return WholeTable(entries, 256);
}();
static_assert(kWhole.Distinct(), "two tag entries share their first eight bytes");
static_assert(kWhole.Direct(), "every tag lookup should take a single probe");

}  // namespace tag_table_detail

// The entry an upper-cased tag equals whole, or nullptr. Entries that only name a
// test or a server block marker never match.
const TagEntry* MatchTag(std::string_view upperTag);

// The same for a tag of at most eight bytes given as its packed key (PackKey).
inline const TagEntry* MatchPackedTag(std::uint64_t key, std::size_t size) {
  const TagEntry* const* found = tag_table_detail::kWhole.Find(key);
  if (found == nullptr || (*found)->text.size() != size) return nullptr;
  return *found;
}

}  // namespace quillox
