/*
 * Builds small folder trees on disk, collects their pages into a SourceFileSet and checks members,
 * order, start file and error codes. A member carries a lowered path, which identifies and sorts
 * it, and an openPath in the spelling found on disk, which opens it. Other tests cover the default
 * start file, which is found without filling the set, and the name taken from the end of a path.
 * The order used by the set is also compared with a plain bytewise version on random paths, and a
 * threaded walk with a walk on one thread.
 */
#include "discovery/source_file_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <cerrno>
#include <string>
#include <vector>

#include "discovery/ascii_case.h"
#include "discovery/file_name_of_path.h"
#include "discovery/folder_listing.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

struct NoListHost : ExtensionListHost {
  void ShowStopMessage(const std::string&, const std::string&) override {}
  void EndMainDialog() override {}
};

// The ini file goes to the root of the temporary tree, beside the folders the tests walk, so it is
// not met during a walk.
ExtensionList ListOf(const testing::TempTree& tree, const std::string& ini) {
  ExtensionList list;
  NoListHost host;
  list.Load(tree.Write("quillox.ini", ini), host);
  return list;
}

// startFile without start-file mode must be ignored, hence the second argument.
CollectOptions Walk(bool recurse, std::string startFile = {}) {
  CollectOptions options;
  options.recurse = recurse;
  options.startFile = std::move(startFile);
  return options;
}

// Recursive, and with the mode on that makes the set look for its start entry.
CollectOptions StartingAt(std::string startFile) {
  CollectOptions options = Walk(true, std::move(startFile));
  options.startFileMode = true;
  return options;
}

// Keeps the set's own iteration order, so comparing the result with a list checks order as well as
// membership.
std::vector<std::string> Paths(const SourceFileSet& set) {
  std::vector<std::string> out;
  for (const SourceFile& file : set) out.push_back(file.path);
  return out;
}

// The classic ordering fixture: separators weigh as '\', between digits and '_'.
class SiteOrder : public ::testing::Test {
 protected:
  // The names cover the cases that matter: an upper-case page, a folder that shares its stem with
  // a page, a folder named like a page, and a file whose extension is not listed.
  void SetUp() override {
    for (const char* name : {"b.htm", "A.htm", "a-b.htm", "a0.htm", "a_b.htm", "about.htm",
                             "a/z.htm", "x.htm/inner.htm", "notes.txt"}) {
      tree.Write(std::string("Site/") + name);
    }
  }
  // Only the folder part is lowered here; callers pass the tail already in lower case.
  std::string Lower(const std::string& tail) const { return Lowered(tree.Path("Site")) + tail; }
  testing::TempTree tree;
  // Initialised from tree, so it must stay declared after it: members are initialised in the order
  // of their declaration.
  ExtensionList list = ListOf(tree, "htm\n");
};

TEST_F(SiteOrder, RecursiveWalkSortsSeparatorsAsBackslash) {
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("Site"), false, Walk(true));
  // After the shared 'a' the deciding bytes are '-' 0x2D, '.' 0x2E, '0' 0x30, the backslash 0x5C,
  // '_' 0x5F and 'b' 0x62. Weighed by its own value, 0x2F, '/' would put a/z.htm before a0.htm.
  EXPECT_EQ(Paths(set), (std::vector<std::string>{
                            Lower("/a-b.htm"), Lower("/a.htm"), Lower("/a0.htm"), Lower("/a/z.htm"),
                            Lower("/a_b.htm"), Lower("/about.htm"), Lower("/b.htm"),
                            Lower("/x.htm/inner.htm")}));
}

TEST_F(SiteOrder, FlatWalkSkipsSubfoldersAndFoldersNamedLikePages) {
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("Site"), false, Walk(false));
  EXPECT_EQ(Paths(set), (std::vector<std::string>{Lower("/a-b.htm"), Lower("/a.htm"),
                                                  Lower("/a0.htm"), Lower("/a_b.htm"),
                                                  Lower("/about.htm"), Lower("/b.htm")}));
}

