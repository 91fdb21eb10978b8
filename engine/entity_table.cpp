#include "engine/entity_table.h"

#include <algorithm>
#include <cstdint>

namespace quillox {

namespace {

// A form packs into one 64-bit key: it is at most eight bytes and holds no zero byte,
// so the zero padding keeps every length apart. A sorted array of the keys answers a
// lookup in eight comparisons.
constexpr std::uint64_t Pack(std::string_view text) {
  std::uint64_t key = 0;
  for (char c : text) key = (key << 8) | static_cast<unsigned char>(c);
  return key << (8 * (EntityRow::kLongestForm - text.size()));
}

struct EntityKey {
  std::uint64_t key;
  unsigned char byte;
  constexpr bool operator<(const EntityKey& other) const { return key < other.key; }
};

constexpr auto kSortedKeys = [] {
  std::array<EntityKey, 2 * EntityTable.size()> keys{};
  std::size_t count = 0;
  for (const EntityRow& row : EntityTable) {
    keys[count++] = {Pack(row.Named()), row.Byte()};
    keys[count++] = {Pack(row.Numeric()), row.Byte()};
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}();

constexpr bool AllKeysDistinct() {
  for (std::size_t i = 1; i < kSortedKeys.size(); ++i) {
    if (kSortedKeys[i - 1].key == kSortedKeys[i].key) return false;
  }
  return true;
}
static_assert(AllKeysDistinct(), "two entity forms collide");

}  // namespace

int LookupEntity(std::string_view entityText) {
  if (entityText.empty() || entityText.size() > EntityRow::kLongestForm) return -1;
  if (entityText.find('\0') != std::string_view::npos) return -1;
  const EntityKey wanted{Pack(entityText), 0};
  auto it = std::lower_bound(kSortedKeys.begin(), kSortedKeys.end(), wanted);
  if (it == kSortedKeys.end() || it->key != wanted.key) return -1;
  return it->byte;
}

}  // namespace quillox
