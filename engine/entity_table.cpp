#include "engine/entity_table.h"

#include "engine/packed_key_table.h"

namespace quillox {

namespace {

// A form is at most eight bytes and holds no zero byte, so its packed key and its
// length tell it apart from every other text.
struct Form {
  unsigned char byte;
  unsigned char size;
};
using FormTable = PackedKeyTable<Form, 2 * EntityTable.size()>;

constexpr unsigned char Size(std::string_view form) {
  return static_cast<unsigned char>(form.size());
}

constexpr FormTable kForms = [] {
  std::array<FormTable::Entry, 2 * EntityTable.size()> entries{};
  std::size_t count = 0;
  for (const EntityRow& row : EntityTable) {
    entries[count++] = {PackKey(row.Named()), {row.Byte(), Size(row.Named())}};
    entries[count++] = {PackKey(row.Numeric()), {row.Byte(), Size(row.Numeric())}};
  }
  return FormTable(entries);
}();
static_assert(kForms.Distinct(), "two entity forms collide");
static_assert(EntityRow::kLongestForm <= kPackedKeyBytes, "every form must fit one packed key");

}  // namespace

int LookupPackedEntity(std::uint64_t key, std::size_t size) {
  const Form* form = kForms.Find(key);
  return form == nullptr || form->size != size ? -1 : form->byte;
}

}  // namespace quillox