TEST_F(SiteOrder, TrailingSeparatorStillGetsTheWalksOwn) {
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("Site/"), false, Walk(false));
  ASSERT_EQ(set.size(), 6u);
  // The walk adds its separator without looking at the end of the source text, so "Site/" gives
  // two slashes in a row, and they stay in the member's path.
  EXPECT_EQ(set.begin()->path, Lower("//a-b.htm"));
}

TEST_F(SiteOrder, SourceTextNamingAFileGivesThatFileAlone) {
  tree.Write("Site/Page.HTM");
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("Site/Page.HTM"), false, {});
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set.begin()->path, Lower("/page.htm"));
  // The lowered path names no file where case matters, so the spelling given by the user has to
  // survive for opening.
  EXPECT_EQ(set.begin()->openPath, tree.Path("Site/Page.HTM"));
}

TEST_F(SiteOrder, SourceTextNamingNoFolderOrFileIsAnError) {
  tree.Write("Site/notes.txt");
  struct {
    const char* reason;
    std::string source;
    int error;
    std::size_t members;
  } cases[] = {
      {"a listed extension with nothing there", tree.Path("gone.htm"), ENOENT, 0},
      {"a folder name with a typo", tree.Path("Sitee"), ENOENT, 0},
      {"an empty text names nothing", "", ENOENT, 0},
      {"a path through a file", tree.Path("Site/b.htm/inner.htm"), ENOTDIR, 0},
      {"a file with an unlisted extension is no error and no member", tree.Path("Site/notes.txt"), 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SourceFileSet set(list);
    // The result is 0 or an errno value. Zero does not promise a member: the file with the
    // unlisted extension gives 0 and an empty set.
    EXPECT_EQ(set.CollectSourceFiles(c.source, false, {}), c.error);
    EXPECT_EQ(set.size(), c.members);
  }
}

TEST_F(SiteOrder, StartFileIsMatchedAfterLowering) {
  struct {
    const char* reason;
    std::string startFile;
    const char* expected;  // tail of the member, or null for none
  } cases[] = {
      {"upper-case spelling of a member", Lowered(tree.Path("Site")) + "/ABOUT.HTM", "/about.htm"},
      {"outside the source folder", tree.Path("about.htm"), nullptr},
      {"empty start file", "", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SourceFileSet set(list);
    set.CollectSourceFiles(tree.Path("Site"), false,
                           StartingAt(c.startFile));
    if (c.expected == nullptr) {
      EXPECT_EQ(set.StartFileEntry(), nullptr);
    } else {
      ASSERT_NE(set.StartFileEntry(), nullptr);
      // The entry carries the member's lowered path, not the "/ABOUT.HTM" that was asked for.
      EXPECT_EQ(set.StartFileEntry()->path, Lower(c.expected));
    }
  }
  SourceFileSet fileOrder(list);
  // The start file named here is a real member, so a null entry can only come from the mode being
  // off.
  fileOrder.CollectSourceFiles(tree.Path("Site"), false,
                               Walk(true, Lower("/about.htm")));
  EXPECT_EQ(fileOrder.StartFileEntry(), nullptr) << "only start-file mode notes it";
}

TEST_F(SiteOrder, ClearingEmptiesTheSetAndForgetsTheStartEntry) {
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("Site"), false,
                         StartingAt(Lower("/b.htm")));
  // Makes sure there is an entry to forget; otherwise the null after clearing would prove nothing.
  ASSERT_NE(set.StartFileEntry(), nullptr);
  set.ClearSourceFiles();
  EXPECT_TRUE(set.empty());
  EXPECT_EQ(set.StartFileEntry(), nullptr);
}

TEST(SourceFileSetWalk, NamesDifferingInCaseGiveOneMemberThatOpens) {
  testing::TempTree tree;
  ExtensionList list = ListOf(tree, "htm\n");
  tree.Write("s/Page.htm", "upper");
  tree.Write("s/page.HTM", "lower");
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("s"), false, {});
  ASSERT_EQ(set.size(), 1u);
  EXPECT_EQ(set.begin()->path, Lowered(tree.Path("s/page.htm")));
  // Either twin may be the member, so only readable content is asked for. Neither file is spelled
  // "page.htm", so reading by the lowered path would find nothing on a case-sensitive file system.
  EXPECT_FALSE(testing::TempTree::Read(set.begin()->openPath).empty());
}

