// Tags longer than a read piece and than what the converter keeps in memory: each gives
// the bytes a short tag gives, whole, fed in pieces, and through the pipeline with one
// worker and with several (its pieces converted apart and put together).

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/chapter_pipeline.h"
#include "engine/held_text.h"
#include "engine/page_converter.h"
#include "tests/engine/convert_support.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

TEST(LongTags, GiveTheBytesOfShortOnes) {
  // The filler below spans two and a half pieces, so with this inequality it outgrows the memory
  // limit as well as the piece. If the limit were raised past a piece, the rows might no longer
  // take the path they are meant to test.
  static_assert(PageReader::kPieceSize > HeldText::kMemoryBytes);
  const std::size_t n = 2 * PageReader::kPieceSize + PageReader::kPieceSize / 2;
  const std::string filler(n, 'x');
  const std::string upper(n, 'X');
  std::string broken = filler;  // the same bytes with tabs that collection leaves out
  for (std::size_t at = 100; at < broken.size(); at += 1000) broken[at] = '\t';
  std::string brokenUpper;
  // Builds the upper-cased filler without its tabs, so it is shorter than upper by one byte for
  // each tab at 100, 1100, 2100 and so on.
  for (char c : broken) {
    if (c != '\t') brokenUpper += c == 'x' ? 'X' : c;
  }
  struct Row {
    std::string page, expected;
    const char* reason;
  };
  // The pages lie directly in the tree's root, so a plain x.htm comes out under the folder name as
  // Books/X.HTM. In the two straddling rows, kMemoryBytes - 2 fillers and ".." fill the first step
  // exactly and leave '/' to open the second; kMemoryBytes - 4 fillers and "http" do the same for
  // ':'.
  const std::vector<Row> rows = {
      {"a<" + filler, "a", "an open tag to the page's end"},
      {std::string(n, '<') + ">c", "c", "a tag of nothing but '<'"},
      {"<a href=" + filler + ">t", "<A:Books/" + upper + ">t", "a long address"},
      {"<a href=" + broken + ">t", "<A:Books/" + brokenUpper + ">t", "a long address collected"},
      {"<a href='" + filler + "/../x.htm#f'>", "<A:X.HTM>", "a climb after a long address"},
      {"<a href=x.htm#" + filler + ">", "<A:Books/X.HTM>", "a long fragment"},
      {"<x" + filler + "<?y?>", "<X" + upper + "<?y?>",
       "an opener after a long text writes it all"},
      {"<script><" + filler + "<%x%></script>b", "b", "and inside a script nothing"},
      {"<p title=" + filler + "<script>a</script>b", "b", "a script opening after a long text"},
      {"<p title=" + filler + " href=y.htm <a>t", "<A:Books/Y.HTM>t",
       "a link's keyword and opening after a long text"},
      {"<p title=" + std::string(16373, 'x') + "href=y.htm " + filler + "<a>t", "<A:Books/Y.HTM>t",
       "a keyword that a long text read back in parts cuts in two"},
      // The address is taken into memory a limit's worth at a time; these marks straddle
      // the first step.
      {"<a href='" + std::string(HeldText::kMemoryBytes - 2, 'x') + "../y.htm'>", "<A:Y.HTM>",
       "a climb whose '/' begins a step"},
      {"<a href='" + std::string(HeldText::kMemoryBytes - 4, 'x') + "http://y'>",
       "<A:" + std::string(HeldText::kMemoryBytes - 4, 'X') + "HTTP://Y>",
       "so does \"http:\"'s ':'"},
      {"<%<" + filler + "%>", "<%<" + upper + "%>", "a long tag in a server block"},
  };
  const PageSettings settings{"D:\\Books", "Books", true, true};
  testing::TempTree tree;
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    paths.push_back(tree.Write(std::to_string(i) + ".html", rows[i].page));
  }
  // Each PageWork points at a string in paths and views its bytes, so paths must be complete
  // before this loop: a later push_back could move the strings and leave both dangling.
  std::vector<PageWork> work;
  for (const std::string& path : paths) {
    work.push_back({&path, std::string_view(path).substr(tree.Root().size() + 1)});
  }
  const auto options = testing::Options(true, true);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(rows[i].reason);
    const testing::PageContext context{work[i].relativePath, settings.folderText,
                                       settings.folderName};
    // Comparing inside EXPECT_TRUE keeps a failure from printing two huge strings; the trace names
    // the row instead.
    EXPECT_TRUE(testing::Convert(rows[i].page, options, context) == rows[i].expected) << "whole";
    std::vector<std::size_t> cuts;
    // Cuts fall at 1, 999984, 1999967 and on, so the first piece is a single byte and parts a
    // leading '<' from its tag.
    for (std::size_t at = 1; at < rows[i].page.size(); at += 999'983) cuts.push_back(at);
    EXPECT_TRUE(testing::ConvertInPieces(rows[i].page, cuts, options, context) == rows[i].expected)
        << "in pieces";
  }
  for (unsigned workers : {1u, 8u}) {
    ChapterPipeline pipeline(work, settings, workers, {});
    // Bodies are matched to rows by position alone, so the pipeline must give them in the order of
    // work.
    for (std::size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(std::string(rows[i].reason) + ", " + std::to_string(workers) + " workers");
      OutputSink out;
      std::string reason;
      ASSERT_TRUE(pipeline.WriteNextBody(out, reason)) << reason;
      EXPECT_TRUE(out.Text() == rows[i].expected);
    }
  }
}

}  // namespace
}  // namespace quillox
