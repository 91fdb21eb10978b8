// quillox-cli against hostile input, end to end: every case ends with its exit status
// and its message, nothing hangs, and not one byte of the working folder changes
// other than the import file itself.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "tests/support/cli_runner.h"
#include "tests/support/sanitized.h"
#include "tests/support/temp_tree.h"

namespace quillox {
namespace {

using testing::TempTree;
using namespace std::string_literals;

// The big pages shrink under the sanitizers, which slow every byte down many times;
// what they probe (one pass, no copy of the whole page per byte) shows at any size.
using testing::kSanitized;
constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kBigTagBytes = (kSanitized ? 20 : 200) * kMiB;
constexpr std::size_t kAmpersandBytes = (kSanitized ? 2 : 20) * kMiB;

using Outcome = testing::CliOutcome;

// What a folder holds, entry by entry, without following any link: the kind, the
// size and a checksum of every file, where every link points.
using Fingerprint = std::map<std::string, std::string>;

// Mixes the file's bytes into one number, a chunk at a time, so a page of 200 MiB needs only a 1
// MiB buffer. The result depends on the order of the bytes as well as their values. A file that
// cannot be opened gives the same number as an empty one.
std::uint64_t Checksum(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chunk(kMiB);
  std::uint64_t hash = 0xcbf29ce484222325u;
  // The last, short read fails the stream but still counts its bytes, so the second test is what
  // takes them in. For 1.5 MiB the first read succeeds, the second fails with half a mebibyte
  // counted, and the third counts nothing and ends the loop.
  while (in.read(chunk.data(), static_cast<std::streamsize>(chunk.size())) || in.gcount() > 0) {
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      // Without the cast to unsigned char, a byte of 0x80 or more could be sign-extended and flip
      // the upper bits of the hash as well.
      hash = (hash ^ static_cast<unsigned char>(chunk[static_cast<std::size_t>(i)])) * 0x100000001b3u;
    }
  }
  return hash;
}

// Two results are equal exactly when the same names hold the same kinds, sizes, checksums and link
// targets; times and permissions are not recorded.
Fingerprint Take(const std::string& root) {
  namespace fs = std::filesystem;
  Fingerprint print;
  // By default the iterator does not descend into linked folders, so a link back up the tree
  // cannot make this walk loop.
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = entry.path().string();
    // The status of the link itself, not of what it leads to; a dangling or self-referring link is
    // thus recorded like any other.
    const fs::file_status status = entry.symlink_status();
    // Keys keep the slash after the root: "/site/a.html". ExpectAnswers builds its names the same
    // way when it takes the import file out of the comparison.
    std::string& what = print[path.substr(root.size())];
    switch (status.type()) {
      case fs::file_type::regular:
        what = "file " + std::to_string(entry.file_size()) + " " + std::to_string(Checksum(path));
        break;
      case fs::file_type::symlink: what = "link " + fs::read_symlink(entry.path()).string(); break;
      case fs::file_type::directory: what = "folder"; break;
      // A FIFO lands here and is recorded by type alone. Opening it for a checksum would block
      // until a writer came.
      default: what = "special " + std::to_string(static_cast<int>(status.type())); break;
    }
  }
  return print;
}

std::string Repeat(char c, std::size_t count) { return std::string(count, c); }

// Writes `count` copies of `c` after `head`, a mebibyte at a time.
void WriteBig(const TempTree& tree, const std::string& relative, const std::string& head, char c,
              std::size_t count) {
  // Creates the file empty through the tree, then reopens it by the path that returns, so the page
  // is never held in memory whole.
  std::ofstream out(tree.Write(relative, ""), std::ios::binary);
  out << head;
  const std::string chunk = Repeat(c, kMiB);
  for (std::size_t left = count; left > 0;) {
    // The last piece may be shorter than a chunk; a count of zero writes the head alone.
    const std::size_t n = left < chunk.size() ? left : chunk.size();
    out.write(chunk.data(), static_cast<std::streamsize>(n));
    left -= n;
  }
}

