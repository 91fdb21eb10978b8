// The file that replaces the output: what it is created as, what it replaces, and
// what stays when it is not committed.

#include "engine/replacement_file.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <thread>
#include <cstring>
#include <grp.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/support/file_limit.h"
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

// Who may do what to the book and its folder decides how it is replaced; each row
// runs the replacement as the row's user in a child process and looks at what the
// user would see of the book afterwards.
TEST(ReplacementFile, KeepsInodeOwnerModeAndLinksWhereARenameWouldNot) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as other users";
  constexpr uid_t kUser = 4242;
  const std::string kOld = "the old book\n";
  struct {
    const char* reason;
    uid_t runAs;
    uid_t folderOwner;
    mode_t folderMode;
    uid_t bookOwner;
    mode_t bookMode;
    bool otherLink = false;
    bool commit = true;
    bool noTemporaryFolder = false;
    int error = 0;         // of Create, when it must refuse
    const char* after = "new";
    bool sameInode = true;
    std::string written = "new";
  } cases[] = {
      {"root over a user's private book", 0, 0, 0755, kUser, 0600},
      {"a user's book in a folder the user may not write in", kUser, 0, 0755, kUser, 0644},
      {"another hard link", 0, 0, 0755, 0, 0644, true},
      {"root's 0666 book in a sticky folder, run by a user", kUser, 0, 01777, 0, 0666},
      {"a copy that is never committed", kUser, 0, 0755, kUser, 0644, false, false, false, 0, "the old book\n"},
      {"no temporary file anywhere: written in place", kUser, 0, 0755, kUser, 0644, false, true, true},
      {"... where a run that stops leaves what it wrote", kUser, 0, 0755, kUser, 0644, false, false, true, 0, "new"},
      {"a book the user may not write, in the user's own folder", kUser, kUser, 0755, 0, 0644, false, true, false,
       EACCES, "the old book\n"},
      {"the user's own book in the user's folder is renamed over", kUser, kUser, 0755, kUser, 0640, false, true, false,
       0, "new", false},
      {"an empty book copied over a user's", 0, 0, 0755, kUser, 0600, false, true, false, 0, "", true, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reason);
    TempTree tree;
    ASSERT_EQ(::chmod(tree.Root().c_str(), 0755), 0);
    const std::string folder = tree.MakeDir("books");
    const std::string book = tree.Write("books/book.txt", kOld);
    const std::string temporaries = tree.MakeDir("tmp");
    ASSERT_EQ(::chmod(temporaries.c_str(), 01777), 0);
    ASSERT_EQ(::chown(book.c_str(), c.bookOwner, c.bookOwner), 0);
    ASSERT_EQ(::chmod(book.c_str(), c.bookMode), 0);
    if (c.otherLink) {
      ASSERT_EQ(::link(book.c_str(), tree.Path("other.txt").c_str()), 0);
    }
    ASSERT_EQ(::chown(folder.c_str(), c.folderOwner, c.folderOwner), 0);
    ASSERT_EQ(::chmod(folder.c_str(), c.folderMode), 0);
    struct stat before;
    ASSERT_EQ(::stat(book.c_str(), &before), 0);

    const pid_t child = ::fork();
    if (child == 0) {
      ::setenv("TMPDIR", c.noTemporaryFolder ? tree.Path("missing").c_str() : temporaries.c_str(), 1);
      if (c.runAs != 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(c.runAs, c.runAs, c.runAs) != 0 ||
                           ::setresuid(c.runAs, c.runAs, c.runAs) != 0)) {
        ::_exit(255);
      }
      ReplacementFile file;
      if (!file.Create(book)) ::_exit(file.Error());
      const auto size = static_cast<ssize_t>(c.written.size());
      if (::write(file.Descriptor(), c.written.data(), c.written.size()) != size) ::_exit(254);
      ::_exit(!c.commit || file.Commit() ? 0 : 253);
    }
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), c.error) << std::strerror(WEXITSTATUS(status));

    struct stat after;
    ASSERT_EQ(::stat(book.c_str(), &after), 0);
    EXPECT_EQ(TempTree::Read(book), c.after);
    EXPECT_EQ(after.st_ino == before.st_ino, c.sameInode);
    EXPECT_EQ(after.st_uid, c.bookOwner);
    EXPECT_EQ(after.st_gid, c.bookOwner);
    EXPECT_EQ(after.st_mode & 07777, c.bookMode);
    if (c.otherLink) {
      EXPECT_EQ(TempTree::Read(tree.Path("other.txt")), c.after);
    }
    EXPECT_EQ(TempTree::CountEntries(folder), 1u) << "no temporary file left beside the book";
    EXPECT_EQ(TempTree::CountEntries(temporaries), 0u) << "no temporary file left elsewhere";
  }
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

// With one descriptor left, the output opens but no temporary file can be made: the
// run's own limit is no reason to cut the earlier book and write it in place.
TEST(ReplacementFile, NoDescriptorForTheTemporaryFileKeepsTheEarlierBook) {
  TempTree tree;
  tree.Write("out.txt", "old");
  ReplacementFile file;
  {
    const testing::FileLimit limit(testing::FileLimit::LowestFree() + 1);
    EXPECT_FALSE(file.Create(tree.Path("out.txt")));
  }
  EXPECT_EQ(file.Error(), EMFILE);
  EXPECT_EQ(TempTree::Read(tree.Path("out.txt")), "old");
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

// A signal that ends the program may reach any thread, and the dialog has Qt's: one
// taken by another thread while the temporary file is being made must still remove
// it. A child makes and drops replacement files without pause beside an idle thread
// until it is ended; nothing may be left.
TEST(ReplacementFile, ASignalOnAnotherThreadLeavesNoTemporaryFile) {
  TempTree tree;
  const std::string out = tree.Path("out.txt");
  for (int round = 0; round < 200; ++round) {
    const pid_t child = ::fork();
    if (child == 0) {
      std::thread idle([] { ::pause(); });
      idle.detach();
      for (;;) {
        ReplacementFile file;
        file.Create(out);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + round % 5));
    ::kill(child, SIGTERM);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM);
    ASSERT_EQ(TempTree::CountEntries(tree.Root()), 0u) << "round " << round;
  }
}

}  // namespace
}  // namespace quillox
