#include "engine/entity_table.h"

#include "engine/packed_key_table.h"

namespace quillox {

namespace {

// A form is at most eight bytes and holds no zero byte, so its packed key alone tells
// it apart from every other text of that size.
using FormTable = PackedKeyTable<unsigned char, 512>;

constexpr FormTable kForms = [] {
  std::array<FormTable::Entry, 2 * EntityTable.size()> entries{};
  std::size_t count = 0;
  for (const EntityRow& row : EntityTable) {
    entries[count++] = {PackKey(row.Named()), row.Byte()};
    entries[count++] = {PackKey(row.Numeric()), row.Byte()};
  }
  return FormTable(entries);
}();
static_assert(kForms.Distinct(), "two entity forms collide");

}  // namespace

int LookupEntity(std::string_view entityText) {
  if (entityText.empty() || entityText.size() > EntityRow::kLongestForm) return -1;
  if (entityText.find('\0') != std::string_view::npos) return -1;
  const unsigned char* byte = kForms.Find(PackKey(entityText));
  return byte == nullptr ? -1 : *byte;
}

}  // namespace quillox
