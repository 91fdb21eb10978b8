#include "discovery/tree_walk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <new>
#include <sys/resource.h>
#include <exception>
#include <thread>
#include <utility>

#include "discovery/ascii_case.h"
#include "discovery/source_file_set.h"

namespace quillox {

namespace {

// Folders this shallow are shares of their own, which any thread may list; deeper
// ones are walked by the thread of the share above them. Two levels left most of the
// Rust manual to one share: its walk took 0.027 s on 8 threads, with three 0.019 s
// (find: 0.024 s), and the whole run 0.107 s became 0.102 s; four gained nothing more.
constexpr std::size_t kSharedDepth = 3;
// Below this many entries the tree is walked on one thread: starting the others costs
// more than they save, and small runs stay the same from run to run. 250 rather than
// 2,000 (medians of 15): the Boost manual, 4,469 entries, 0.0218 s became 0.0196 s
// (its walk alone 0.0072 s, 0.0055 s: find takes 0.0063 s), the Rust manual 0.114 s
// 0.108 s, 100,000 small pages 0.126 s 0.116 s; 2,000 and 3,000 pages the same.
constexpr std::size_t kEntriesBeforeThreads = 250;
constexpr std::size_t kMostOpenFolders = 64;
// What a thread may hold at once besides its window: its share's folder, a listing's
// copy and the two of a folder being opened again.
constexpr std::size_t kHeldBesidesWindow = 4;
// The process's own descriptors: the standard streams, the list, a library's few.
constexpr std::size_t kMargin = 16;
// How often a thread that holds nothing more to close waits for descriptors to come
// free before the walk gives up, and for how long each time.
constexpr int kWaits = 100;
constexpr auto kWait = std::chrono::milliseconds(10);

bool OutOfDescriptors(int error) { return error == EMFILE || error == ENFILE; }

}  // namespace

std::size_t DescriptorLimit() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  return static_cast<std::size_t>(limit.rlim_cur);
}

bool OpenSourceFolder(Folder& folder, const std::string& path) {
  for (int waits = 0;; ++waits) {
    if (folder.Open(path)) return true;
    if (!OutOfDescriptors(errno) || waits == kWaits) return false;
    std::this_thread::sleep_for(kWait);
  }
}

struct TreeWalk::Share {
  std::vector<std::string> names;  // from the source folder down to this one
  std::string path;
  std::vector<SourceFile> files;
  std::vector<std::size_t> inner;  // the subfolders' shares, in listing order
};

struct TreeWalk::Level {
  Folder folder;  // closed when it fell out of the window
  std::string path;
  std::string name;  // in the folder above
  FileIdentity identity;
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
  bool lost = false;  // could not be opened again as the same folder: no more subfolders
};

TreeWalk::~TreeWalk() = default;

TreeWalk::TreeWalk(const ExtensionList& extensions, bool recurse, unsigned threads)
    : extensions_(extensions), recurse_(recurse), threads_(threads) {
  if (threads_ == 0) threads_ = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
  // The folders a walk keeps open follow the descriptor limit, so a low one costs
  // reopening folders, never a folder.
  const std::size_t limit = DescriptorLimit();
  if (limit == 0) return;
  const std::size_t spare = limit > kMargin ? limit - kMargin : 0;
  threads_ = static_cast<unsigned>(std::clamp<std::size_t>(spare / (4 * kHeldBesidesWindow), 1, threads_));
  const std::size_t each = spare / threads_;
  window_ = std::clamp<std::size_t>(each > kHeldBesidesWindow ? each - kHeldBesidesWindow : 0, 1,
                                    kMostOpenFolders);
}

int TreeWalk::Walk(Folder root, const std::string& path, std::vector<SourceFile>& files) {
  root_ = std::move(root);
  shares_.push_back({{}, path, {}, {}});
  waiting_.push_back(0);
  Work();
  helpers_.clear();
  root_.Close();
  base_.Close();
  if (error_ == ENOMEM) throw std::bad_alloc();
  if (error_ != 0) return error_;

  // The shares put back together in walk order. Only the order of each folder's
  // subfolders matters: it is all that decides which of two paths that lower alike
  // the walk meets first, as they part in two subfolders of one folder.
  std::size_t count = files.size();
  for (const Share& share : shares_) count += share.files.size();
  files.reserve(count);
  std::vector<std::size_t> stack{0};
  while (!stack.empty()) {
    Share& share = shares_[stack.back()];
    stack.pop_back();
    for (SourceFile& file : share.files) files.push_back(std::move(file));
    stack.insert(stack.end(), share.inner.rbegin(), share.inner.rend());
  }
  return 0;
}