// Creates the parent folders first, since mkfifo makes only the last name. A failed ASSERT returns
// from this helper only, so the case still runs and reports its own mismatches too.
void MakeFifo(const TempTree& tree, const std::string& relative) {
  std::filesystem::create_directories(std::filesystem::path(tree.Path(relative)).parent_path());
  ASSERT_EQ(::mkfifo(tree.Path(relative).c_str(), 0644), 0);
}

// Gives "site" followed by "/d" once per level: 604 bytes for 300 levels and 4,004 for 2,000. With
// "/bottom.html" the longer one comes to 4,016, still under the 4,096 bytes Linux allows a path.
std::string DeepFolder(int levels = 300) {
  std::string deep = "site";
  for (int i = 0; i < levels; ++i) deep += "/d";
  return deep;
}

// Limits for the child, set before exec. Address-space limits leave the sanitizers
// no room for their shadow memory, so under them those rows run unlimited and
// check only the answers.
std::function<void()> Limit(int resource, rlim_t bytes) {
  // Captures by value, because the function is called in the child long after Limit has returned.
  return [resource, bytes] {
    if (kSanitized && resource == RLIMIT_AS) return;
    // Soft and hard limit are the same, so an unprivileged child cannot raise its own limit again.
    const rlimit limit{bytes, bytes};
    ::setrlimit(resource, &limit);
  };
}

// A null path closes the child's standard output; so does a path that cannot be opened.
std::function<void()> StdoutOn(const char* path) {
  return [path] {
    const int fd = path == nullptr ? -1 : ::open(path, O_WRONLY);
    if (fd >= 0) ::dup2(fd, STDOUT_FILENO);
    if (fd < 0) ::close(STDOUT_FILENO);
  };
}

// Ends up in out.txt before a run that must fail; any change to it then shows in the fingerprint.
const std::string kEarlier = "an earlier import file\n";

// The working folder's earlier import file, which a run that does not finish keeps.
void WithEarlierBook(const TempTree& t) { t.Write("out.txt", kEarlier); }

const std::string kReady = " is ready to import into the windows version of Lectorix\n";
// Built from kReady, so it has to stay below it: constants in one file are initialised from top to
// bottom. It names out.txt, so it fits only cases whose OUTPUT argument is spelled that way.
const std::string kDone = "Processing complete - out.txt" + kReady;
// Heads the list of unreadable pages, one line for each. Such a run exits with 1 but still
// completes the book, which is why these cases expect kDone as well.
const std::string kUnreadable =
    "quillox-cli: These source files could not be read; their chapters are empty:\n";

// One run and everything it must answer. The cases fill it by position, so a new field belongs at
// the end with a default; one put in the middle would shift the values of the rows that reach past
// it.
struct BadInput {
  const char* reason;
  std::function<void(const TempTree&)> build;  // the site, under the working folder
  std::vector<std::string> args;               // SOURCE and OUTPUT last
  // In these cases 0 is a completed run, 1 a run that failed or left something out, and 2 a
  // command line that was not understood.
  int status;
  // Both streams are compared whole, so an extra line on either one fails the case.
  std::string err;
  std::string out;
  // The import file's bytes, or its first bytes for a page too odd to spell out;
  // no value: the run must leave the folder exactly as it found it.
  std::optional<std::string> import = std::nullopt;
  // Compares only the start of the import file; it has an effect only when import has a value.
  bool importPrefixOnly = false;
  // Called in the child before exec, to set a limit or rearrange its standard output; empty when
  // the case needs neither.
  std::function<void()> inChild = {};
  std::string replaced = {};  // the file the import replaces, when not OUTPUT itself
  // Skips the case under the sanitizers. A case that sets an address-space limit but leaves this
  // false still runs there, without the limit, and checks the answers.
  bool needsAddressLimit = false;  // meaningless without the limit the sanitizers rule out
  std::function<void(const TempTree&)> tidy = {};  // before the tree goes, what it cannot remove fast
};

