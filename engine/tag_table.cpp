#include "engine/tag_table.h"

namespace quillox {

namespace {

constexpr bool ComparedWhole(TagUse use) {
  return use == TagUse::Passes || use == TagUse::LineBreak || use == TagUse::ScriptEnd ||
         use == TagUse::TitleEnd;
}

// Most tags of a page are longer than every entry that can match; they leave at once.
constexpr std::size_t kLongestWhole = [] {
  std::size_t longest = 0;
  for (const TagEntry& entry : TagTable) {
    if (ComparedWhole(entry.use) && entry.text.size() > longest) longest = entry.text.size();
  }
  return longest;
}();

}  // namespace

const TagEntry* MatchTag(std::string_view upperTag) {
  if (upperTag.size() > kLongestWhole) return nullptr;
  for (const TagEntry& entry : TagTable) {
    if (ComparedWhole(entry.use) && entry.text == upperTag) return &entry;
  }
  return nullptr;
}

}  // namespace quillox