void TreeWalk::Work() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !waiting_.empty() || busy_ == 0 || error_ != 0; });
    if (error_ != 0 || waiting_.empty()) {
      changed_.notify_all();
      return;
    }
    Share& share = shares_[waiting_.front()];
    waiting_.pop_front();
    ++busy_;
    lock.unlock();
    try {
      WalkShare(share);
    } catch (const std::bad_alloc&) {
      Fail(share.path, ENOMEM);
    }
    lock.lock();
    --busy_;
    StartHelpers();
    changed_.notify_all();
  }
}

void TreeWalk::Fail(const std::string& path, int error) {
  const std::lock_guard lock(mutex_);
  if (error_ != 0) return;
  error_ = error;
  if (OutOfDescriptors(error)) failedFolder_ = path;
  changed_.notify_all();
}

bool TreeWalk::Stopped() {
  const std::lock_guard lock(mutex_);
  return error_ != 0;
}

// Closes what this thread holds of its share's folders, or, holding none, waits a
// little for other threads, or other parts of the process, to close theirs. False
// when the waiting is over.
bool TreeWalk::MakeRoom(std::vector<Level>& levels, std::size_t& firstOpen, int& waits) {
  bool closed = false;
  for (std::size_t i = std::max<std::size_t>(firstOpen, 1); i + 1 < levels.size(); ++i) {
    closed = closed || levels[i].folder.IsOpen();
    levels[i].folder.Close();
  }
  if (!levels.empty()) firstOpen = std::max<std::size_t>(levels.size() - 1, 1);
  if (closed) return true;
  if (++waits > kWaits || Stopped()) return false;
  std::this_thread::sleep_for(kWait);
  return true;
}

// Opens `name` below `parent` and, for a level, lists it. False when the system
// refuses it, which passes it over, or when the walk has to end.
bool TreeWalk::Open(std::vector<Level>& levels, std::size_t& firstOpen, const Folder& parent,
                    Folder& folder, const std::string& name, const std::string& path,
                    std::vector<FolderEntry>* entries) {
  for (int waits = 0;;) {
    if (entries != nullptr) entries->clear();
    if (folder.OpenBelow(parent, name) && (entries == nullptr || folder.List(*entries))) return true;
    const int error = errno;
    folder.Close();
    errno = error;
    if (!OutOfDescriptors(error)) return false;
    if (!MakeRoom(levels, firstOpen, waits)) {
      Fail(path, error);
      return false;
    }
  }
}

// Opens levels[top] again by the names from the share's folder down, each the folder
// that was listed, so a folder renamed or swapped since is not entered. False when it
// is gone or another, or the walk has to end.
bool TreeWalk::Reopen(std::vector<Level>& levels, std::size_t& firstOpen, std::size_t top) {
  Folder at;
  for (std::size_t i = 1; i <= top; ++i) {
    Folder below;
    if (!Open(levels, firstOpen, i == 1 ? levels[0].folder : at, below, levels[i].name, levels[i].path,
              nullptr) ||
        !(below.Identity() == levels[i].identity)) {
      return false;
    }
    at = std::move(below);
  }
  levels[top].folder = std::move(at);
  firstOpen = top;
  return true;
}

void AddIfListed(std::vector<SourceFile>& files, const ExtensionList& extensions, const std::string& path) {
  SourceFile file{Lowered(path), std::string()};
  if (!extensions.HasListedExtension(file.path)) return;
  file.openPath = path;
  files.push_back(std::move(file));
}

// A share's folder, opened by its names from the source folder down, and listed.
bool TreeWalk::OpenShare(const Share& share, Level& top) {
  std::vector<Level> none;
  std::size_t noneOpen = 1;
  Folder at;
  for (std::size_t i = 0; i < share.names.size(); ++i) {
    Folder below;
    const bool last = i + 1 == share.names.size();
    if (!Open(none, noneOpen, i == 0 ? base_ : at, below, share.names[i], share.path,
              last ? &top.entries : nullptr)) {
      return false;
    }
    at = std::move(below);
  }
  top.folder = std::move(at);
  return true;
}