// Makes 64 KiB of repeatable noise. The state wraps modulo 2^32, which unsigned arithmetic
// defines.
std::string BinaryPage() {
  std::string page;
  std::uint32_t state = 12345;  // a fixed sequence, so every run sees the same page
  for (int i = 0; i < 64 * 1024; ++i) {
    state = state * 1103515245u + 12345u;
    // Takes the top eight bits, since the low bits of such a generator repeat after a short cycle.
    // The first step gives 3,554,416,254, so the first byte is 0xD3.
    page.push_back(static_cast<char>(state >> 24));
  }
  return page;
}

// Runs each case in a fresh tree: build the site, fingerprint the folder, run the program, compare
// its answers, then fingerprint again. The checks are EXPECTs, so one case can report several
// differences, and the cases after it still run.
void ExpectAnswers(const std::vector<BadInput>& cases) {
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.reason);
    if (kSanitized && c.needsAddressLimit) continue;
    // Some systems have no writable /dev/full; there the case is skipped. Only the OUTPUT argument
    // is looked at.
    if (c.args.back() == "/dev/full" && ::access("/dev/full", W_OK) != 0) continue;
    TempTree tree;
    // Written before build runs, so that a case may replace it. It makes html the extension list
    // for cases that name no other.
    tree.Write("quillox.ini", "html\n");
    c.build(tree);
    // Taken after build, so the site itself counts as part of the untouched folder.
    Fingerprint before = Take(tree.Root());

    // No signature unless the case is about one, so the import files stay short.
    std::vector<std::string> args = c.args;
    if (std::find(args.begin(), args.end(), "--signature") == args.end()) {
      // Options go in at the front because anything after "--" is a path: {"--", "-site",
      // "out.txt"} becomes --quiet --no-signature -- -site out.txt.
      args.insert(args.begin(), "--no-signature");
    }
    // The completion message is still printed under this option, so the cases expect it in out.
    args.insert(args.begin(), "--quiet");
    const Outcome r = testing::RunCli(tree.Root(), {.args = args, .inChild = c.inChild});

    // A run ended by SIGALRM counts as hung; any other signal is reported as a kill.
    EXPECT_EQ(r.signal, 0) << (r.signal == SIGALRM ? "hung" : "killed by a signal");
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.out, c.out);
    Fingerprint after = Take(tree.Root());
    if (c.import) {
      // Reads through the OUTPUT argument itself, so for a link this is the content of the file it
      // leads to.
      const std::string import = TempTree::Read(tree.Path(c.args.back()));
      if (c.importPrefixOnly) {
        EXPECT_TRUE(import.starts_with(*c.import)) << import.substr(0, 64);
      } else {
        // Compares inside EXPECT_TRUE so that a mismatch prints the size, not 20 MiB of
        // ampersands.
        EXPECT_TRUE(import == *c.import) << "import file of " << import.size() << " bytes";
      }
      // Only the file expected to change leaves the comparison. When out.txt is a link to
      // books/real.txt, "/books/real.txt" is dropped while "/out.txt" stays, which proves the link
      // was kept. Erasing a name that is absent, such as a new out.txt in the earlier print, does
      // nothing.
      const std::string replaced = "/" + (c.replaced.empty() ? c.args.back() : c.replaced);
      before.erase(replaced);
      after.erase(replaced);
    }
    // Without an import value nothing was erased, so a stray temporary file or an altered earlier
    // book fails here.
    EXPECT_TRUE(before == after) << "the working folder changed";
    // Has to come after the second fingerprint, since it takes the site apart.
    if (c.tidy) c.tidy(tree);
  }
}

