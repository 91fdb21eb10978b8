#include "discovery/source_file_set.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>
#include <cerrno>
#include <memory>
#include <fcntl.h>
#include <unistd.h>
#include <exception>
#include <utility>
#include <vector>

#include "discovery/ascii_case.h"
#include "discovery/file_name_of_path.h"
#include "discovery/folder_listing.h"
#include "discovery/small_thread.h"
#include "discovery/tree_walk.h"

namespace quillox {

namespace {

constexpr unsigned char Weight(char c) {
  return c == '/' ? static_cast<unsigned char>('\\') : static_cast<unsigned char>(c);
}

// Where a and b first differ at or after `from`, else `to`. Set paths share long
// prefixes (the source folder's path, then their folders'), so this compares eight
// bytes at a time; the sort of the Rust manual's 32,101 paths spends most of its
// time here.
std::size_t FirstDifference(const char* a, const char* b, std::size_t from, std::size_t to) {
  std::size_t i = from;
  if constexpr (std::endian::native == std::endian::little) {
    for (; i + 8 <= to; i += 8) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a + i, 8);
      std::memcpy(&y, b + i, 8);
      if (x != y) return i + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
    }
  }
  while (i < to && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

int SourceOrder::Compare(std::string_view a, std::string_view b) {
  const std::size_t common = a.size() < b.size() ? a.size() : b.size();
  int raw = 0;
  for (std::size_t i = FirstDifference(a.data(), b.data(), 0, common); i < common;
       i = FirstDifference(a.data(), b.data(), i + 1, common)) {
    const unsigned char wa = Weight(a[i]);
    const unsigned char wb = Weight(b[i]);
    if (wa != wb) return wa < wb ? -1 : 1;
    // '/' against '\': equal by weight, and the raw bytes decide only a full tie.
    if (raw == 0) raw = static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[i]) ? -1 : 1;
  }
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return raw;
}

bool SourceOrder::operator()(const SourceFile& a, const SourceFile& b) const {
  return Compare(a.path, b.path) < 0;
}

void SourceFileSet::ClearSourceFiles() {
  members_.clear();
  twins_.clear();
  startFileEntry_ = nullptr;
}

int SourceFileSet::CollectSourceFiles(const std::string& path, bool detectOnly,
                                      const CollectOptions& options) {
  loweredStartFile_ = options.startFileMode ? Lowered(options.startFile) : std::string();
  failedFolder_.clear();
  Folder root;
  if (OpenSourceFolder(root, path)) {
    if (detectOnly) return DetectStartFile(root, path);
    TreeWalk walk(extensions_, options.recurse, options.threads);
    const int error = walk.Walk(std::move(root), path, members_);
    failedFolder_ = walk.FailedFolder();
    SortSourceFiles(options);
    return error;
  }
  const int error = errno;
  if (error == EMFILE || error == ENFILE) failedFolder_ = path;
  if (detectOnly) {
    CheckStartFileCandidate(path);
    return 0;
  }
  if (error != ENOTDIR) return error;
  // Not a folder: the one page. Opening it proves it is there to be read; whether
  // it is a regular file is the run's question, asked of every page.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno;
  ::close(fd);
  AddIfListed(members_, extensions_, path);
  SortSourceFiles(options);
  return 0;
}

// Detection looks at the folder's own files only, in the order the system lists them.
int SourceFileSet::DetectStartFile(const Folder& folder, const std::string& path) {
  std::vector<FolderEntry> entries;
  if (!folder.List(entries)) return errno;
  for (const FolderEntry& entry : entries) {
    if (entry.kind != EntryKind::File) continue;
    CheckStartFileCandidate(path + '/' + entry.name);
    if (!defaultStartFile_.empty()) break;
  }
  return 0;
}

namespace {

// The weights of up to eight bytes of a path from `at` on, the first in the highest
// byte, so that comparing two of them compares those bytes as the set's order does;
// a path that ends early gives zeros, and no file name holds a zero byte, so the
// shorter one comes first, as in the order.
std::uint64_t WeightsAt(std::string_view path, std::size_t at) {
  std::uint64_t key = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    key <<= 8;
    if (at + i < path.size()) key |= Weight(path[at + i]);
  }
  return key;
}

}  // namespace

