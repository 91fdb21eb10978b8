// Entity decoding: the table built by its rule, and the '&' branch of the scan.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/entity_table.h"
#include "tests/engine/convert_support.h"

namespace quillox {
namespace {

using namespace std::string_literals;
using testing::Convert;
using testing::Options;

TEST(EntityTable, RowsFollowTheirRule) {
  struct Row {
    const char* named;
    const char* numeric;
    unsigned char byte;
  };
  // Written out by hand, so a mistake in the rule that builds the table cannot also slip into the
  // expected values. For example, &iexcl; and &#161; must both give 0xA1, which is 161.
  const Row telling[] = {
      {"&iexcl;", "&#161;", 0xA1}, {"&quot;", "&#34;", 0x22},    {"&nbsp;", "&#160;", 0xA0},
      {"&amp;", "&#38;", 0x26},    {"&gt;", "&#62;", 0x3E},      {"&lt;", "&#60;", 0x3C},
      {"&divide;", "&#247;", 0xF7}, {"&acirc;", "&#226;", 0xE2}, {"&eacute;", "&#233;", 0xE9},
      {"&yuml;", "&#255;", 0xFF},
  };
  EXPECT_EQ(EntityTable.front().Named(), "&iexcl;");
  EXPECT_EQ(EntityTable.back().Named(), "&yuml;");
  // Goes through a whole conversion with reformatting on, because without it entities stay text.
  const auto decoded = [](std::string_view text) { return Convert(text, Options(true)); };
  for (const Row& row : telling) {
    EXPECT_EQ(decoded(row.named), std::string(1, char(row.byte))) << row.named;
    EXPECT_EQ(decoded(row.numeric), std::string(1, char(row.byte))) << row.numeric;
  }
  // Collects the bytes seen so far; insert reports false for one already there, so two rows with
  // the same byte fail.
  std::set<unsigned char> bytes;
  for (const EntityRow& row : EntityTable) {
    EXPECT_GE(row.Byte(), 0x22) << row.Named();
    EXPECT_TRUE(bytes.insert(row.Byte()).second) << "byte shared by " << row.Named();
    EXPECT_EQ(decoded(row.Named()), std::string(1, char(row.Byte()))) << row.Named();
    EXPECT_EQ(decoded(row.Numeric()), std::string(1, char(row.Byte()))) << row.Numeric();
  }
}

// Two outcomes are told apart: a form with a terminator but no row disappears, while one without a
// terminator is copied as text. So "&AMP;" gives nothing and "&amp" stays. The s suffix keeps the
// zero bytes inside the literals, which a plain C string would end at.
TEST(EntityTable, LookupIsExact) {
  testing::ExpectBodies({
      {"&AMP;", "", "letter case counts"},
      {"&amp", "&amp", "without its terminator the text is no entity"},
      {"amp;", "amp;", "without its '&' neither"},
      {"&#038;", "", "a numeric form has no leading zeros"},
      {"&#xE9;", "", "nor a hexadecimal spelling"},
      {"&eacute", "&eacute", "a form cut short of its ';' is text"},
      {"&;", "", "an empty name is no row"},
      {"", "", "nothing to look up"},
      {"&curren;", "", "a Latin-1 name outside the table"},
      {"&#39;", "", "a numeric form outside the table"},
      // A zero byte packs like the padding of a shorter form; it must never make
      // a form of one.
      {"&lt;\0"s, "<\0"s, "a zero byte after the ';' is text, not part of the form"},
      {"&amp;\0\0"s, "&\0\0"s, "two of them likewise"},
  }, Options(true));
}

// The search for a terminator covers eight bytes, counting the '&'. "&divide;" is exactly eight
// and is decoded; "&epsilon;" is nine, so its ';' is out of reach and the text is copied. A space
// or CR also ends an entity and is consumed: in "R&D is" the name "D" has no row, so "&D "
// disappears and "Ris" is left. "&amp x" is looked up as "&amp;" and gives "&x".
TEST(EntityDecoding, InThePage) {
  testing::ExpectBodies({
      {"&amp;", "&", "a known entity gives its byte"},
      {"&AMP;x", "x", "names are case-sensitive; an unknown entity vanishes"},
      {"&eacute;&#233;", "\xE9\xE9", "named and numeric forms give the same byte"},
      {"&nbsp;&divide;", "\xA0\xF7", "bytes above 0x7F"},
      {"&#xE9;&#0233;&#39;&euro;&mdash;&hellip;&apos;", "", "forms outside the table vanish"},
      {"&epsilon;", "&epsilon;", "no terminator within eight bytes: copied as text"},
      {"&divide;x", "\xF7x", "an eight-byte form just fits the window"},
      {"R&D is", "Ris", "a space ends the entity and is consumed with it"},
      {"a & b", "a b", "a lone '&' before a space is an empty entity"},
      {"a&", "a&", "an '&' as the page's last byte is text"},
      {"a&b", "a&b", "the window ends at the page's end without a terminator"},
      {"&amp x", "&x", "a space terminator gets the ';' all the same"},
      {"AT&T\r\nx", "AT\nx", "a CR ends the entity and is consumed; the LF stays"},
      {"&amp;\r\nx", "&\nx", "the CR right after an entity is skipped"},
      {"&amp;\r\fx", "&x", "then a form feed is skipped too"},
      {"&amp;\nx", "&\nx", "a line feed after an entity is not skipped"},
      {"&amp;&lt;", "&<", "entities one after the other"},
      {"&lt;B&gt;", "<B>", "decoded markup is plain bytes"},
      {"&am\tp;", "&", "a tab is left out of the entity text"},
      {"&am\0p;"s, "&", "so is a zero byte"},
      {"&a<b>;x", "x", "a terminator within the window swallows what lies before it"},
      {"\r\n&amp;\r\n\r\nx", "&\nx", "a decoded entity is text for the line-end rule"},
      {"&zz;\r\nx", "x", "a vanished entity writes nothing, so the line stays empty"},
      {"<TITLE>&eacute;</TITLE><SCRIPT>&amp;</SCRIPT>", "", "entities vanish in title and script"},
  }, Options(true));
  // Guards the other mode, where the same bytes must come through unchanged.
  EXPECT_EQ(Convert("&amp; &eacute;", Options(false)), "&amp; &eacute;")
      << "without reformatting entities are text";
}

}  // namespace
}  // namespace quillox
