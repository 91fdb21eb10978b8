// The packed keys behind the tag and entity lookups.

#include <gtest/gtest.h>

#include <string>

#include "discovery/ascii_case.h"
#include "engine/packed_key_table.h"

namespace quillox {
namespace {

TEST(PackUpperKey, MapsExactlyWhatAsciiUpperMaps) {
  // Every byte value in every position: the key must hold each byte where PackKey puts
  // it, mapped as the program's one case mapping maps it, 'a', 'z' and 0x80 included.
  for (int b = 0; b < 256; ++b) {
    for (std::size_t at = 0; at < kPackedKeyBytes; ++at) {
      std::string bytes = "mM{`~@Z[";
      bytes[at] = static_cast<char>(b);
      std::string upper = bytes;
      UpperInPlace(upper);
      ASSERT_EQ(PackUpperKey(bytes.data(), bytes.size()), PackKey(upper)) << b << " at " << at;
    }
  }
}

TEST(PackUpperKey, LeavesOutBytesPastTheSize) {
  const char bytes[] = "<b>trail";
  EXPECT_EQ(PackUpperKey(bytes, 3), PackKey("<B>"));
  EXPECT_EQ(PackUpperKey(bytes, 0), PackKey(""));
}

}  // namespace
}  // namespace quillox