// One sort when the walk is done, not a tree kept in order as it goes: a third of the
// walk went into the tree. Of paths that lower alike the first one listed stays a
// member and the others become twins, so ties go by walk order.
void SourceFileSet::SortSourceFiles(const CollectOptions& options) {
  if (members_.empty()) return;
  // Every path begins with the source folder's; the sixteen bytes after that part
  // decide most comparisons as two integer compares, in an array that stays in cache,
  // and only paths that agree there are compared whole: on 100,000 small pages the
  // walk takes 0.029 s instead of 0.048 s, about a tenth of the whole run.
  const std::string_view first = members_.front().path;
  std::size_t shared = first.size();
  for (const SourceFile& file : members_) {
    const std::size_t common = std::min(shared, file.path.size());
    shared = FirstDifference(first.data(), file.path.data(), 0, common);
  }
  struct Sortable {
    std::uint64_t high;
    std::uint64_t low;
    std::size_t index;
  };
  std::vector<Sortable> order;
  order.reserve(members_.size());
  for (std::size_t i = 0; i < members_.size(); ++i) {
    order.push_back({WeightsAt(members_[i].path, shared), WeightsAt(members_[i].path, shared + 8), i});
  }
  std::sort(order.begin(), order.end(), [this, shared](const Sortable& a, const Sortable& b) {
    if (a.high != b.high) return a.high < b.high;
    if (a.low != b.low) return a.low < b.low;
    // The shared part is the same bytes in both: the rest decides.
    const int c = SourceOrder::Compare(std::string_view(members_[a.index].path).substr(shared),
                                       std::string_view(members_[b.index].path).substr(shared));
    return c < 0 || (c == 0 && a.index < b.index);
  });
  Members sorted;
  sorted.reserve(members_.size());
  for (const Sortable& at : order) {
    SourceFile& file = members_[at.index];
    if (!sorted.empty() && sorted.back().path == file.path) {
      twins_.push_back(std::move(file.openPath));
    } else {
      sorted.push_back(std::move(file));
    }
  }
  members_ = std::move(sorted);
  if (!options.startFileMode) return;
  const SourceFile key{loweredStartFile_, std::string()};
  const auto at = std::lower_bound(members_.begin(), members_.end(), key, SourceOrder());
  if (at != members_.end() && at->path == key.path) startFileEntry_ = &*at;
}

const std::string* SourceFileSet::FileMetWithIdentity(const FileIdentity& identity, unsigned threads) const {
  if (!identity.known) return nullptr;
  std::vector<const std::string*> paths;
  paths.reserve(members_.size() + twins_.size());
  for (const SourceFile& file : members_) paths.push_back(&file.openPath);
  for (const std::string& twin : twins_) paths.push_back(&twin);
  // One stat a path, shared out among threads for a large set: before a run over an
  // earlier import file, 100,000 pages took 0.3 s of stats on one thread, and stat,
  // unlike opening files, scales across threads. The first match in set order is the
  // one named, whichever thread finds it.
  constexpr std::size_t kChunk = 1024;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> first{paths.size()};
  auto search = [&] {
    for (std::size_t from; (from = next.fetch_add(kChunk)) < paths.size();) {
      const std::size_t to = std::min(from + kChunk, paths.size());
      for (std::size_t i = from; i < to && i < first.load(); ++i) {
        if (!(IdentityOf(*paths[i]) == identity)) continue;
        std::size_t seen = first.load();
        while (i < seen && !first.compare_exchange_weak(seen, i)) {
        }
        break;
      }
    }
  };
  {
    const std::size_t wanted = std::min<std::size_t>({threads, paths.size() / kChunk});
    std::vector<std::unique_ptr<SmallThread>> helpers;
    try {
      helpers.reserve(wanted);
      while (helpers.size() + 1 < wanted) helpers.push_back(std::make_unique<SmallThread>(search));
    } catch (const std::exception&) {  // no thread (system_error), or no memory for one
      // The threads that started, and this one, do the search.
    }
    search();
  }
  return first < paths.size() ? paths[first] : nullptr;
}

void SourceFileSet::CheckStartFileCandidate(const std::string& path) {
  if (!defaultStartFile_.empty()) return;
  std::string name = FileNameOfPath(path);
  for (std::string_view text : DefaultStartFileNames) {
    if (name.find(text) != std::string::npos) {
      defaultStartFile_ = path;
      return;
    }
  }
}

void SourceFileSet::RefreshDefaultStartFile(StartFileBoxes& boxes) {
  startFileEntry_ = nullptr;
  defaultStartFile_.clear();
  std::string folder = boxes.SourceFolderText();
  if (folder.empty()) return;
  CollectSourceFiles(folder, true);
  boxes.SetStartFileText(defaultStartFile_);
}

}  // namespace quillox
