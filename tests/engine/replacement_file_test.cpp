// The file that replaces the output: what it is created as, what it replaces, and
// what stays when it is not committed.

#include "engine/replacement_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using testing::TempTree;

// Creates, writes and, if asked, commits in one go. With commit false, true means only that the
// bytes were written; the path itself has not been replaced.
bool Replace(const std::string& path, const std::string& bytes, bool commit = true) {
  ReplacementFile file;
  if (!file.Create(path)) return false;
  // The size is cast to the signed type so that an error's -1 compares as a mismatch, just as a
  // short write does.
  if (::write(file.Descriptor(), bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
    return false;
  }
  if (!commit) return true;  // destroyed unclosed, as on an error or an exception
  return file.Commit();
}

// Keeps the permission and special bits and masks off the file type. A path that cannot be read
// gives 0, which matches neither mode expected below.
mode_t ModeOf(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(ReplacementFile, TakesTheModeANewOrTheReplacedFileWouldHave) {
  TempTree tree;
  // The umask belongs to the whole process, so it is put back below; the checks in between are
  // EXPECTs, which do not return before that.
  const mode_t before = ::umask(027);
  EXPECT_TRUE(Replace(tree.Path("new.txt"), "new"));
  EXPECT_EQ(ModeOf(tree.Path("new.txt")), 0640u) << "0666 less the umask, as any new file";
  ::chmod(tree.Write("kept.txt", "old").c_str(), 0604);
  // Had the umask been applied, 0604 would have come out as 0600.
  EXPECT_TRUE(Replace(tree.Path("kept.txt"), "new"));
  EXPECT_EQ(ModeOf(tree.Path("kept.txt")), 0604u) << "the replaced file's mode, not the umask's";
  ::umask(before);
  EXPECT_EQ(TempTree::Read(tree.Path("kept.txt")), "new");
}

TEST(ReplacementFile, ReplacesWhatLinksLeadToAndLeavesTheLinks) {
  TempTree tree;
  tree.Write("books/real.txt", "old");
  tree.Link("books/real.txt", "first");
  tree.Link("first", "second");  // a chain, each link relative to its own folder
  ASSERT_TRUE(Replace(tree.Path("second"), "new"));
  EXPECT_EQ(TempTree::Read(tree.Path("books/real.txt")), "new");
  // read_symlink gives the stored target without following it, so this shows the link itself was
  // not replaced by a file.
  EXPECT_EQ(std::filesystem::read_symlink(tree.Path("second")), "first");
  EXPECT_EQ(std::filesystem::read_symlink(tree.Path("first")), "books/real.txt");
  EXPECT_EQ(TempTree::CountEntries(tree.Path("books")), 1u) << "no temporary file left";
}

TEST(ReplacementFile, AnotherHardLinkKeepsTheEarlierBytes) {
  TempTree tree;
  // Both names now refer to one file, so writing into it in place would change other.txt as well.
  ASSERT_EQ(::link(tree.Write("out.txt", "old").c_str(), tree.Path("other.txt").c_str()), 0);
  ASSERT_TRUE(Replace(tree.Path("out.txt"), "new"));
  EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), "new");
  EXPECT_EQ(TempTree::Read(tree.Path("other.txt")), "old") << "a new file took the name";
}

TEST(ReplacementFile, AFileNotCommittedLeavesThePathAsItWas) {
  TempTree tree;
  tree.Write("out.txt", "old");
  EXPECT_TRUE(Replace(tree.Path("out.txt"), "half a book", false));
  EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), "old");
  // The same with no earlier file: the name must not appear at all.
  EXPECT_TRUE(Replace(tree.Path("gone.txt"), "half a book", false));
  EXPECT_FALSE(std::filesystem::exists(tree.Path("gone.txt")));
  EXPECT_EQ(TempTree::CountEntries(tree.Root()), 1u) << "no temporary file left";
}

TEST(ReplacementFile, OutputsThatCannotBeReplacedSayWhy) {
  TempTree tree;
  tree.Write("page.html");
  struct {
    const char* reason;
    std::string path;
    // The errno value that Error() must report once Create has failed.
    int error;
  } cases[] = {
      {"a folder", tree.MakeDir("folder"), EISDIR},
      {"a folder that does not exist", tree.Path("missing/out.txt"), ENOENT},
      {"a path through a file", tree.Path("page.html/out.txt"), ENOTDIR},
      {"a link that leads round a loop", tree.Link("loop", "loop"), ELOOP},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    // A new object for each case, so an error left from the case before cannot satisfy the check.
    ReplacementFile file;
    EXPECT_FALSE(file.Create(c.path));
    EXPECT_EQ(file.Error(), c.error);
  }
}

}  // namespace
}  // namespace quillox
