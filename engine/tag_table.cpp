#include "engine/tag_table.h"

namespace quillox {

const TagEntry* MatchTag(std::string_view upperTag) {
  // Most tags of a page are longer than every entry that can match; they leave at once.
  if (upperTag.size() > kLongestWholeTag) return nullptr;
  const TagEntry* const* found = tag_table_detail::kWhole.Find(PackKey(upperTag));
  if (found == nullptr || (*found)->text != upperTag) return nullptr;
  return *found;
}

}  // namespace quillox
