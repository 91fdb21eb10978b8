#include "discovery/source_file_set.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "discovery/ascii_case.h"
#include "discovery/file_name_of_path.h"
#include "discovery/folder_listing.h"

namespace quillox {

namespace {

constexpr unsigned char Weight(char c) {
  return c == '/' ? static_cast<unsigned char>('\\') : static_cast<unsigned char>(c);
}

}  // namespace

int SourceOrder::Compare(std::string_view a, std::string_view b) {
  std::size_t common = a.size() < b.size() ? a.size() : b.size();
  int raw = 0;
  for (std::size_t i = 0; i < common; ++i) {
    if (a[i] == b[i]) continue;
    unsigned char wa = Weight(a[i]);
    unsigned char wb = Weight(b[i]);
    if (wa != wb) return wa < wb ? -1 : 1;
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
  Folder root;
  if (root.Open(path)) return WalkFolder(std::move(root), path, detectOnly, options);
  const int error = errno;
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
  AddSourceFile(path, options);
  return 0;
}

namespace {

// The walk keeps this many folder descriptors open besides the source folder's.
// Deeper than that, the shallowest are closed and opened again from the source
// folder when the walk comes back to them, so no depth runs the process out of
// descriptors (1,024 by default on a desktop).
constexpr std::size_t kOpenFolders = 64;

struct Level {
  Folder folder;  // closed when it fell out of the window, or could not be opened again
  std::string path;
  std::string name;  // in the folder above
  FileIdentity identity;
  std::vector<FolderEntry> entries;
  std::size_t next = 0;
  bool lost = false;  // could not be opened again as the same folder: no more subfolders
};

// Opens levels[top] again by the names from the source folder down, each the
// folder that was listed, so a folder renamed or swapped since is not entered.
bool Reopen(std::vector<Level>& levels, std::size_t top) {
  Folder at;
  for (std::size_t i = 1; i <= top; ++i) {
    Folder below;
    const Folder& above = i == 1 ? levels[0].folder : at;
    if (!below.OpenBelow(above, levels[i].name) || !(below.Identity() == levels[i].identity)) {
      return false;
    }
    at = std::move(below);
  }
  levels[top].folder = std::move(at);
  return true;
}

}  // namespace

int SourceFileSet::WalkFolder(Folder root, const std::string& path, bool detectOnly,
                              const CollectOptions& options) {
  // Depth first, each listing taken whole, with the levels on a stack of their own
  // rather than the call stack, so a tree thousands of folders deep walks in a
  // small stack.
  std::vector<Level> levels;
  levels.push_back({std::move(root), path, std::string(), FileIdentity{}, {}, 0, false});
  if (!levels[0].folder.List(levels[0].entries)) return errno;
  std::size_t firstOpen = 1;  // levels [firstOpen, size) hold open folders, and the source folder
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
        if (detectOnly || !options.recurse || level.lost) break;
        const std::size_t top = levels.size() - 1;
        if (!level.folder.IsOpen()) {
          if (!Reopen(levels, top)) {
            level.lost = true;
            break;
          }
          firstOpen = top;
        }
        Level below{Folder(), full, entry.name, FileIdentity{}, {}, 0, false};
        // A subfolder that cannot be opened or listed is passed over, as it always was.
        if (!below.folder.OpenBelow(level.folder, entry.name) || !below.folder.List(below.entries)) {
          break;
        }
        below.identity = below.folder.Identity();
        levels.push_back(std::move(below));
        if (levels.size() - firstOpen > kOpenFolders) levels[firstOpen++].folder.Close();
        break;
      }
      case EntryKind::File:
        if (detectOnly) {
          CheckStartFileCandidate(full);
          if (!defaultStartFile_.empty()) return 0;
        } else {
          AddSourceFile(full, options);
        }
        break;
    }
  }
  return 0;
}

void SourceFileSet::AddSourceFile(const std::string& path, const CollectOptions& options) {
  SourceFile file{Lowered(path), std::string()};
  if (!extensions_.HasListedExtension(file.path)) return;
  auto at = members_.lower_bound(file);
  if (at != members_.end() && !members_.key_comp()(file, *at)) {  // first one listed wins
    twins_.push_back(path);
    return;
  }
  file.openPath = path;
  bool isStart = options.startFileMode && file.path == loweredStartFile_;
  auto inserted = members_.insert(at, std::move(file));
  if (isStart) startFileEntry_ = &*inserted;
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
    std::vector<std::jthread> helpers;
    try {
      while (helpers.size() + 1 < wanted) helpers.emplace_back(search);
    } catch (const std::system_error&) {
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