void TreeWalk::WalkShare(Share& share) {
  // Depth first, each listing taken whole, with the levels on a stack of their own
  // rather than the call stack, so a tree thousands of folders deep walks in a small
  // stack.
  std::vector<Level> levels;
  std::size_t firstOpen = 1;  // levels [firstOpen, size) hold open folders, and levels[0]
  {
    Level top{Folder(), share.path, std::string(), FileIdentity{}, {}, 0, false};
    if (share.names.empty()) {
      top.folder = std::move(root_);
      std::vector<Level> none;
      std::size_t noneOpen = 1;
      for (int waits = 0; !top.folder.List(top.entries);) {
        const int error = errno;
        // The source folder that cannot be listed ends the walk with its errno.
        if (!OutOfDescriptors(error) || !MakeRoom(none, noneOpen, waits)) {
          Fail(share.path, error);
          return;
        }
      }
    } else if (!OpenShare(share, top)) {
      return;
    }
    top.identity = top.folder.Identity();
    levels.push_back(std::move(top));
  }
  listed_.fetch_add(levels[0].entries.size(), std::memory_order_relaxed);

  std::string full;
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next == level.entries.size()) {
      levels.pop_back();
      if (firstOpen > levels.size()) firstOpen = levels.size() > 1 ? levels.size() : 1;
      continue;
    }
    const FolderEntry& entry = level.entries[level.next++];
    full.assign(level.path).append(1, '/').append(entry.name);
    switch (entry.kind) {
      case EntryKind::FolderLink:
        break;
      case EntryKind::Folder: {
        if (!recurse_ || level.lost) break;
        const std::size_t depth = share.names.size() + levels.size();
        if (threads_ > 1 && depth <= kSharedDepth && Hand(share, levels, entry.name, full)) break;
        const std::size_t top = levels.size() - 1;
        if (!level.folder.IsOpen() && !Reopen(levels, firstOpen, top)) {
          if (Stopped()) return;
          levels[top].lost = true;
          break;
        }
        Level below{Folder(), full, entry.name, FileIdentity{}, {}, 0, false};
        // A subfolder that cannot be opened or listed is passed over, as it always was.
        if (!Open(levels, firstOpen, levels[top].folder, below.folder, entry.name, full, &below.entries)) {
          if (Stopped()) return;
          break;
        }
        listed_.fetch_add(below.entries.size(), std::memory_order_relaxed);
        below.identity = below.folder.Identity();
        levels.push_back(std::move(below));
        if (levels.size() - firstOpen > window_) levels[firstOpen++].folder.Close();
        break;
      }
      case EntryKind::File:
        AddIfListed(share.files, extensions_, full);
        break;
    }
  }
}

// A shallow subfolder becomes a share of its own.
bool TreeWalk::Hand(Share& share, const std::vector<Level>& levels, const std::string& name,
                    const std::string& path) {
  std::vector<std::string> names = share.names;
  for (std::size_t i = 1; i < levels.size(); ++i) names.push_back(levels[i].name);
  names.push_back(name);
  const std::lock_guard lock(mutex_);
  // The shares open their folders from a copy of the source folder's descriptor,
  // made when the first is handed out; without one the folder is walked here.
  if (!base_.IsOpen() && !base_.Duplicate(levels[0].folder)) return false;
  share.inner.push_back(shares_.size());
  waiting_.push_back(shares_.size());
  shares_.push_back({std::move(names), path, {}, {}});
  changed_.notify_one();
  StartHelpers();
  return true;
}

// Once the tree has shown itself large and shares wait, the other threads start to
// take them. Called with mutex_ held.
void TreeWalk::StartHelpers() {
  if (!helpers_.empty() || error_ != 0 || waiting_.size() < 2 ||
      listed_.load(std::memory_order_relaxed) < kEntriesBeforeThreads) {
    return;
  }
  try {
    // Room first: a thread started and then not kept would be joined here, under the
    // lock it waits for.
    helpers_.reserve(threads_);
    while (helpers_.size() + 1 < threads_) helpers_.push_back(std::make_unique<SmallThread>([this] { Work(); }));
  } catch (const std::exception&) {  // no thread (system_error), or no memory for one
    // The threads that started, and this one, walk the tree.
  }
}

}  // namespace quillox
