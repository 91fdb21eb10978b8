// Out of memory at any allocation of a go command or of loading the extension list:
// every allocation fails in turn, and each time the run ends with a message, never
// with an exception out of the engine, and the earlier import file is left whole, or
// the run gets round it (a worker hands its page to the writer) and the book is whole.

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "discovery/extension_list.h"
#include "engine/conversion_run.h"
#include "tests/support/temp_tree.h"

namespace {

// The seam: the allocation with this number fails, once. The test's own bookkeeping
// is not counted, so only the engine's allocations fail.
std::atomic<long> failingAllocation{-1};
std::atomic<long> allocations{0};
thread_local bool counting = true;

struct NotCounted {
  NotCounted() : before(counting) { counting = false; }
  ~NotCounted() { counting = before; }
  bool before;
};

}  // namespace

// The replacement pairs malloc with free itself; the compiler, seeing a delete
// expression end in free, takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every form is replaced, so that under the sanitizers no allocation of one family
// is freed by another.
void* operator new(std::size_t size) {
  if (counting && failingAllocation >= 0 && allocations.fetch_add(1) == failingAllocation) {
    throw std::bad_alloc();
  }
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return operator new(size);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace quillox {
namespace {

using testing::TempTree;

class QuietHost : public RunHost, public ExtensionListHost {
 public:
  ConversionOptions options;
  std::string folder;
  std::vector<std::string> messages;
  ConversionOptions ReadOptions() override {
    NotCounted host;
    return options;
  }
  void SetStatusText(const std::string&) override {}
  void SetProgress(int) override {}
  void EnableInputs(bool) override {}
  void PumpMessages() override {}
  void ShowMessage(const std::string& text, const std::string&, MessageKind) override {
    NotCounted host;
    messages.push_back(text);
  }
  std::string StartupFolder() override {
    NotCounted host;
    return folder;
  }
  void ShowStopMessage(const std::string& text, const std::string&) override {
    NotCounted host;
    messages.push_back(text);
  }
  void EndMainDialog() override {}
};

bool Mentions(const std::vector<std::string>& messages, const std::string& text) {
  for (const std::string& m : messages) {
    if (m.find(text) != std::string::npos) return true;
  }
  return false;
}

TEST(OutOfMemory, EveryAllocationOfARunFailsInTurn) {
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  tree.Write("signature.txt", "S");
  tree.Write("site/a.html", "<p>A &amp; <a href=\"b.html\">b</a></p>\n");
  tree.Write("site/sub/b.html", "B\n");
  const std::string book =
      "<new>site/a.html\nA & <A:site/B.HTML>b</A>\n<BR><BR><HR>\nS\n"
      "<new>site/sub/b.html\nB\n<BR><BR><HR>\nS\n";
  QuietHost host;
  host.folder = tree.Root();
  host.options.sourceFolder = tree.Path("site");
  host.options.outputFile = tree.Path("out.txt");
  ExtensionList list;
  list.Load(tree.Path("quillox.ini"), host);
  SourceFileSet files(list);
  ConversionRun run(host, files);

  for (long k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    tree.Write("out.txt", "earlier\n");
    host.messages.clear();
    allocations = 0;
    failingAllocation = k;
    EXPECT_NO_THROW(run.OnGo());
    failingAllocation = -1;
    const std::string now = TempTree::Read(tree.Path("out.txt"));
    EXPECT_EQ(TempTree::CountEntries(tree.Root()), 4u) << "no temporary file left";
    if (allocations <= k) {  // the run needed fewer: it ran to its end untouched
      EXPECT_EQ(now, book);
      EXPECT_FALSE(run.Failed());
      ASSERT_GT(k, 10) << "the seam never counted the run's allocations";
      break;
    }
    if (!run.Failed()) {
      // A worker that ran out handed its page to the writer: the book is whole.
      EXPECT_EQ(now, book);
      continue;
    }
    EXPECT_TRUE(Mentions(host.messages, "Cannot allocate memory")) << ::testing::PrintToString(host.messages);
    // A page that did not fit in memory leaves its chapter empty; anything else
    // leaves the earlier file.
    if (now != "earlier\n") {
      EXPECT_TRUE(now.starts_with("<new>site/a.html\n")) << now;
    }
  }
}

// Memory that runs out on a worker costs that worker only: its page goes to the
// writer and the book comes out whole. Only the workers' allocations are counted,
// and each fails in turn; the calling thread's never do.
TEST(OutOfMemory, AWorkerThatRunsOutHandsItsPageToTheWriter) {
  TempTree tree;
  tree.Write("quillox.ini", "html\n");
  for (int i = 0; i < 40; ++i) {
    const std::string number = std::to_string(i);
    tree.Write(std::string("site/p").append(number).append(".html"),
               std::string("<p>page ").append(number).append(" &amp; <a href=\"x.html\">x</a></p>\n"));
  }
  QuietHost host;
  host.folder = tree.Root();
  host.options.sourceFolder = tree.Path("site");
  host.options.outputFile = tree.Path("out.txt");
  host.options.includeSignature = false;
  ExtensionList list;
  list.Load(tree.Path("quillox.ini"), host);
  SourceFileSet files(list);
  ConversionRun run(host, files);
  run.SetJobs(4);
  NotCounted writer;
  run.OnGo();
  const std::string book = TempTree::Read(tree.Path("out.txt"));
  for (long k = 0;; ++k) {
    SCOPED_TRACE("worker allocation " + std::to_string(k));
    host.messages.clear();
    allocations = 0;
    failingAllocation = k;
    run.OnGo();
    failingAllocation = -1;
    EXPECT_FALSE(run.Failed()) << ::testing::PrintToString(host.messages);
    EXPECT_TRUE(TempTree::Read(tree.Path("out.txt")) == book);
    if (allocations <= k) {
      ASSERT_GT(k, 0) << "no worker allocated";
      break;
    }
  }
}

TEST(OutOfMemory, EveryAllocationOfLoadingTheListFailsInTurn) {
  TempTree tree;
  const std::string ini = tree.Write("quillox.ini", "HTML\r\nhtm\n" + std::string(3000, 'x') + "\n");
  for (long k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    QuietHost host;
    ExtensionList list;
    allocations = 0;
    failingAllocation = k;
    EXPECT_NO_THROW(list.Load(ini, host));
    failingAllocation = -1;
    if (allocations <= k) {
      EXPECT_TRUE(list.HasListedExtension("page.htm"));
      break;
    }
    EXPECT_EQ(host.messages, std::vector<std::string>{"Quillox.ini file not found"});
    EXPECT_EQ(list.ReadFailure(), "Cannot allocate memory");
    EXPECT_FALSE(list.HasListedExtension("page.htm"));
  }
}

}  // namespace
}  // namespace quillox