TEST(SourceFileSetWalk, OrderKeepsSlashAndBackslashApart) {
  testing::TempTree tree;
  ExtensionList list = ListOf(tree, "htm\n");
  tree.Write("s/a/b.htm");
  // Here the backslash is part of a file name, not a separator. Both paths weigh the same byte for
  // byte, so without a tie-break on the raw bytes the set would take them for one file.
  tree.Write("s/a\\b.htm");
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("s"), false, {});
  EXPECT_EQ(set.size(), 2u) << "same weight, different files";
}

TEST(SourceFileSetWalk, LinksAndOddNamesEndCleanly) {
  testing::TempTree tree;
  ExtensionList list = ListOf(tree, "htm\n");
  tree.Write("real/page.htm");
  tree.Write("s/own.htm");
  tree.Link(tree.Path("real/page.htm"), "s/linked.htm");
  // Entering this link would add folderlink/page.htm to the members, and entering the next one,
  // which points back to its own parent, would not come to an end by itself.
  tree.Link(tree.Path("real"), "s/folderlink");
  tree.Link(tree.Path("s"), "s/self");
  tree.Link(tree.Path("s/loop2.htm"), "s/loop1.htm");
  tree.Link(tree.Path("s/loop1.htm"), "s/loop2.htm");
  // These bytes are not valid UTF-8. They must pass through lowering unchanged and, compared as
  // unsigned values, sort after the letters.
  tree.Write("s/\xff\xfe.htm");
  std::string deep = "s";
  for (int i = 0; i < 300; ++i) deep += "/d";
  tree.Write(deep + "/bottom.htm");
  SourceFileSet set(list);
  set.CollectSourceFiles(tree.Path("s"), false, Walk(true));
  const std::string base = Lowered(tree.Path("s"));
  std::vector<std::string> expected = {
      base + "/" + deep.substr(2) + "/bottom.htm",  // 300 levels, all walked
      base + "/linked.htm",
      base + "/loop1.htm",  // a link loop is a file that will not open
      base + "/loop2.htm",
      base + "/own.htm",
      base + "/\xff\xfe.htm",
  };
  EXPECT_EQ(Paths(set), expected);
}

struct RecordingBoxes : StartFileBoxes {
  std::string SourceFolderText() override { return folder; }
  void SetStartFileText(const std::string& text) override { startFile = text; ++sets; }
  std::string folder;
  // A preset text lets a test tell a box that was emptied from one that was left alone.
  std::string startFile = "typed by the user";
  int sets = 0;
};

