// Names as messages show them: control characters escaped, everything else as it is.

#include "engine/shown_name.h"

#include <gtest/gtest.h>

namespace quillox {
namespace {

TEST(ShownName, EscapesControlCharactersAndNothingElse) {
  // C1 is U+0080 to U+009F, in UTF-8 C2 and then 80 to 9F: C2 9B has both bytes escaped, while C2
  // A0 stays. Literals are split before 31m because a hex escape takes in the hex digits that
  // follow it.
  struct {
    const char* reason;
    // Strings with a length, so a name can hold a zero byte: without the 4, the DEL row would end
    // before its y.
    std::string name, shown;
  } cases[] = {
      {"plain text", "site/index.html", "site/index.html"},
      {"a title sequence", "\x1b]0;owned\x07.html", "\\x1B]0;owned\\x07.html"},
      {"a colour sequence", "\x1b[31mred", "\\x1B[31mred"},
      {"a line feed and a carriage return", "a\nb\rc", "a\\x0Ab\\x0Dc"},
      {"DEL and a zero byte", std::string("x\x7f\0y", 4), "x\\x7F\\x00y"},
      {"C1 encoded in UTF-8 (CSI)", "a\xc2\x9b" "31m", "a\\xC2\\x9B31m"},
      {"a lone C1 byte", "a\x9b" "31m", "a\\x9B31m"},
      {"UTF-8 letters just past C1 stay", "\xc2\xa0\xc3\xa9t\xc3\xa9", "\xc2\xa0\xc3\xa9t\xc3\xa9"},
      {"a continuation byte of a longer sequence is no C1", "\xe2\x80\x94", "\xe2\x80\x94"},
      {"Latin-1 bytes stay as they are", "caf\xe9", "caf\xe9"},
      {"a cut sequence before C1 leaves the C1 byte alone", "\xe2\x9b", "\xe2\\x9B"},
      {"a backslash stays: separators of folder texts", "c:\\books", "c:\\books"},
  };
  for (const auto& c : cases) {
    // A failed EXPECT_EQ does not stop the loop, so the reason tells which row it was.
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(ShownName(c.name), c.shown);
  }
}

}  // namespace
}  // namespace quillox
