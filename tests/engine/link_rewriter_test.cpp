// Link rewriting: value extraction, the absolute test, resolution against the page's
// folder with recursion, the fragment cut and the reference written into the body.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/link_rewriter.h"
#include "tests/engine/convert_support.h"

namespace quillox {
namespace {

using testing::Convert;
using testing::Options;
using testing::PageContext;

// Small pages go through the whole converter with reformatting on, and the complete body is
// compared, so a row also fixes what happens to the text around its link. Without recursion the
// link's value is written upper-cased but unresolved. With recursion the page's folder, built from
// the context's source folder, folder name and relative path, goes in front of it and keeps its
// own letter case. That difference in case shows which part of an expected target came from the
// folder and which from the link. Tests whose rows share one context pass through this helper;
// those that vary the folder by row call Convert themselves.
void ExpectAll(const std::vector<testing::PageCase>& cases, bool recurse,
               const PageContext& context) {
  testing::ExpectBodies(cases, Options(true, recurse), context);
}

TEST(LinkRewriting, WithoutRecursionTheValueStaysRelative) {
  // The empty context at the end of the call stands for the default page in the folder Garden. No
  // expected target holds that name, which shows that the folder plays no part when recursion is
  // off.
  ExpectAll({
      {"<a href=x.htm>t</a>", "<A:X.HTM>t</A>", "an unquoted address"},
      {"<a href='x.htm'>t</a>", "<A:X.HTM>t</A>", "single quotes"},
      {"<a href=\"x.htm\">t</a>", "<A:X.HTM>t</A>", "double quotes"},
      {"<a href = 'y.htm' target=_top>", "<A:Y.HTM>", "spaces around '=' and later attributes"},
      {"<a\r\nhref='y.htm'>", "<A:Y.HTM>", "a tag broken over two lines"},
      {"<a href='page.asp?a=1'>", "<A:PAGE.ASP?A1>", "an '=' in the address is lost"},
      {"<a href='my page.htm'>", "<A:MY>", "a space ends the address"},
      {"<a href=\"it's.htm\">", "<A:IT>", "a quote of the other kind ends it too"},
      {"<a href=x.htm#s>", "<A:X.HTM>", "the fragment is cut"},
      {"<a href=a#b/../c#d>", "<A:A>", "at the first '#', whatever follows it"},
      {"<a href='x.htm#s'>", "<A:X.HTM>", "also inside quotes"},
      {"<a href>", "<A:>", "no '=': an empty target"},
      {"<a href=''>", "<A:>", "empty quotes"},
      {"<a href=>", "<A:>", "nothing after '='"},
      {"<a href=x.htm", "<A:X.HTM>", "a link tag cut off by the page's end"},
      {"<area shape=rect href='map.htm'>", "<A:MAP.HTM>", "any tag with <A and HREF is a link"},
      {"<a name=top>x</a>", "x</A>", "an anchor without HREF writes only its end tag"},
      {"<a href='..\\x.htm'>", "<A:../X.HTM>", "the backslash is normalised, nothing resolved"},
      {"<a href='Http://Host/A b.htm#f'>", "<A:HTTP://HOST/A>", "an absolute address, upper-cased"},
      {"<a title='see there' href=x.htm>", "<A:X.HTM>", "HREF need not come first"},
      {"<a href=caf\xE9.htm>", "<A:CAF\xE9.HTM>", "bytes above 0x7F keep their case"},
      {"\r\n<a href=x>\r\n\r\ny", "<A:X>\ny", "the reference is text for the line-end rule"},
  }, false, {});
}

TEST(LinkRewriting, WithRecursionTargetsResolveAgainstThePageFolder) {
  // The folder part for this page is Garden/tips/: the source folder's name, then the relative
  // path up to its last separator, with the backslash turned into a slash.
  const PageContext tips{"tips\\roses.htm", "D:\\Books\\Garden", "Garden"};
  // Each ../ takes one level off Garden/tips/, so one leaves Garden/ and two leave nothing. Text
  // before the last ../ is dropped without counting as a level: a/../b.htm climbs once and gives
  // Garden/B.HTM. Skipped bytes are gone before the climbs are counted, which is why .=./x.htm
  // climbs as ../x.htm does.
  ExpectAll({
      {"<a href=other.htm>", "<A:Garden/tips/OTHER.HTM>", "a sibling page"},
      {"<a href=../index.htm>", "<A:Garden/INDEX.HTM>", "one level up"},
      {"<a href=../../up.htm>", "<A:UP.HTM>", "exactly to the source folder's parent"},
      {"<a href=sub\\y.htm>", "<A:Garden/tips/SUB/Y.HTM>", "backslashes normalised"},
      {"<a href=a/../b.htm>", "<A:Garden/B.HTM>", "text before the last ../ is discarded"},
      {"<a href=./c.htm>", "<A:Garden/tips/./C.HTM>", "./ has no meaning of its own"},
      {"<a href=#top>", "<A:Garden/tips/>", "a bare fragment leaves the folder"},
      {"<a href=other.htm#s>", "<A:Garden/tips/OTHER.HTM>", "the fragment is cut after resolving"},
      {"<a href=a#b/../c.htm#d>", "<A:Garden/C.HTM>",
       "a '#' before the last ../ is discarded with its text, the one after it cuts"},
      {"<a href=..\\x.htm>", "<A:Garden/X.HTM>", "a backslash climbs like a slash"},
      {"<a href='.=./x.htm'>", "<A:Garden/X.HTM>", "a ../ split by a skipped byte climbs"},
      {"<a href=.../..../x.htm>", "<A:X.HTM>", "each ../ ending a run of dots climbs once"},
      {"<a href=long/../x.htm#f>t<a href=y>", "<A:Garden/X.HTM>t<A:Garden/tips/Y>",
       "a link's marks and bytes are its own, not the link's before"},
      {"<a href=http://h/x.htm#s>", "<A:HTTP://H/X.HTM>", "absolute addresses are not resolved"},
      {"<a href=mailto:me@h>", "<A:Garden/tips/MAILTO:ME@H>", "other schemes resolve as relative"},
      {"<a href=../../../../x.htm>", "<A:X.HTM>", "climbing above the parent keeps the rest"},
      {"<a href = \"..\\Sub\\p.htm#top\" target=x>", "<A:Garden/SUB/P.HTM>",
       "the worked example of the extraction's comment"},
  }, true, tips);

  // With no sub-folder in the relative path the folder part is Garden/ alone. One ../ empties it,
  // so the GARDEN in the second row comes from the link's own text and is upper-cased.
  const PageContext top{"roses.htm", "D:\\Books\\Garden", "Garden"};
  ExpectAll({
      {"<a href=other.htm>", "<A:Garden/OTHER.HTM>", "a page at the top of the folder"},
      {"<a href=../Garden/x.htm>", "<A:GARDEN/X.HTM>", "up and back down keeps the link's case"},
  }, true, top);
}

TEST(LinkRewriting, TheFragmentCutCanFallInTheFolderPart) {
  // The target is written from the page folder's part and the link's own text; a '#'
  // in a folder name cuts there, dropping the link's text, as one joined text would.
  struct Row {
    // Holds views, not copies. The rows fill it from string literals, which outlive the test.
    PageContext context;
    const char* page;
    const char* expected;
    const char* reason;
  };
  // In the first row the joined text is Gar#den/ followed by the link, and the first '#' falls
  // after Gar, so o.htm is lost with the rest. In the last row the '#' belongs to the parent
  // /b#x/, which is taken off before the fragment is looked for; searching the full path would cut
  // there and lose the whole target.
  const Row rows[] = {
      {{"p.htm", "/books/Gar#den", "Gar#den"}, "<a href=o.htm#s>", "<A:Gar>",
       "a '#' in the source folder's own name"},
      {{"t#ips/p.htm", "/books/Garden", "Garden"}, "<a href=o.htm>", "<A:Garden/t>",
       "a '#' in a sub-folder of the page's path"},
      {{"t#ips/p.htm", "/books/Garden", "Garden"}, "<a href=../o.htm#s>", "<A:Garden/O.HTM>",
       "climbing leaves the '#' behind, so the link's own fragment is cut"},
      {{"p.htm", "/b#x/Garden", "Garden"}, "<a href=o.htm#s>", "<A:Garden/O.HTM>",
       "a '#' in the parent goes with the cut"},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(Convert(row.page, Options(true, true), row.context), row.expected) << row.reason;
  }
}

TEST(LinkRewriting, FolderForms) {
  struct Row {
    const char* folder;
    // Given apart from the folder and not always its last part: it is empty in the row whose
    // folder ends in a separator.
    const char* name;
    const char* relativePath;
    const char* page;
    const char* expected;
    const char* reason;
  };
  // In the first row the folder has 22 bytes and its name 6, so 16 bytes go and the second Garden
  // stays, not the first. With the empty name all 14 bytes of the folder go, and only the slash
  // that joins it to the page is left. The six climbs from /home/u/garden/a/b/ meet five levels,
  // and the sixth changes nothing.
  const Row rows[] = {
      {"C:\\Garden\\Books\\Garden", "Garden", "p.htm", "<a href=o.htm>", "<A:Garden/O.HTM>",
       "the cut counts bytes, not folder names"},
      {"C:/Books/Garden", "Garden", "p.htm", "<a href=o.htm>", "<A:Garden/O.HTM>",
       "forward slashes"},
      {"site", "site", "p.htm", "<a href=o.htm>", "<A:site/O.HTM>", "a folder without separator"},
      {"site", "site", "p.htm", "<a href=../o.htm>", "<A:O.HTM>",
       "climbing out of it keeps the rest"},
      {"/home/u/garden", "garden", "a/b/p.htm", "<a href=../../../../../../o.htm>", "<A:O.HTM>",
       "climbing past the path's start stops there"},
      {"/home/u/garden", "garden", "a/p.htm", "<a href=../../../o.htm>", "<A:O.HTM>",
       "one level above the parent keeps the rest"},
      {"/home/u/garden", "garden", "a/p.htm", "<a href=../../../../o.htm>", "<A:O.HTM>",
       "climbing to the root keeps the rest"},
      {"c:\\books\\site\\", "", "index.htm", "<a href=x.htm>", "<A:/X.HTM>",
       "a folder ending in a separator gives names with a leading slash"},
      {"D:\\Books\\Garden", "Garden", "tips/deep/p.htm", "<a href=../x.htm>",
       "<A:Garden/tips/X.HTM>", "a relative path with forward slashes"},
  };
  for (const Row& row : rows) {
    const PageContext context{row.relativePath, row.folder, row.name};
    EXPECT_EQ(Convert(row.page, Options(true, true), context), row.expected) << row.reason;
  }
}

// Recursion is off here so that the targets show the extracted value alone, with no folder part
// before it.
TEST(LinkRewriting, ValueExtractionQuotesSpacesAndEquals) {
  // Quotes are counted, not paired. In 'A"B' the first quote is passed over, A is taken and the
  // double quote, being the second, ends the value before B. A space is skipped only while nothing
  // has been taken yet; after that it ends the value.
  ExpectAll({
      {"<A HREF==X>", "<A:X>", "'=' is skipped wherever it stands"},
      {"<A HREF='A\"B'>", "<A:A>", "the second quote of either kind ends the value"},
      {"<A HREF=' X'>", "<A:X>", "a space before the value begins is skipped"},
      {"<A HREF X=Y>", "<A:Y>", "the first '=' after HREF counts, whatever precedes it"},
      {"<A TITLE=Z HREF>", "<A:>", "an '=' before HREF does not count"},
  }, false, {});
}

// What users meet with schemes: only "http:" marks an address as absolute, wherever
// in the value it stands.
TEST(LinkRewriting, OnlyHttpCountsAsAbsolute) {
  // A sub-folder with recursion on makes the outcome visible: a target that starts with
  // Garden/tips/ was treated as relative, and one without any folder part as absolute.
  const PageContext tips{"tips\\roses.htm", "D:\\Books\\Garden", "Garden"};
  // The test looks at the extracted value, not the raw tag. HT=TP: has lost its '=' by then and
  // reads HTTP:, and so does HTTP': once its first quote is passed over. In HTTPS: the S stands
  // between the P and the colon, so the five characters never meet.
  ExpectAll({
      {"<a href=https://h/x.htm>", "<A:Garden/tips/HTTPS://H/X.HTM>",
       "\"HTTPS:\" does not hold \"HTTP:\", so a secure address resolves like a relative one"},
      {"<a href=HTTPS://h/x.htm#f>", "<A:Garden/tips/HTTPS://H/X.HTM>",
       "and is cut at its fragment after resolving"},
      {"<a href='go.htm?to=http://h/x.htm'>", "<A:GO.HTM?TOHTTP://H/X.HTM>",
       "a relative link holding \"http:\" in its query counts as absolute and is not resolved"},
      {"<a href=../go.htm?u=Http:x>", "<A:../GO.HTM?UHTTP:X>",
       "so its \"../\" climbs nothing, in any letter case"},
      {"<a href='HT=TP://h/x'>", "<A:HTTP://H/X>",
       "\"http:\" split by a skipped byte in the tag counts"},
      {"<a href=HTTP'://h/x'>", "<A:HTTP://H/X>", "and split by the first quote"},
  }, true, tips);
}

}  // namespace
}  // namespace quillox