TEST(DefaultStartFile, DetectsTheFirstCandidateOfTheTopLevel) {
  testing::TempTree tree;
  ExtensionList list = ListOf(tree, "htm\n");
  tree.Write("one/Index.html.bak");
  tree.Write("one/readme.txt");
  tree.Write("deep/sub/index.html");
  tree.Write("deep/page.htm");
  tree.Write("file/MyHome.HTMX");
  struct {
    const char* reason;
    std::string folder;
    std::string expected;
  } cases[] = {
      {"a contained name qualifies, unlisted extensions too, spelling kept",
       tree.Path("one"), tree.Path("one/Index.html.bak")},
      {"subfolders are never searched", tree.Path("deep"), ""},
      {"a file's own name is tested", tree.Path("file/MyHome.HTMX"), tree.Path("file/MyHome.HTMX")},
      {"a path naming nothing is tested by name", tree.Path("none/home.htm"), tree.Path("none/home.htm")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    SourceFileSet set(list);
    RecordingBoxes boxes;
    boxes.folder = c.folder;
    set.RefreshDefaultStartFile(boxes);
    EXPECT_EQ(boxes.startFile, c.expected);
    // The box is written once even when nothing qualifies: for "deep" it is set to the empty
    // string, which replaces the earlier text.
    EXPECT_EQ(boxes.sets, 1);
    // Looking for a default start file must not add pages to the set.
    EXPECT_TRUE(set.empty());
  }
}

// The names in the order the system lists them, as the walk meets them.
std::vector<std::string> ListingOrder(const std::string& folder) {
  std::vector<std::string> names;
  Folder open;
  std::vector<FolderEntry> entries;
  if (open.Open(folder) && open.List(entries)) {
    for (const FolderEntry& entry : entries) names.push_back(entry.name);
  }
  return names;
}

TEST(DefaultStartFile, ListingOrderDecidesBetweenCandidates) {
  testing::TempTree tree;
  ExtensionList list = ListOf(tree, "htm\n");
  // Candidates are added until one is listed before index.html, the name tested
  // first: so neither the order of the tested names nor the last candidate met can
  // give the answer the listing gives.
  tree.Write("s/index.html");
  std::vector<std::string> order;
  for (int k = 0; k < 64; ++k) {
    tree.Write("s/" + std::to_string(k) + "home.htm");
    // Adding a file may change the order of the whole listing, so it is read anew after each one.
    order = ListingOrder(tree.Path("s"));
    // More than two names means index.html and at least two others, so the loop runs at least
    // twice.
    if (order.front() != "index.html" && order.size() > 2) break;
  }
  ASSERT_NE(order.front(), "index.html") << "the system always lists index.html first";
  SourceFileSet set(list);
  RecordingBoxes boxes;
  boxes.folder = tree.Path("s");
  set.RefreshDefaultStartFile(boxes);
  // Every file in the folder is a candidate, so the first one listed is the answer.
  EXPECT_EQ(boxes.startFile, tree.Path("s/" + order.front()));
}

TEST(SourceFileSetWalk, TreesDeeperThanTheOpenFoldersKeepEveryPage) {
  // At each of 150 levels a folder beside the deep one holds a page. Levels that
  // fell out of the folders kept open are opened again to reach the ones listed
  // after the deep branch.
  testing::TempTree tree;
  ExtensionList list = ListOf(tree, "htm\n");
  std::string level = "s";
  std::vector<std::string> expected;
  for (int i = 0; i < 150; ++i) {
    // A name of its own at each level, so that at some levels it is listed after
    // the deep folder whatever order the file system keeps.
    const std::string page = level + "/e" + std::to_string(i) + "/page.htm";
    tree.Write(page);
    expected.push_back(Lowered(tree.Path(page)));
    level += "/d";
  }
  // Gives the last level a deep folder beside its page folder too, like the levels above it.
  tree.MakeDir(level);
  SourceFileSet set(list);
  ASSERT_EQ(set.CollectSourceFiles(tree.Path("s"), false, Walk(true)), 0);
  std::vector<std::string> found = Paths(set);
  // Both sides are sorted by plain bytes, since this test asks which pages were found and not in
  // which order the set keeps them.
  std::sort(expected.begin(), expected.end());
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, expected);
}

// The order byte by byte, as it is defined: the fast comparison must agree with it.
int PlainCompare(std::string_view a, std::string_view b) {
  auto weight = [](char c) { return static_cast<unsigned char>(c == '/' ? '\\' : c); };
  // Remembers the first raw difference between bytes of equal weight. It counts only when all
  // weights and both lengths are equal.
  int raw = 0;
  for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (weight(a[i]) != weight(b[i])) return weight(a[i]) < weight(b[i]) ? -1 : 1;
    if (raw == 0 && a[i] != b[i]) raw = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  // Length goes before the raw bytes: "a\" sorts before "a/b" because it is shorter, although its
  // backslash is the larger raw byte.
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return raw;
}