// Pages hold zero bytes here, so their literals carry the s suffix; a plain literal would be cut
// at the first zero when it became a string. The random page is checked by its chapter line only,
// the others byte for byte.
TEST(BadInput, HostilePagesConvertInOnePass) {
  ExpectAnswers({
      {"a page of random bytes converts to its end like any other",
       [](const TempTree& t) { t.Write("site/image.html", BinaryPage()); },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/image.html\n", true},
      {"zero bytes and high bytes pass through text and vanish from tags",
       [](const TempTree& t) { t.Write("site/bin.html", "\0\x01\xff<b\0>x</b>\0\n"s); },
       {"site", "out.txt"}, 0, "", kDone,
       "<new>site/bin.html\n\0\x01\xff<B>x</B>\0\n"s},
      {"a typed start file that holds control bytes is shown escaped, not sent to the terminal",
       [](const TempTree& t) { t.Write("site/a.html", "a\n"); },
       {"--start-file", "no\x1b[31m.html", "site", "out.txt"}, 0,
       "quillox-cli: no\\x1B[31m.html is not one of the pages; the chapters are in set order\n", kDone,
       "<new>site/a.html\na\n"},
      {"an empty page gives a header and no body",
       [](const TempTree& t) { t.Write("site/empty.html", ""); },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/empty.html\n"},
      {"a page that is one unterminated tag is dropped whole, in one pass",
       [](const TempTree& t) { WriteBig(t, "site/big.html", "<", 'a', kBigTagBytes); },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/big.html\n"},
      {"ampersands that begin no entity are text, each looked at once",
       [](const TempTree& t) { WriteBig(t, "site/amp.html", "", '&', kAmpersandBytes); },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/amp.html\n" + Repeat('&', kAmpersandBytes)},
  });
}

// A page that cannot be read costs only its own chapter: the header stays, the body is empty and
// the status is 1. A named signature that cannot be read stops the run before it writes a book.
TEST(BadInput, HostileTreesAndSpecialFilesEndCleanly) {
  ExpectAnswers({
      {"a tree 300 folders deep is walked to its bottom",
       [](const TempTree& t) { t.Write(DeepFolder() + "/bottom.html", "bottom\n"); },
       {"site", "out.txt"}, 0, "", kDone, "<new>" + DeepFolder() + "/bottom.html\nbottom\n"},
      {"a link back up the tree is not walked, so the loop never forms",
       [](const TempTree& t) {
         t.Write("site/sub/page.html", "p\n");
         // The link leads back to site, so following it would give site/sub/up/sub/up and so on
         // without end.
         t.Link("..", "site/sub/up");
       },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/sub/page.html\np\n"},
      {"a link that points at itself is reported and its chapter left empty",
       [](const TempTree& t) { t.Link("self.html", "site/self.html"); },
       {"site", "out.txt"}, 1, kUnreadable + "quillox-cli: site/self.html: Too many levels of symbolic links\n",
       kDone, "<new>site/self.html\n"},
      {"a dangling link is reported and its chapter left empty",
       [](const TempTree& t) { t.Link("gone.html", "site/dangling.html"); },
       {"site", "out.txt"}, 1, kUnreadable + "quillox-cli: site/dangling.html: No such file or directory\n",
       kDone, "<new>site/dangling.html\n"},
      {"a name that is not UTF-8 keeps its bytes in the chapter name",
       [](const TempTree& t) { t.Write("site/\xff\xfe.html", "odd\n"); },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/\xff\xfe.html\nodd\n"},
      {"a FIFO among the pages is refused without waiting for a writer",
       [](const TempTree& t) {
         // A readable page beside the FIFO shows that the refusal does not stop the rest of the
         // book.
         t.Write("site/a.html", "a\n");
         MakeFifo(t, "site/pipe.html");
       },
       {"site", "out.txt"}, 1, kUnreadable + "quillox-cli: site/pipe.html: not a regular file\n", kDone,
       "<new>site/a.html\na\n<new>site/pipe.html\n"},
      {"a FIFO named as the source is refused the same way",
       [](const TempTree& t) { MakeFifo(t, "site/pipe.html"); },
       {"site/pipe.html", "out.txt"}, 1, kUnreadable + "quillox-cli: site/pipe.html: not a regular file\n",
       kDone, "<new>pipe.html\n"},
      {"a device among the pages is refused, not read for ever",
       [](const TempTree& t) { t.Link("/dev/zero", "site/zero.html"); },
       {"site", "out.txt"}, 1, kUnreadable + "quillox-cli: site/zero.html: not a regular file\n", kDone,
       "<new>site/zero.html\n"},
      {"a signature named that is a FIFO is refused without waiting",
       [](const TempTree& t) {
         t.Write("site/a.html", "a\n");
         MakeFifo(t, "sig.fifo");
       },
       {"--signature", "sig.fifo", "site", "out.txt"}, 1,
       "quillox-cli: Cannot read the signature file sig.fifo: not a regular file\n", ""},
  });
}

// No case here has an import value, so each must leave the folder as it was, the page used as
// OUTPUT included. The other spelling, site/../site/index.html, differs as text from the page's
// name, so comparing strings would miss it.
TEST(BadInput, OutputsThatCannotBeWrittenAreReportedAndNothingIsLost) {
  ExpectAnswers({
      {"an output path through a page is not a folder",
       [](const TempTree& t) { t.Write("site/index.html", "i\n"); },
       {"site", "site/index.html/out.txt"}, 1,
       "quillox-cli: Cannot create the output file site/index.html/out.txt: Not a directory\n", ""},
      {"an output that is a folder cannot be created",
       [](const TempTree& t) { t.Write("site/index.html", "i\n"); },
       {"site", "site"}, 1, "quillox-cli: Cannot create the output file site: Is a directory\n", ""},
      {"an output that is a source page under another spelling is refused before opening",
       [](const TempTree& t) { t.Write("site/index.html", "i\n"); },
       {"site", "site/../site/index.html"}, 1,
       "quillox-cli: The output file site/../site/index.html is the source file site/index.html; "
       "nothing was written\n",
       ""},
      {"an output in a folder that does not exist",
       [](const TempTree& t) { t.Write("site/index.html", "i\n"); },
       {"site", "missing/out.txt"}, 1,
       "quillox-cli: Cannot create the output file missing/out.txt: No such file or directory\n", ""},
      {"an output on a full device is a write error, not a completion",
       [](const TempTree& t) { t.Write("site/index.html", Repeat('x', 2 * kMiB)); },
       {"site", "/dev/full"}, 1,
       "quillox-cli: Cannot write the output file /dev/full: No space left on device\n", ""},
  });
}

// Each case puts out.txt in place and gives no import value, so the second fingerprint must find
// the old bytes there. The 300-byte name is over the 255 bytes that common Linux file systems
// allow for one name.
TEST(BadInput, RunsThatDoNotFinishKeepTheEarlierImportFile) {
  ExpectAnswers({
      {"a file-size limit fails the write like a full disk, not by a silent signal",
       [](const TempTree& t) {
         WithEarlierBook(t);
         // The page is twice the 1 MiB file-size limit, so the limit is reached with part of the
         // book already produced.
         t.Write("site/index.html", Repeat('x', 2 * kMiB));
       },
       {"site", "out.txt"}, 1, "quillox-cli: Cannot write the output file out.txt: File too large\n", "",
       std::nullopt, false, Limit(RLIMIT_FSIZE, kMiB)},
      {"a source folder with a typo is an error, and nothing is written",
       WithEarlierBook,
       {"sitee", "out.txt"}, 1,
       "quillox-cli: Cannot read the source folder sitee: No such file or directory\n", ""},
      {"a source name longer than the system allows is an error too",
       WithEarlierBook,
       {Repeat('s', 300), "out.txt"}, 1,
       "quillox-cli: Cannot read the source folder " + Repeat('s', 300) + ": File name too long\n", ""},
      {"a signature named that does not exist is an error before anything is written",
       [](const TempTree& t) {
         WithEarlierBook(t);
         t.Write("site/a.html", "a\n");
       },
       {"--signature", "nosuch.txt", "site", "out.txt"}, 1,
       "quillox-cli: Cannot read the signature file nosuch.txt: No such file or directory\n", ""},
      {"an extension list too large for the memory left is an error, not an abort",
       [](const TempTree& t) {
         WithEarlierBook(t);
         t.Write("site/a.html", "a\n");
         // Sparse: a gibibyte that takes no room on the disk.
         std::filesystem::resize_file(t.Write("big.ini", "html\n"), std::uintmax_t{1} << 30);
       },
       {"--config", "big.ini", "site", "out.txt"}, 1,
       "quillox-cli: Quillox.ini file not found\n"
       "quillox-cli: Cannot read the extension list big.ini: Cannot allocate memory\n",
       "", std::nullopt, false, Limit(RLIMIT_AS, 512 * kMiB), {}, true},
  });
}

// The last value in each row is the file the link leads to; that file changes, while the link must
// still be there with the same target.
TEST(BadInput, OutputsThroughLinksReplaceTheFileTheyLeadTo) {
  ExpectAnswers({
      {"a link as the output: the file it leads to is replaced and the link stays",
       [](const TempTree& t) {
         t.Write("site/a.html", "a\n");
         t.Write("books/real.txt", kEarlier);
         t.Link("books/real.txt", "out.txt");
       },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/a.html\na\n", false, {}, "books/real.txt"},
      {"a dangling link as the output: the file it names is created",
       [](const TempTree& t) {
         t.Write("site/a.html", "a\n");
         // The folder exists and only the file in it is missing, so creating the file is all that
         // is left to do.
         t.MakeDir("books");
         t.Link("books/new.txt", "out.txt");
       },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/a.html\na\n", false, {}, "books/new.txt"},
  });
}

// Each of these outputs exists already and is in use by the run or lies among its sources. The
// refusal must come before the file is opened for writing, as opening it could already empty it.
TEST(BadInput, TheRunNeverWritesOverItsInputs) {
  ExpectAnswers({
      {"an output that is the extension list in use",
       [](const TempTree& t) { t.Write("site/a.html", "a\n"); },
       {"--config", "quillox.ini", "site", "quillox.ini"}, 1,
       "quillox-cli: The output file quillox.ini is the extension list quillox.ini; nothing was written\n",
       ""},
      {"an output that is the signature file in use",
       [](const TempTree& t) {
         t.Write("site/a.html", "a\n");
         t.Write("sig.txt", "signed\n");
       },
       {"--signature", "sig.txt", "site", "sig.txt"}, 1,
       "quillox-cli: The output file sig.txt is the signature file sig.txt; nothing was written\n", ""},
      {"an output that is a page left out of the set as a case twin of a member",
       [](const TempTree& t) {
         t.Write("twins/a.html", "lower\n");
         // Needs a file system that tells case apart; elsewhere this would overwrite a.html and
         // leave no twin.
         t.Write("twins/A.html", "upper\n");
       },
       {"twins", "twins/A.html"}, 1,
       "quillox-cli: The output file twins/A.html is the source file twins/A.html; nothing was written\n",
       ""},
      {"in a set large enough to be searched on several threads, the first page in set order "
       "that is the output is named",
       [](const TempTree& t) {
         // The numbers run from 10000 to 12999, all five digits long, so order by name is the same
         // as order by number.
         for (int i = 0; i < 3000; ++i) t.Write("site/p" + std::to_string(10000 + i) + ".html", "p\n");
         // Late in the first thousand looked at, and early in the second: the second is
         // likely found first.
         std::filesystem::remove(t.Path("site/p11000.html"));
         // Gives one file two names. The output is spelled p11030, but the message must name
         // p11000, which comes first in set order. The link cannot be made while its new name is
         // taken, hence the removal before it.
         std::filesystem::create_hard_link(t.Path("site/p11030.html"), t.Path("site/p11000.html"));
       },
       {"site", "site/p11030.html"}, 1,
       "quillox-cli: The output file site/p11030.html is the source file site/p11000.html; nothing was "
       "written\n",
       ""},
  });
}

// In the failing cases the book from before must survive, though the list is read before any page.
// The last case succeeds, and its limit checks how much memory the list takes.
TEST(BadInput, ExtensionListsAreReadWithinBoundsAndWithoutWaiting) {
  ExpectAnswers({
      {"an extension list that is a FIFO is refused without waiting for a writer",
       [](const TempTree& t) {
         WithEarlierBook(t);
         MakeFifo(t, "fifo.ini");
       },
       {"--config", "fifo.ini", "site", "out.txt"}, 1,
       "quillox-cli: Quillox.ini file not found\n"
       "quillox-cli: Cannot read the extension list fifo.ini: not a regular file\n",
       ""},
      {"an extension list that is a device is refused, not read for ever",
       WithEarlierBook,
       {"--config", "/dev/zero", "site", "out.txt"}, 1,
       "quillox-cli: Quillox.ini file not found\n"
       "quillox-cli: Cannot read the extension list /dev/zero: not a regular file\n",
       ""},
      {"an extension list name longer than the system allows",
       WithEarlierBook,
       {"--config", Repeat('q', 300) + ".ini", "site", "out.txt"}, 1,
       "quillox-cli: Quillox.ini file not found\n"
       "quillox-cli: Cannot read the extension list " + Repeat('q', 300) + ".ini: File name too long\n",
       ""},
      {"16 MiB of blank lines in the list take memory in proportion, well inside 128 MiB",
       [](const TempTree& t) {
         t.Write("site/a.html", "a\n");
         // The limit leaves 128 MiB / 16 Mi lines = 8 bytes for each blank line. A 32-byte string
         // object kept for each would need 512 MiB.
         t.Write("blank.ini", "html\n" + Repeat('\n', 16 * kMiB));
       },
       {"--config", "blank.ini", "site", "out.txt"}, 0, "", kDone, "<new>site/a.html\na\n", false,
       Limit(RLIMIT_AS, 128 * kMiB)},
  });
}

// A chain of `levels` folders "d" below `top`, with one page at its bottom, made and
// removed a level at a time from the folder above: by path, each call would walk the
// whole chain again (seconds for 2,000 levels), and past 4,096 bytes fail.
void MakeChain(const std::string& top, int levels, const std::string& page) {
  // Holds the folder it has reached as a descriptor, and closes each one after opening the next,
  // so the depth does not use up descriptors. The top folder must exist already.
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(at, 0);
  for (int level = 0; level < levels; ++level) {
    ASSERT_EQ(::mkdirat(at, "d", 0755), 0);
    const int below = ::openat(at, "d", O_RDONLY | O_DIRECTORY);
    ::close(at);
    // The assignment inside the check moves one level down; if the open failed, it stops the
    // helper here.
    ASSERT_GE(at = below, 0);
  }
  // O_EXCL makes a page that is already there an error, so the bytes at the bottom are certain to
  // be the ones written here.
  const int file = ::openat(at, "bottom.html", O_WRONLY | O_CREAT | O_EXCL, 0644);
  ::close(at);
  ASSERT_GE(file, 0);
  ASSERT_EQ(::write(file, page.data(), page.size()), static_cast<ssize_t>(page.size()));
  ::close(file);
}
// Goes down to the bottom first, then removes on the way back up, because a folder can be removed
// only when it is empty. The top folder itself stays.
void RemoveChain(const std::string& top, int levels) {
  int at = ::open(top.c_str(), O_RDONLY | O_DIRECTORY);
  for (int level = 0; level < levels && at >= 0; ++level) {
    // O_NOFOLLOW refuses a link named "d", so the descent cannot leave the chain.
    const int below = ::openat(at, "d", O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    ::close(at);
    at = below;
  }
  ASSERT_GE(at, 0) << "the chain is not " << levels << " deep";
  // The page has to go first, or the lowest folder would not be empty.
  EXPECT_EQ(::unlinkat(at, "bottom.html", 0), 0);
  for (int level = 0; level < levels; ++level) {
    // Steps out before removing. For two levels it moves to site/d and removes the "d" in it, then
    // moves to site and removes the last one.
    const int above = ::openat(at, "..", O_RDONLY | O_DIRECTORY);
    ::close(at);
    ASSERT_GE(at = above, 0);
    ASSERT_EQ(::unlinkat(at, "d", AT_REMOVEDIR), 0);
  }
  ::close(at);
}

// 256 KiB over 2,000 levels is about 131 bytes a level, so a walk that calls itself for each
// folder would run out of stack. The first case needs its own tidy, as its chain is too deep to
// remove quickly by path.
TEST(BadInput, DeepTreesWalkInASmallStack) {
  ExpectAnswers({
      {"a tree 2,000 folders deep is walked to its bottom in a 256 KiB stack",
       [](const TempTree& t) { MakeChain(t.MakeDir("site"), 2000, "bottom\n"); },
       {"site", "out.txt"}, 0, "", kDone, "<new>" + DeepFolder(2000) + "/bottom.html\nbottom\n", false,
       Limit(RLIMIT_STACK, 256 * 1024), {}, false, [](const TempTree& t) { RemoveChain(t.Path("site"), 2000); }},
      {"a tree walked and converted on several threads keeps to a 40 MiB address space: each "
       "thread's stack is small (eight of the default 8 MiB took 64 MiB)",
       [](const TempTree& t) {
         // Makes 40 x 5 x 10 = 2,000 small pages in 200 leaf folders, enough to share among
         // threads. Only the first two chapters are compared.
         for (int f = 0; f < 40; ++f) {
           for (int s = 0; s < 5; ++s) {
             for (int p = 0; p < 10; ++p) {
               t.Write("site/f" + std::to_string(f) + "/s" + std::to_string(s) + "/p" + std::to_string(p) + ".html",
                       "a\n");
             }
           }
         }
       },
       {"site", "out.txt"}, 0, "", kDone, "<new>site/f0/s0/p0.html\na\n<new>site/f0/s0/p1.html\na\n", true,
       Limit(RLIMIT_AS, 40 * kMiB), {}, true},
  });
}

// The first two cases expect status 1 although the book is complete: a message that could not be
// delivered is a failure of its own. The last two are a pair: the same folder name is refused as
// an unknown option, then accepted after "--".
TEST(BadInput, NoFailurePassesAsSuccess) {
  ExpectAnswers({
      {"a completion message that cannot be written is a write error",
       [](const TempTree& t) { t.Write("site/a.html", "a\n"); },
       {"site", "out.txt"}, 1, "quillox-cli: Cannot write the completion message: No space left on device\n",
       "", "<new>site/a.html\na\n", false, StdoutOn("/dev/full")},
      {"so is one to a closed stdout",
       [](const TempTree& t) { t.Write("site/a.html", "a\n"); },
       {"site", "out.txt"}, 1, "quillox-cli: Cannot write the completion message: Bad file descriptor\n",
       "", "<new>site/a.html\na\n", false, StdoutOn(nullptr)},
      {"a folder whose name begins with '-' is not taken for options",
       [](const TempTree& t) { t.MakeDir("-site"); },
       {"-site", "out.txt"}, 2,
       "quillox-cli: unknown option -site; a SOURCE or OUTPUT that begins with '-' goes after --\n"
       "quillox-cli: usage: quillox-cli [OPTIONS] SOURCE OUTPUT (--help lists the options)\n",
       ""},
      {"after --, it is the source",
       [](const TempTree& t) { t.Write("-site/a.html", "a\n"); },
       {"--", "-site", "out.txt"}, 0, "", kDone, "<new>-site/a.html\na\n"},
  });
}

}  // namespace
}  // namespace quillox
