/*
 * Checks how an ini file becomes a list of extensions and how paths are then tested against that
 * list. Each test writes its own ini bytes into a temporary folder, loads them and compares the
 * entries, or asks about sample paths. A recording host takes the place of the dialog, so a test
 * can see both the messages and the request to end. One test uses the process-wide list through
 * its free functions, and the others build a list of their own.
 */
#include "discovery/extension_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

struct RecordingListHost : ExtensionListHost {
  void ShowStopMessage(const std::string& text, const std::string& title) override {
    // Title and text are joined with '|', so a single string comparison checks both and a swap of
    // the two arguments shows.
    messages.push_back(title + "|" + text);
  }
  void EndMainDialog() override { ++ends; }
  std::vector<std::string> messages;
  int ends = 0;
};

struct IniCase {
  const char* reason;
  std::string bytes;
  std::vector<std::string> entries;
};

TEST(ExtensionListLoad, ParsesLinesIntoEntries) {
  // Used to show the cut: 1,500 letters give one piece of 1,023 and one of 477.
  const std::string a1023(1023, 'a');
  const std::vector<IniCase> cases = {
      {"lowered, spaces stripped, CR LF ends a line", "HTML\r\n htm \r\n", {"html", "htm"}},
      {"spaces go even between letters", "h t m l\n", {"html"}},
      {"blank lines are kept as empty entries", "\n\r\n", {"", ""}},
      {"a long line is cut into 1,023-byte pieces", std::string(1500, 'a') + "\n",
       {a1023, std::string(477, 'a')}},
      {"a full piece leaves its line end for an empty entry", a1023 + "\nhtm\n", {a1023, "", "htm"}},
      {"CR LF counts as one byte, as text mode reads it", a1023 + "\r\n", {a1023, ""}},
      {"a section header is just an entry", "[extensions]\n", {"[extensions]"}},
      {"a tab stays in the entry", "\thtml\n", {"\thtml"}},
      {"a lone CR ends the entry; the rest of the line is ignored", "html\rjunk\nhtm", {"html", "htm"}},
      {"duplicates stay, last line needs no line end", "htm\nhtm", {"htm", "htm"}},
  };
  testing::TempTree tree;
  for (const IniCase& c : cases) {
    SCOPED_TRACE(c.reason);
    // A new host and list for each case keep entries and counts from adding up across cases.
    RecordingListHost host;
    ExtensionList list;
    list.Load(tree.Write("quillox.ini", c.bytes), host);
    EXPECT_EQ(list.Entries(), c.entries);
    EXPECT_TRUE(host.messages.empty());
    EXPECT_EQ(host.ends, 0);
  }
}

TEST(ExtensionListLoad, ReportsMissingAndEmptyFilesAndEndsTheDialog) {
  testing::TempTree tree;
  struct {
    const char* reason;
    std::string path;
    const char* message;
  } cases[] = {
      {"no file at all", tree.Path("absent.ini"), "Quillox Error !|Quillox.ini file not found"},
      {"zero bytes", tree.Write("empty.ini", ""),
       "Quillox Error !|No file extensions found in quillox.ini file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    RecordingListHost host;
    ExtensionList list;
    list.Load(c.path, host);
    EXPECT_EQ(list.Count(), 0u);
    // The braces build a vector of one element, so a second message fails the case as surely as a
    // wrong one.
    EXPECT_EQ(host.messages, std::vector<std::string>{c.message});
    EXPECT_EQ(host.ends, 1);
  }
}

TEST(ExtensionListLoad, ProcessListAppendsAndClears) {
  testing::TempTree tree;
  RecordingListHost host;
  // The process-wide list outlives a test, so it is cleared before use as well as at the end.
  ClearExtensionList();
  LoadExtensionList(host, tree.Write("quillox.ini", "htm\n"));
  EXPECT_TRUE(HasListedExtension("site/page.htm"));
  ClearExtensionList();
  EXPECT_FALSE(HasListedExtension("site/page.htm"));
}

TEST(HasListedExtension, TestsOnlyTheTextAfterTheLastDot) {
  ExtensionList list;
  testing::TempTree tree;
  RecordingListHost host;
  // The second entry keeps its dot. "page..html" yields the candidate "html", which equals neither
  // "htm" nor ".html".
  list.Load(tree.Write("quillox.ini", "htm\n.html\n"), host);
  struct {
    const char* reason;
    const char* path;
    bool listed;
  } cases[] = {
      {"same bytes", "c:\\site\\page.htm", true},
      {"longer candidate does not match a shorter entry", "c:\\site\\page.html", false},
      {"only the last dot counts", "site/archive.htm.gz", false},
      {"a folder's dot leaves a separator in the candidate", "c:\\my.site\\readme", false},
      {"same on Linux separators", "my.site/readme", false},
      {"no dot at all", "readme", false},
      {"an entry with a leading dot never matches", "page..html", false},
      {"the test does not lower the path itself", "page.HTM", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(list.HasListedExtension(c.path), c.listed) << c.reason;
  }
}

TEST(HasListedExtension, EmptyEntryMatchesOnlyATrailingDot) {
  ExtensionList list;
  testing::TempTree tree;
  RecordingListHost host;
  // A lone line feed gives one empty entry. "page." has an empty candidate that equals it, while
  // "page" has no candidate at all.
  list.Load(tree.Write("quillox.ini", "\n"), host);
  EXPECT_TRUE(list.HasListedExtension("page."));
  EXPECT_FALSE(list.HasListedExtension("page.htm"));
  EXPECT_FALSE(list.HasListedExtension("page"));
}

}  // namespace
}  // namespace quillox