TEST(SourceOrderCompare, AgreesWithTheBytewiseOrder) {
  // Few letters, so that paths share prefixes of every length and differ at every
  // place of an eight-byte word, by '/' against '\\' too; bytes past 0x7F compare
  // unsigned.
  const std::string letters = "a/\\_.0\x80\xff";
  // The fixed seed makes a failure repeatable. The generator's numbers are set by the standard,
  // while those of the library's distributions are not, hence the plain remainders below.
  std::mt19937 random(20270102);
  auto path = [&] {
    // The shared start is nine bytes, so the first eight-byte word is equal for two independent
    // paths and the difference lies further on. It also means a path is never empty, which the
    // remainder by b.size() below relies on.
    std::string text = "/srv/site";
    for (std::size_t n = random() % 40; n > 0; --n) text += letters[random() % letters.size()];
    return text;
  };
  for (int i = 0; i < 200000; ++i) {
    const std::string a = path();
    std::string b = path();
    // The length runs from 0 to a.size(), so the empty string and a itself both occur.
    if (i % 4 == 0) b = a.substr(0, random() % (a.size() + 1));  // a prefix
    if (i % 4 == 1) {  // one byte other, anywhere
      b = a;
      // The new letter may equal the old one, which makes some pairs identical and tests the
      // result 0.
      b[random() % b.size()] = letters[random() % letters.size()];
    }
    if (i % 4 == 2) {  // separators swapped: ties that only the raw bytes decide
      b = a;
      for (char& c : b) {
        if ((c == '/' || c == '\\') && random() % 2 == 0) c = c == '/' ? '\\' : '/';
      }
    }
    // Values are compared, not just signs, so Compare must return exactly -1, 0 or 1. The second
    // check swaps the arguments to show that the order is consistent both ways.
    ASSERT_EQ(SourceOrder::Compare(a, b), PlainCompare(a, b)) << a << " | " << b;
    ASSERT_EQ(SourceOrder::Compare(b, a), PlainCompare(b, a)) << b << " | " << a;
  }
}

// A tree wide enough that the walk shares its folders out among threads: the set,
// and which of two case twins is the member, must be what one thread finds.
TEST(SourceFileSetWalk, ThreadsFindTheSetOneThreadFinds) {
  testing::TempTree tree;
  ExtensionList list = ListOf(tree, "htm\n");
  for (int f = 0; f < 40; ++f) {
    for (int p = 0; p < 60; ++p) {
      const std::string name = "/p" + std::to_string(p) + ".htm";
      tree.Write("s/d" + std::to_string(f) + name, "a");
      tree.Write("s/d" + std::to_string(f) + "/e/x" + name, "b");
    }
    // Lowered, this path equals that of p0.htm in the folder with a small d, so each of the 40
    // files is a twin and adds no member.
    tree.Write("s/D" + std::to_string(f) + "/p0.htm", "twin");
  }
  auto collect = [&](unsigned threads) {
    SourceFileSet set(list);
    CollectOptions options;
    options.threads = threads;
    EXPECT_EQ(set.CollectSourceFiles(tree.Path("s"), false, options), 0);
    std::vector<std::string> out;
    // The openPath is compared because the lowered path is the same for both twins and would hide
    // a different choice.
    for (const SourceFile& file : set) out.push_back(file.openPath);
    return out;
  };
  const std::vector<std::string> one = collect(1);
  // 40 folders with 60 pages each directly and 60 below "e" make 4,800; the 40 twins are written
  // to disk but not counted.
  EXPECT_EQ(one.size(), 40u * 120u);
  for (unsigned threads : {2u, 8u}) EXPECT_EQ(collect(threads), one) << threads << " threads";
}

TEST(DefaultStartFile, EmptyFolderBoxLeavesTheStartBoxAlone) {
  ExtensionList list;
  SourceFileSet set(list);
  RecordingBoxes boxes;
  // An empty folder text returns before the box is touched, unlike a folder without a candidate,
  // which empties it.
  set.RefreshDefaultStartFile(boxes);
  EXPECT_EQ(boxes.startFile, "typed by the user");
  EXPECT_EQ(boxes.sets, 0);
}

TEST(FileNameOfPath, TakesTheLoweredTextAfterTheLastSeparator) {
  struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"C:\\Out\\Book.TXT", "book.txt"},  // backslash separators, lowered
      {"C:\\Out\\", ""},                  // trailing separator: empty name
      {"c:/out/a.txt", "a.txt"},          // forward slashes
      {"book.txt", "book.txt"},           // no separator: all name
      {"\\book.txt", "book.txt"},         // separator at index 0
      {"out/sub\\Mixed.TXT", "mixed.txt"},  // the last of either kind
  };
  // For "out/sub\Mixed.TXT" the separators are at 3 and 7; the later one wins whichever kind it
  // is, so the name starts at 8.
  for (const auto& c : cases) EXPECT_EQ(FileNameOfPath(c.path), c.name) << c.path;
}

}  // namespace
}  // namespace quillox
