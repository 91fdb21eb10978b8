// The scan, the plain-text rule, tag collection and translation, scripts, the title
// and server blocks, each as a table of (page bytes, expected body bytes, reason).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/output_sink.h"
#include "engine/page_converter.h"
#include "tests/engine/convert_support.h"

namespace quillox {
namespace {

using namespace std::string_literals;
using testing::Convert;
using testing::Options;

// Runs a table with one reformat setting for all its rows. Tests that need a page context or the
// second option call Convert themselves.
void ExpectAll(const std::vector<testing::PageCase>& cases, bool reformat) {
  testing::ExpectBodies(cases, Options(reformat));
}

// The rows fit one rule: a line end is written only while its line holds text, and a line feed,
// not a carriage return, makes the next line empty. In "a\n\r\n\rb" the first line feed follows
// 'a' and is kept, and the three bytes after it meet an empty line and go. In "a\rb\r\n" the line
// keeps its text past the first carriage return, so both later line end bytes stay.
TEST(PlainTextRule, WithoutReformatOnlyTabsAndEmptyLinesGo) {
  ExpectAll({
      {"<B>Text</B>\r\n\r\n\tMore &amp;", "<B>Text</B>\r\nMore &amp;",
       "markup and entities stay; the empty line and the tab go"},
      {"\r\n\r\nText", "Text", "the body never begins with a line end"},
      {"a\r\n \r\nb", "a\r\n \r\nb", "a line holding a space is not empty"},
      {"a\n\r\n\rb", "a\nb", "a run of line ends collapses to its first byte"},
      {"a\rb\r\n", "a\rb\r\n", "a carriage return inside a line with text is kept"},
      {"x\0y"s, "x\0y"s, "a zero byte is text like any other"},
      {"<?x ?>\r\n<b", "<?x ?>\r\n<b", "no tag, server block or unterminated tag is interpreted"},
      {"\t\t\r\n", "", "tabs and line ends alone give an empty body"},
      {"", "", "an empty page gives an empty body"},
  }, false);
}

// The line rule is the same as without reformatting, so a change to it has to hold in both tables.
// In the first row the opening CR LF meets an empty line and goes, the one after Text stays, and
// the two after that go.
TEST(PlainTextRule, WithReformatLineEndsCollapse) {
  ExpectAll({
      {"\r\n\r\nText\r\n\r\n\r\nMore\r\n", "Text\r\nMore\r\n", "empty lines disappear"},
      {"a\r\n \r\nb", "a\r\n \r\nb", "a line holding a space survives"},
      {"a\tb", "ab", "a tab in text is dropped"},
      {"caf\xE9 \x80\xFF", "caf\xE9 \x80\xFF", "bytes above 0x7F are copied unchanged"},
      {"", "", "an empty page gives an empty body"},
  }, true);
}

// A tag passes only if its collected and upper-cased bytes equal a whole entry, so what collection
// does to a byte decides the outcome. "<B\r>" loses its carriage return and equals "<B>"; "<B\n>"
// becomes "<B >", which equals nothing and is removed.
TEST(TagTranslation, FormattingTagsPassInUpperCase) {
  ExpectAll({
      {"<b>Bold</b>", "<B>Bold</B>", "bold passes, upper-cased"},
      {"<u>1</u><i>2</i><li>3</li><ol>4</ol><hr>", "<U>1</U><I>2</I><LI>3</LI><OL>4</OL><HR>",
       "every passing entry passes"},
      {"<P>Hello</P>\r\n", "Hello\n", "other tags vanish; the CR after a tag is skipped"},
      {"<B >x<BR/>y<br clear=all>", "xy", "attributes or inner spaces stop a tag passing"},
      {"<B\t>x", "<B>x", "a tab inside a tag is skipped"},
      {"<B\r>x", "<B>x", "a carriage return inside a tag is skipped"},
      {"<B\0>x"s, "<B>x", "a zero byte inside a tag is skipped"},
      {"<B\n>x", "x", "a line feed inside a tag is a space, so the tag no longer passes"},
      {"x < y > z", "x  z", "a '<' in running text begins a tag up to the next '>'"},
      {"a<B", "a<B>", "a tag cut off by the page's end is completed with '>'"},
      {"a<", "a", "a lone '<' at the end is an empty tag and vanishes"},
      {"</TITLE>x", "</TITLE>x", "a title end passes when no title is open"},
      {"</SCRIPT>x", "</SCRIPT>x", "a script end passes when no script is open"},
      {"<A NAME=top></A>", "</A>", "an anchor without an address gives only its end"},
  }, true);
}

// After a construct one carriage return and then one form feed may be skipped, in that order, and
// what follows falls under the line rule. For "<BR>\r\n\r\nx" the tag gives a line feed that
// counts as text, the first CR is skipped, the first LF is kept, and the second CR LF meets an
// empty line: the result is "\n\nx".
TEST(TagTranslation, LineEndsAroundTags) {
  ExpectAll({
      {"Line1<BR>\r\nLine2", "Line1\n\nLine2", "the line feed for <BR> counts as text"},
      {"<BR>\r\n\r\nx", "\n\nx", "a body may begin with <BR>'s line feed, and it keeps the next"},
      {"<P>\r\nText", "Text", "a line end after a removed tag at the start is dropped"},
      {"a<P>\r\fb", "ab", "a CR and then a form feed after a tag are both skipped"},
      {"a<P>\f\r\nb", "a\r\nb", "a form feed alone after a tag is skipped too"},
      {"a<P>\r\n\fb", "a\n\fb", "the form feed must follow at once, not after the line feed"},
      {"a<P>\nb", "a\nb", "a line feed after a tag is not skipped"},
      {"a<P>\r\r\nb", "a\r\nb", "only one CR after a tag is skipped"},
      {"a<b\r\n>c", "ac", "in a tag broken by CR LF the LF becomes a space, so it no longer passes"},
  }, true);
}

// The two ends of a script are tested differently: "<SCRIPT" anywhere in a tag opens one, while
// the closing tag must match whole. So "</SCRIPT >" leaves the script open and the 'b' after it is
// lost. The last row also shows that suppressed content does not count as text on the line, as the
// line feed after the end tag is dropped.
TEST(Suppression, ScriptsAndTitleLeaveNothing) {
  ExpectAll({
      {"a<SCRIPT>var x=1;</SCRIPT>b", "ab", "a script's content vanishes"},
      {"a<SCRIPT>x</SCRIPT >b", "a", "only the exact end tag ends a script"},
      {"a<script language=js>x<b>y</b>&amp;</script>b", "ab",
       "any tag containing <SCRIPT begins one; tags and entities inside vanish"},
      {"<TITLE>My <B>page</B></TITLE>Body", "Body", "the title and its tags vanish"},
      {"<SCRIPT><A HREF=x.htm>t</A></SCRIPT>", "", "no link reference inside a script"},
      {"<TITLE><A HREF=x.htm></TITLE>", "", "no link reference inside the title"},
      {"<SCRIPT></TITLE></SCRIPT>x", "x", "a title end inside a script is not written"},
      {"<TITLE>t", "", "a title left open runs to the page's end"},
      {"<SCRIPT>\r\n\r\n</SCRIPT>\r\nx", "x", "line ends inside a script write nothing"},
  }, true);
}

// An opener is looked for in the collected bytes, and once it is complete the text collected so
// far is written and the block begins; that is why "<B<%" comes out whole. Inside the block a '<'
// still starts a tag. In "<% if a<b %>c" that tag runs to the closer's '>', so the closer is not
// seen, the block stays open, and the later "&amp;" is copied undecoded.
TEST(ServerBlocks, CopiedAsTextUpToTheirCloser) {
  ExpectAll({
      {"<?xml version=\"1.0\"?>\r\n<b>x</b>", "<?xml version=\"1.0\"?>\r\n<B>x</B>",
       "an XML declaration is copied whole, CR LF included"},
      {"x <% a > b %> y", "x <% a > b %> y", "the block's text and closer are written"},
      {"<% if a<b %>c<b>d</b>&amp;", "<% if a<B %>c<B>d</B>&amp;",
       "a tag swallows the closer: the block stays open, tags upper-cased, no entity"},
      {"<%x?>y<b>z", "<%x?>y<B>z", "either closer ends a block begun by either opener"},
      {"<?a&amp;?>&amp;", "<?a&amp;?>&", "entities decode again once the block is closed"},
      {"<%<script>%>", "<%<SCRIPT>%>", "inside a block no tag begins a script"},
      {"<% <a href=x> %>", "<% <A HREF=X> %>", "inside a block no link reference is made"},
      {"<B<%x%>", "<B<%x%>", "an opener completed anywhere in a tag ends the collection"},
      {"<\t%x%>", "<%x%>", "a skipped tab does not keep the opener apart"},
      {"<\n%x", "", "a line feed taken as a space does keep it apart"},
      {"<SCRIPT>a<%b%>c</SCRIPT>d", "d", "a block inside a script writes nothing"},
      {"<SCRIPT><%x</SCRIPT>%></SCRIPT>d", "d",
       "the closer is seen inside a script, so the last end tag ends it"},
      {"<%x%", "<%x%", "a closer lead at the page's end closes nothing"},
      {"<% x<b", "<% x<B>", "a tag cut off inside a block is written with its '>'"},
      {"<%<b\xE9x>", "<%<B\xE9X>", "upper-casing maps only ASCII letters"},
  }, true);
}

// Runs of text are copied into the sink's buffer as they are scanned, so a run may
// begin with any room left in it and be cut where the buffer fills.
TEST(PlainTextRule, RunsKeepTheirBytesWhereverTheSinksBufferFills) {
  // The 62 characters hold no markup, tab or line end, so a run must come out unchanged. Run n
  // starts at character n % 62, so neighbouring runs differ and a misplaced copy shows.
  constexpr std::string_view kLetters =
      "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  std::string runs;
  std::string tagged;
  std::string tabbed;
  std::string expected;
  // Run lengths cycle from 1 to 40, so the buffer's end meets runs at shifting offsets. The size
  // is checked on expected, which has three tag bytes a run; with an average run of 20.5 bytes,
  // the tabbed case, which writes the runs alone, still gives about 2.6 buffers.
  for (std::size_t n = 0; expected.size() < 3 * OutputSink::kBufferSize; ++n) {
    std::string run(1 + n % 40, '\0');
    for (std::size_t k = 0; k < run.size(); ++k) run[k] = kLetters[(n + k) % kLetters.size()];
    tagged += run + "<b>";
    tabbed += run + '\t';
    expected += run + "<B>";
    runs += run;
  }
  // At over twice the buffer's size, such a run cannot fit even in an empty buffer, and the second
  // one starts where the first left off.
  const std::string longRun(2 * OutputSink::kBufferSize + 5, 'x');
  EXPECT_TRUE(Convert(tagged, Options(true)) == expected) << "short runs between tags";
  EXPECT_TRUE(Convert(tabbed, Options(false)) == runs) << "short runs between tabs, unformatted";
  EXPECT_TRUE(Convert("<b>" + longRun + "<b>" + longRun, Options(true)) ==
              "<B>" + longRun + "<B>" + longRun)
      << "runs longer than the buffer";
}

// Pages built to make a careless scan quadratic. Each must come out right; how long
// they take is measured by the benchmark, not here.
TEST(LinearCost, PathologicalPagesConvertCorrectly) {
  constexpr std::size_t kSize = std::size_t{4} << 20;
  const std::string filler(kSize, 'x');
  const std::string ampersands(kSize, '&');
  // Each repeat stops one letter short of "<SCRIPT", "<TITLE" and "HREF", and the "%?" follows no
  // '<', so it opens no block. There is no '>' either, so the page is a single tag that the page's
  // end completes and that is then removed.
  std::string nearMisses;
  while (nearMisses.size() < kSize) nearMisses += "<SCRIP<TITL<A HRE%?";
  std::string climbs = "<a href='";
  for (int i = 0; i < 20000; ++i) climbs += "../";
  climbs += "x.htm'>";

  // In the ampersand row each of the four million '&' may start a search for a terminator of its
  // own, so the reach of that search must stay bounded.
  ExpectAll({
      {"a<" + filler, "a", "one unterminated tag takes the rest of the page"},
      {"<%<" + filler, "<%<" + std::string(kSize, 'X') + ">", "and is written whole in a block"},
      {ampersands, ampersands, "an '&' with no terminator in reach is text"},
      {"<" + nearMisses, "", "near misses of every test inside one huge tag"},
  }, true);
  // The page lies only two folders deep, so nearly all of the 20000 climbs find nothing left to
  // remove and must change nothing.
  testing::PageContext context{"a\\b\\p.htm", "D:\\Books\\Garden", "Garden"};
  EXPECT_EQ(Convert(climbs, Options(true, true), context), "<A:X.HTM>")
      << "thousands of ../ climb past the path's start and stop there";
}

// Every state the converter carries from one piece to the next, each in a small page.
// Each page is cut into three pieces at every pair of positions (empty pieces among
// them), and into single bytes; the body must be the one the whole page gives.
TEST(Pieces, AnyCutGivesTheWholePagesBody) {
  struct Row {
    std::string page;
    bool reformat;
    const char* reason;
  };
  const Row rows[] = {
      {"a<b>c</B>d<p class=x>e", true, "tags judged in place, passing and removed"},
      {"x<B\t\r\n>y<b\0r>z", true, "a tag holding bytes collection leaves out or rewrites"},
      {"<a href='../x y.htm#f'>t</a>", true, "a link's tag text, resolved with recursion"},
      {"<script>a<b>&amp;</script>b<title>t</title>c", true, "script and title suppression"},
      {"<?xml?>&amp;<%a%b%>&lt;", true, "server openers and closers cut between their bytes"},
      {"<\t%x?\t>y%>z", true, "an opener and a closer with a tab between their bytes"},
      {"&amp;&eacute;&#233;x&zz;y", true, "entities known and unknown"},
      {"&epsilon;&&a<b>;&a<b", true, "entities declined, and a window swallowing a tag"},
      {"&&&&&&&&&&;&", true, "a run of '&' whose windows overlap"},
      {"R&D is&amp x AT&T\r\nq", true, "space and CR terminators"},
      {"<P>\r\fb&amp;\r\fc<p>\r\n\fd<i>\f\re", true, "the skips after a construct"},
      {"\r\n\r\nText\r\n\r\n\tMore\r\n", true, "the line's text state"},
      {"a<B\n>c<b", true, "a tag left open at the page's end"},
      {"<B>x\r\n\r\n\ty &amp;<%\r\n", false, "without reformatting"},
  };
  for (const Row& row : rows) {
    const auto options = Options(row.reformat, true);
    const testing::PageContext context{"tips\\roses.htm", "D:\\Books\\Garden", "Garden"};
    // The reference is the converter's own output for the uncut page, so this test shows only that
    // cuts make no difference; whether the bytes are right is left to the tables above.
    const std::string whole = Convert(row.page, options, context);
    const std::size_t size = row.page.size();
    // A page of s bytes is converted (s + 1)(s + 2) / 2 times, 231 times for 20 bytes, so new rows
    // should stay short. Equal positions, and cuts at 0 or at the size, give the empty pieces.
    for (std::size_t first = 0; first <= size; ++first) {
      for (std::size_t second = first; second <= size; ++second) {
        ASSERT_EQ(testing::ConvertInPieces(row.page, {first, second}, options, context), whole)
            << row.reason << ": cut at " << first << " and " << second;
      }
    }
    // The cuts are 0, 1, 2 and on to size - 1, so an empty piece comes first and then one piece
    // for each byte.
    std::vector<std::size_t> bytes(size);
    for (std::size_t k = 0; k < size; ++k) bytes[k] = k;
    EXPECT_EQ(testing::ConvertInPieces(row.page, bytes, options, context), whole)
        << row.reason << ": one byte a piece";
  }
}

// A piece converted apart is used only when SameCarry takes the state it began from for
// the one pass's: a "same" that is wrong loses bytes, a "different" costs a conversion.
TEST(Pieces, SameCarryTellsApartOpenTagsThatGiveOtherBytes) {
  struct Row {
    const char* a;
    const char* b;
    bool same;
    const char* reason;
  };
  // What counts is whether later bytes could still give different output. "<scr" may grow into a
  // script's opening where " scr" cannot, and after "<b<" a '%' would complete an opener where
  // after "<bc" it would not. Text before the open tag is already written, so "x" and "yy" do not
  // matter.
  const Row rows[] = {
      {"x<b", "yy<b", true, "the same open tag after other text"},
      {"<a href=x1z", "<a href=x2z", false, "kept texts that differ past their first bytes"},
      {"<a<<b", "<a<b", false, "kept texts that differ in their count of '<'"},
      {"<script><bc", "<script><xc", false, "in a script, tags short enough to equal an entry"},
      {"<script><abcdefghij1k", "<script><abcdefghij2k", true,
       "in a script, past the longest entry the bytes no longer count"},
      {"<script><abcdefgh<scr", "<script><abcdefghi scr", false, "an opening forming in one"},
      {"<script><abcdefgh<title", "<script><abcdefgh<a", false, "openings found"},
      {"<% <b", "<% <c", true, "in a server block the text is written already"},
      {"<% <b<", "<% <bc", false, "but its last byte may begin an opener"},
  };
  const PageContext context{"p.htm", "site", "site", false};
  for (const Row& row : rows) {
    PageConverter a, b;
    // Both converters write to this one sink because its bytes are not checked.
    OutputSink out;
    a.Begin(context, true);
    b.Begin(context, true);
    // Finish is not called, since the state to compare is the one held between two pieces, with
    // the tag still open.
    a.Feed(out, row.a, std::string_view(row.a).size());
    b.Feed(out, row.b, std::string_view(row.b).size());
    EXPECT_EQ(SameCarry(a.Carried(), b.Carried()), row.same) << row.reason;
  }
}

TEST(Pieces, BeginDropsWhatAnEarlierPageLeftOpen) {
  // Each earlier page stops where the converter holds something for its next piece;
  // the probe page after it must come out as it does on a fresh converter.
  struct Row {
    const char* open;
    const char* reason;
  };
  const Row rows[] = {
      {"<title>", "the title"},
      {"<script>", "a script"},
      {"<?x", "a server block"},
      {"<%x%", "a server closer's lead"},
      {"&am", "an entity's first bytes"},
      {"<b\r", "an open tag"},
      {"<b>", "the skip after a construct"},
      {"<b>\r", "the form feed of that skip"},
      {"text", "the line's text"},
  };
  // On a fresh converter the carriage return meets an empty line and goes, the rest is text, and
  // "&amp;" decodes, which gives "\f>x&y". The bytes are picked to expose leftovers: a line with
  // text would keep the carriage return, a pending skip would take the form feed too, a held '%'
  // would join the '>' into a closer, an open block would leave the entity undecoded, and an open
  // title or script would swallow it all.
  const std::string probe = "\r\f>x&amp;y";
  const PageContext context{"p.htm", "site", "site", false};
  for (const Row& row : rows) {
    OutputSink out;
    PageConverter converter;
    converter.Begin(context, true);
    converter.Feed(out, row.open, std::string_view(row.open).size());
    // Some openings write bytes of their own, as "<b>" does, so the comparison starts after them.
    // The size is taken before the second Begin, so anything Begin itself wrote would fail the
    // test.
    const std::size_t before = out.Text().size();
    converter.Begin(context, true);
    converter.Feed(out, probe.data(), probe.size());
    converter.Finish(out);
    EXPECT_EQ(out.Text().substr(before), "\f>x&y") << row.reason << " carried over";
  }
}

// The name is changed in place, a backslash to '/' and a space to '-', with its length and letter
// case kept; the upper case seen in link references is not made here.
TEST(NormalizeName, RewritesSeparatorsAndSpaces) {
  std::string name = "Sub\\my page.html";
  NormalizeName(name);
  EXPECT_EQ(name, "Sub/my-page.html");
}

}  // namespace
}  // namespace quillox
