// Out of memory at any allocation of a go command or of loading the extension list:
// every allocation fails in turn, and each time the run ends with a message, never
// with an exception out of the engine, and the earlier import file is left whole, or
// the run gets round it (a worker hands its page to the writer) and the book is whole.
// A run is swept on one thread and again with workers.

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

// The seam: each thread counts its own allocations, and the one numbered
// failingAllocation fails, once, in every thread the sweep watches (the go command's
// own, or each worker). Counted per thread, the number names the same allocation
// however the threads interleave; one count shared with the workers named whichever
// came first. Which pages a worker takes may still differ from run to run, which
// changes no outcome the sweep checks. The test's own bookkeeping is not counted, so
// only the engine's allocations fail.
enum class Watched { kCaller, kWorkers };
std::atomic<long> failingAllocation{-1};
std::atomic<Watched> watched{Watched::kCaller};
std::atomic<long> mostAllocations{0};  // the highest count any watched thread reached
std::atomic<unsigned> sweepStep{0};    // a new step starts every thread's count again
thread_local bool caller = false;      // the thread that runs the go command
thread_local bool counting = true;
thread_local long allocations = 0;
thread_local unsigned countedStep = 0;

struct NotCounted {
  NotCounted() : before(counting) { counting = false; }
  ~NotCounted() { counting = before; }
  bool before;
};

void CountAllocation() {
  if (!counting || failingAllocation < 0 || caller != (watched == Watched::kCaller)) return;
  if (countedStep != sweepStep) {
    countedStep = sweepStep;
    allocations = 0;
  }
  const long number = allocations++;
  long most = mostAllocations;
  while (most < allocations && !mostAllocations.compare_exchange_weak(most, allocations)) {
  }
  if (number == failingAllocation) throw std::bad_alloc();
}

void* Allocate(std::size_t size, std::size_t alignment) {
  CountAllocation();
  if (size == 0) size = 1;
  void* p = alignment <= alignof(std::max_align_t)
                ? std::malloc(size)
                : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}

void* AllocateOrNull(std::size_t size, std::size_t alignment) noexcept {
  try {
    return Allocate(size, alignment);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace

// The replacement pairs malloc with free itself; the compiler, seeing a delete
// expression end in free, takes it for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

// Every form is replaced, the aligned ones too (the standard library uses them), so
// that every allocation can fail and, under the sanitizers, no allocation of one family
// is freed by another.
constexpr std::size_t kPlain = alignof(std::max_align_t);
void* operator new(std::size_t size) { return Allocate(size, kPlain); }
void* operator new[](std::size_t size) { return Allocate(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, kPlain); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return AllocateOrNull(size, kPlain); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return AllocateOrNull(size, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }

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

// Fails allocation 0, 1, 2, ... of each thread `which` names, one go command each,
// until the run makes fewer; returns how many steps failed an allocation.
long SweepRun(unsigned jobs, Watched which) {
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
  run.SetJobs(jobs);

  caller = true;
  watched = which;
  for (long k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    tree.Write("out.txt", "earlier\n");
    host.messages.clear();
    ++sweepStep;
    mostAllocations = 0;
    failingAllocation = k;
    EXPECT_NO_THROW(run.OnGo());
    failingAllocation = -1;
    const std::string now = TempTree::Read(tree.Path("out.txt"));
    EXPECT_EQ(TempTree::CountEntries(tree.Root()), 4u) << "no temporary file left";
    if (mostAllocations <= k) {  // the run needed fewer: it ran to its end untouched
      EXPECT_EQ(now, book);
      EXPECT_FALSE(run.Failed());
      caller = false;
      return k;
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

TEST(OutOfMemory, EveryAllocationOfARunFailsInTurn) {
  EXPECT_GT(SweepRun(1, Watched::kCaller), 10) << "the seam never counted the run's allocations";
  // With workers, the calling thread's allocations and the workers' are swept apart.
  EXPECT_GT(SweepRun(2, Watched::kCaller), 10);
  EXPECT_GT(SweepRun(2, Watched::kWorkers), 0) << "no worker allocated";
}

// Memory that runs out on a worker costs that worker only: its page goes to the
// writer and the book comes out whole. Only the workers' allocations fail, each in
// turn; the calling thread's never do.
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
  run.OnGo();
  const std::string book = TempTree::Read(tree.Path("out.txt"));
  caller = true;
  watched = Watched::kWorkers;
  for (long k = 0;; ++k) {
    SCOPED_TRACE("worker allocation " + std::to_string(k));
    host.messages.clear();
    ++sweepStep;
    mostAllocations = 0;
    failingAllocation = k;
    run.OnGo();
    failingAllocation = -1;
    EXPECT_FALSE(run.Failed()) << ::testing::PrintToString(host.messages);
    EXPECT_TRUE(TempTree::Read(tree.Path("out.txt")) == book);
    if (mostAllocations <= k) {
      EXPECT_GT(k, 0) << "no worker allocated";
      break;
    }
  }
  caller = false;
}

TEST(OutOfMemory, EveryAllocationOfLoadingTheListFailsInTurn) {
  TempTree tree;
  const std::string ini = tree.Write("quillox.ini", "HTML\r\nhtm\n" + std::string(3000, 'x') + "\n");
  for (long k = 0;; ++k) {
    SCOPED_TRACE("allocation " + std::to_string(k));
    QuietHost host;
    ExtensionList list;
    caller = true;
    watched = Watched::kCaller;
    ++sweepStep;
    mostAllocations = 0;
    failingAllocation = k;
    EXPECT_NO_THROW(list.Load(ini, host));
    failingAllocation = -1;
    caller = false;
    if (mostAllocations <= k) {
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
