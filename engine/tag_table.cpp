#include "engine/tag_table.h"

#include "engine/packed_key_table.h"

namespace quillox {

namespace {

constexpr std::size_t kWholeCount = [] {
  std::size_t count = 0;
  for (const TagEntry& entry : TagTable) count += ComparedWhole(entry.use) ? 1 : 0;
  return count;
}();

using WholeTable = PackedKeyTable<const TagEntry*, 32>;

// Keyed by the first eight bytes; the length and any ninth byte are checked on a hit.
constexpr WholeTable kWhole = [] {
  std::array<WholeTable::Entry, kWholeCount> entries{};
  std::size_t count = 0;
  for (const TagEntry& entry : TagTable) {
    if (ComparedWhole(entry.use)) entries[count++] = {PackKey(entry.text), &entry};
  }
  return WholeTable(entries, 256);
}();
static_assert(kWhole.Distinct(), "two tag entries share their first eight bytes");
static_assert(kWhole.Direct(), "every tag lookup should take a single probe");

}  // namespace

const TagEntry* MatchPackedTag(std::uint64_t key, std::size_t size) {
  const TagEntry* const* found = kWhole.Find(key);
  if (found == nullptr || (*found)->text.size() != size) return nullptr;
  return *found;
}

const TagEntry* MatchTag(std::string_view upperTag) {
  // Most tags of a page are longer than every entry that can match; they leave at once.
  if (upperTag.size() > kLongestWholeTag) return nullptr;
  const TagEntry* const* found = kWhole.Find(PackKey(upperTag));
  if (found == nullptr || (*found)->text != upperTag) return nullptr;
  return *found;
}

}  // namespace quillox
