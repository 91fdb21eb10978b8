// A book in one character set: each page's encoding found, its text decoded, the
// entities read as references, and the body written in UTF-8 or windows-1252.

#include <gtest/gtest.h>

#include <clocale>
#include <string>
#include <vector>

#include "engine/book_encoder.h"
#include "engine/book_names.h"
#include "engine/page_encoding.h"
#include "tests/engine/convert_support.h"

namespace quillox {
namespace {

using namespace std::string_literals;
using testing::Convert;
using testing::ConvertInPieces;
using testing::Options;

// The first argument turns reformatting on, which is why tags come out in upper case in the bodies
// expected below.
const ConversionOptions kUtf8 = Options(true, false, BookCharset::Utf8);
const ConversionOptions kWindows1252 = Options(true, false, BookCharset::Windows1252);

// The bytes after a declaration are often chosen to contradict it. In the page declared utf-8, the
// lone 0xE9 would make the UTF-8 test answer windows-1252, so the expected result can only come
// from the declaration.
TEST(PageEncoding, MarkThenDeclarationThenUtf8Test) {
  // The meta tag it is joined to has 21 bytes, and 1,003 + 21 = 1,024, so its '>' is the last byte
  // the scan sees. One more 'x' moves the '>' to byte 1,025 and the declaration no longer counts.
  const std::string pad(1003, 'x');
  struct Row {
    // Pages with zero bytes are written with the s suffix, which keeps the full length; a plain
    // literal would end at its first zero.
    std::string page;
    Encoding expected;
    const char* reason;
  } rows[] = {
      {"\xEF\xBB\xBF<meta charset=shift_jis>", Encoding::Utf8, "the UTF-8 mark wins over a declaration"},
      {"\xFF\xFE<\0p\0"s, Encoding::Utf16Le, "the UTF-16LE mark"},
      {"\xFE\xFF\0<\0p"s, Encoding::Utf16Be, "the UTF-16BE mark"},
      {"<\0?\0x\0m\0l\0"s, Encoding::Utf16Le, "UTF-16LE sniffed from \"<?x\""},
      {"\0<\0?\0x\0m\0l"s, Encoding::Utf16Be, "UTF-16BE sniffed from \"<?x\""},
      {"<meta charset=\"utf-8\">caf\xE9", Encoding::Utf8, "a declaration wins over the test"},
      {"<META CharSet='Shift_JIS'>", Encoding::ShiftJis, "any case, single quotes"},
      {"<meta charset=latin1>caf\xC3\xA9", Encoding::Windows1252, "latin1 names windows-1252"},
      {"<meta/charset=iso-8859-1>", Encoding::Windows1252, "a slash before the attribute"},
      {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=euc-jp\">", Encoding::EucJp,
       "the pragma with its content"},
      {"<meta content='text/html;charset=\"gb2312\"' http-equiv=content-type>", Encoding::Gbk,
       "content before the pragma, its label in quotes"},
      {"<meta content=\"text/html; charset=euc-jp\">caf\xC3\xA9", Encoding::Utf8,
       "content without the pragma declares nothing"},
      {"<meta charset=utf-16>caf\xE9", Encoding::Utf8, "a UTF-16 label is read as UTF-8"},
      {"<meta charset=x-user-defined>caf\xC3\xA9", Encoding::Windows1252,
       "x-user-defined is read as windows-1252"},
      {"<meta charset=klingon>caf\xC3\xA9", Encoding::Utf8, "an unknown label: the test decides"},
      {"<meta charset=klingon><meta charset=euc-kr>", Encoding::EucKr, "the scan goes on after it"},
      {"<!-- a > b <meta charset=euc-kr> -->caf\xE9", Encoding::Windows1252, "a comment, '>' and all, is passed over"},
      {"<html><title>x</title><meta charset=euc-kr>", Encoding::EucKr, "other tags before the meta"},
      {"<div title=\"<meta charset=euc-kr>\">caf\xE9", Encoding::Windows1252,
       "an attribute's value is no meta"},
      {"<?xml version=\"1.0\" encoding=\"euc-kr\"?><p>", Encoding::EucKr, "an XML declaration"},
      {"<?xml version=\"1.0\"?><meta charset=euc-jp>", Encoding::EucJp, "a meta after it wins"},
      {pad + "<meta charset=euc-jp>", Encoding::EucJp, "a meta whose '>' is the 1,024th byte"},
      {pad + "x<meta charset=euc-jp>caf\xC3\xA9", Encoding::Utf8, "one that ends past 1,024 bytes"},
      {"caf\xC3\xA9", Encoding::Utf8, "well-formed UTF-8"},
      {"caf\xE9", Encoding::Windows1252, "a Latin-1 byte"},
      {"\x93quoted\x94", Encoding::Windows1252, "windows-1252's quotes"},
      {"caf\xC3", Encoding::Windows1252, "a sequence cut at the end is not UTF-8"},
      {"\xED\xA0\x80", Encoding::Windows1252, "nor is a surrogate"},
      {"plain", Encoding::Windows1252, "ASCII alone says nothing"},
      {"", Encoding::Windows1252, "nor does an empty page"},
  };
  for (const Row& row : rows) EXPECT_EQ(DetectEncoding(row.page, true), row.expected) << row.reason;
  // The second argument switches the search for declarations off, so the euc-jp label is passed
  // over and the well-formed 0xC3 0xA9 decides.
  EXPECT_EQ(DetectEncoding("<meta charset=euc-jp>caf\xC3\xA9", false), Encoding::Utf8)
      << "the signature has no prescan";
}

// Each row holds a page, its expected body and a reason. Literals are split before "caf" and "b"
// because a hex escape takes every hex digit that follows it. In the UTF-16LE row the units 0xD83D
// and 0xDE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, four bytes in UTF-8. A broken sequence
// costs only its own bytes: after 0xE9 the 'z' is kept.
TEST(BookCharset, PagesDecodedIntoUtf8) {
  testing::ExpectBodies(
      {
          {"caf\xC3\xA9", "caf\xC3\xA9", "UTF-8 stays"},
          {"\xEF\xBB\xBF" "caf\xC3\xA9", "caf\xC3\xA9", "the mark is consumed"},
          {"caf\xE9 \x93q\x94 \x81", "caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D \xC2\x81", "windows-1252, a hole too"},
          {"\xFF\xFE" "a\0\xE9\0=\xD8\0\xDE"s, "a\xC3\xA9\xF0\x9F\x98\x80", "UTF-16LE with a surrogate pair"},
          {"\xFE\xFF\0a\xD8\x3D\0b"s, "a\xEF\xBF\xBD" "b", "a lone high surrogate"},
          {"\xFE\xFF\0a\0"s, "a\xEF\xBF\xBD", "an odd byte at the end"},
          {"<meta charset=utf-8>a\xE9z\xC3", "a\xEF\xBF\xBDz\xEF\xBF\xBD", "errors and a cut end, declared UTF-8"},
          {"<meta charset=shift_jis>\x93\xFA\x96\x7B", "\xE6\x97\xA5\xE6\x9C\xAC", "Shift_JIS through iconv"},
          {"<meta charset=shift_jis>\x93\xFA\xA0\x93", "\xE6\x97\xA5\xEF\xBF\xBD\xEF\xBF\xBD",
           "an illegal byte, then a sequence cut at the end"},
          {"<meta charset=iso-2022-kr>abc", "\xEF\xBF\xBD", "replacement: one U+FFFD for the page"},
          {"<meta charset=euc-kr>\xB0\xA1 <b>x</b>", "\xEA\xB0\x80 <B>x</B>", "the rules run over decoded text"},
      },
      kUtf8);
  // The tag keeps its lower case here, but the tab and one of the two line ends still go.
  EXPECT_EQ(Convert("caf\xE9\t\r\n\r\n<b>", Options(false, false, BookCharset::Utf8)), "caf\xC3\xA9\r\n<b>")
      << "without reformatting the page is still decoded";
}

// The window for a reference is 33 bytes with '&' and ';' included: the longest name has 31
// letters and just fits. Numbers from 0x80 to 0x9F go through the windows-1252 index, so &#150;,
// which is 0x96, gives U+2013. The 20-digit number is more than 64 bits can hold and must end as
// U+FFFD, not as some wrapped value. "&lt;b&gt;" stays in lower case, while a real tag would come
// out as "<B>".
TEST(BookCharset, ReferencesDecodedAsTheStandardReadsThem) {
  testing::ExpectBodies(
      {
          {"&#39;a&#39;", "'a'", "the quote the Latin-1 table lacks"},
          {"&rsquo;&minus;", "\xE2\x80\x99\xE2\x88\x92", "named references outside Latin-1"},
          {"&nbsp;&eacute;&#233;", "\xC2\xA0\xC3\xA9\xC3\xA9", "Latin-1 ones as UTF-8"},
          {"&AMP; &amp x", "& &x", "any form the standard has; a space ends it and goes"},
          {"&CounterClockwiseContourIntegral;", "\xE2\x88\xB3", "the longest, 33 bytes, fills the window"},
          {"&xCounterClockwiseContourIntegral;", "&xCounterClockwiseContourIntegral;",
           "34 bytes: no terminator in the window, so text"},
          {"&NotNestedGreaterGreater;", "\xE2\xAA\xA2\xCC\xB8", "two characters"},
          {"&#0;&#xD800;&#xDFFF;&#x110000;&#99999999999999999999;",
           "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD", "0, surrogates, past U+10FFFF"},
          {"&#x80;&#150;&#x81;&#x9D;&#x9f;", "\xE2\x82\xAC\xE2\x80\x93\xC2\x81\xC2\x9D\xC5\xB8",
           "0x80-0x9F by windows-1252's index, holes as themselves"},
          {"&#x1F600;&#X10FFFF;&#0000039;", "\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF'", "an emoji, the last, zeros"},
          {"&#x;&#;&#12a;&#x1G;", "", "malformed numeric references are dropped"},
          {"&bogus; &eacute", " &eacute", "an unknown name is dropped, one cut short is text"},
          {"a&#10;&#10;b&Tab;c", "a\n\nb\tc", "written straight out: the line then has text"},
          {"&#10;x", "\nx", "even at the start of the body"},
          {"<script>&#39;</script><title>&rsquo;</title>", "", "nothing inside a script or the title"},
          {"&lt;b&gt;", "<b>", "markup from references stays text"},
      },
      kUtf8);
}

// One character may give no byte, one or several: U+200B gives nothing, U+2212 gives "-" and
// U+2192 gives "->". A character without a transliteration gives a single '?', even when it takes
// four bytes in UTF-8.
TEST(BookCharset, Windows1252WritingLast) {
  testing::ExpectBodies(
      {
          {"caf\xC3\xA9 \xE2\x80\x9Cq\xE2\x80\x9D", "caf\xE9 \x93q\x94", "the index's characters are bytes"},
          {"&nbsp;&euro;&#x81;", "\xA0\x80\x81", "U+0081 too, which glibc's table lacks"},
          {"&#x2212;1 a&rarr;b", "-1 a->b", "transliterated under the C locale"},
          {"a&#x200B;b", "ab", "a zero-width space gives nothing"},
          {"&#x4E2D; &#x1F600;", "? ?", "what has no transliteration is '?'"},
          {"\x93q\x94", "\x93q\x94", "a windows-1252 page comes back as it was"},
      },
      kWindows1252);
}

// The dialog runs in the user's locale, and glibc transliterates by the locale: under
// C.UTF-8 '≠' would give "!=", under C it gives '?'. The book is the same in any.
TEST(BookCharset, Windows1252TransliteratesAsTheCLocaleWhateverTheLocale) {
  // Copied into a string because a later setlocale call may overwrite the text the returned
  // pointer refers to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // A failed call leaves the locale as it was, so the skip has nothing to restore.
  if (std::setlocale(LC_ALL, "C.UTF-8") == nullptr) GTEST_SKIP() << "no C.UTF-8 locale here";
  testing::ExpectBodies({{"a&ne;b", "a?b", "C's table has no '!=' for it"}}, kWindows1252);
  // The locale belongs to the whole process, so it is put back for the tests that run after this
  // one.
  std::setlocale(LC_ALL, before.c_str());
}

// A link address windows-1252 cannot hold whole keeps its UTF-8, whether the tag was
// judged where it lies or collected first (a line feed in it makes it collected).
TEST(BookCharset, LinkAddressesOutsideWindows1252KeepTheirUtf8) {
  // The address holds U+4E2D, which becomes '?' in ordinary text; in a link that would name a
  // different file. The third page has a '<' inside the unfinished tag, a further way for a tag to
  // reach the writer.
  for (const std::string page : {"<a href=\xE4\xB8\xAD.htm>x</a>", "<a\nhref=\xE4\xB8\xAD.htm>x</a>",
                                 "<a href=\"\xE4\xB8\xAD.htm\" <b>>x</a>"}) {
    const std::string book = Convert(page, kWindows1252);
    // Only the three bytes and the absence of '?' are checked, so the test does not depend on how
    // the rest of the tag is laid out.
    EXPECT_NE(book.find("\xE4\xB8\xAD"), std::string::npos) << page << " gave " << book;
    EXPECT_EQ(book.find('?'), std::string::npos) << page << " gave " << book;
  }
}

// Pieces cut anywhere give the body of the whole page: a cut inside a mark, a UTF-8 or
// UTF-16 sequence, an iconv sequence and a 33-byte window.
TEST(BookCharset, PiecesCutAnywhereGiveTheWholeBody) {
  // The third page ends in a lead byte, which can be judged incomplete only when the page ends,
  // not when a piece does. The iso-2022-jp page switches character sets by escape sequences, so
  // the decoder has to carry its state from one piece to the next. In the UTF-16 page the literal
  // is split before '4' and '1', since "\04" would be read as one octal escape; the s suffix
  // covers all the joined parts.
  const std::string pages[] = {
      "\xEF\xBB\xBF" "caf\xC3\xA9 &CounterClockwiseContourIntegral; &xCounterClockwiseContourIntegral; <b>x</b>",
      "\xFF\xFE" "a\0&\0#\0x\0" "4\0" "1\0;\0=\xD8\0\xDE"s,
      "<meta charset=shift_jis>\x93\xFA\x96\x7B &rarr; \x93",
      "<meta charset=iso-2022-jp>\x1B$B$\"\x1B(B x",
      "a&#10;&#10;b&Tab;<a href=caf\xC3\xA9.htm>x</a>",
  };
  for (const ConversionOptions& options : {kUtf8, kWindows1252}) {
    for (const std::string& page : pages) {
      // The page converted in one go is the reference, so this test checks agreement between the
      // two ways and not the body itself.
      const std::string whole = Convert(page, options);
      // Both ends are included: a cut at 0 or at page.size() gives an empty piece, which must
      // change nothing.
      for (std::size_t cut = 0; cut <= page.size(); ++cut) {
        EXPECT_EQ(ConvertInPieces(page, {cut}, options), whole) << "cut at " << cut << " of " << page;
      }
      std::vector<std::size_t> everyByte;
      // Cuts at 1 to size - 1 make every piece one byte long, so each sequence in the page is
      // split at all its places at once.
      for (std::size_t k = 1; k < page.size(); ++k) everyByte.push_back(k);
      EXPECT_EQ(ConvertInPieces(page, everyByte, options), whole) << "a byte a piece: " << page;
    }
  }
}

// A name is first brought to UTF-8 and then written in the book's character set. Bytes that form
// no valid sequence are read one by one as windows-1252: in the cut sequence 0xE2 becomes U+00E2
// and 0x82 becomes U+201A. When windows-1252 lacks a character, the name stays in UTF-8, with no
// '?' and no transliteration, since either would make it a different name.
TEST(BookNames, Utf8WithStrayBytesReadAsWindows1252) {
  struct Row {
    std::string name;
    std::string utf8;
    std::string windows1252;
    const char* reason;
  } rows[] = {
      {"caf\xC3\xA9.htm", "caf\xC3\xA9.htm", "caf\xE9.htm", "a UTF-8 name"},
      {"caf\xE9.htm", "caf\xC3\xA9.htm", "caf\xE9.htm", "a Latin-1 name"},
      {"\x81\x93.htm", "\xC2\x81\xE2\x80\x9C.htm", "\x81\x93.htm", "windows-1252 bytes, a hole too"},
      {"\xE2\x82x", "\xC3\xA2\xE2\x80\x9Ax", "\xE2\x82x", "a cut sequence: each byte alone"},
      {"\xE4\xB8\xAD.htm", "\xE4\xB8\xAD.htm", "\xE4\xB8\xAD.htm", "not in windows-1252: kept in UTF-8"},
      {"\xE2\x86\x92.htm", "\xE2\x86\x92.htm", "\xE2\x86\x92.htm", "never transliterated, so no '->'"},
  };
  for (const Row& row : rows) {
    const std::string utf8 = NameAsUtf8(row.name);
    EXPECT_EQ(utf8, row.utf8) << row.reason;
    // A new sink for each row, so that its text holds this name alone.
    OutputSink out;
    // Takes the UTF-8 form from the step before, not the raw name; for the Latin-1 row the two
    // steps together give back the original bytes.
    WriteBookName(out, utf8, BookCharset::Windows1252);
    EXPECT_EQ(out.Text(), row.windows1252) << row.reason;
  }
}

}  // namespace
}  // namespace quillox
