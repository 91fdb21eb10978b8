#include "discovery/source_file_set.h"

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
  startFileEntry_ = nullptr;
}

void SourceFileSet::CollectSourceFiles(const std::string& path, bool detectOnly,
                                       const CollectOptions& options) {
  options_ = &options;
  loweredStartFile_ = options.startFileMode ? Lowered(options.startFile) : std::string();
  if (IsFolder(path)) {
    WalkFolder(path, detectOnly);
  } else if (detectOnly) {
    CheckStartFileCandidate(path);
  } else {
    AddSourceFile(path);
  }
  options_ = nullptr;
}

void SourceFileSet::WalkFolder(const std::string& folder, bool detectOnly) {
  // The listing is taken whole and closed before any subfolder is walked, so the
  // depth of a tree never runs the process out of descriptors.
  std::vector<FolderEntry> entries;
  if (!ListFolder(folder, entries)) return;
  std::string full;
  for (const FolderEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    full.assign(folder).append(1, '/').append(entry.name);
    switch (entry.kind) {
      case EntryKind::FolderLink:
        break;
      case EntryKind::Folder:
        if (!detectOnly && options_ != nullptr && options_->recurse) WalkFolder(full, false);
        break;
      case EntryKind::File:
        if (detectOnly) {
          CheckStartFileCandidate(full);
          if (!defaultStartFile_.empty()) return;
        } else {
          AddSourceFile(full);
        }
        break;
    }
  }
}

void SourceFileSet::AddSourceFile(const std::string& path) {
  SourceFile file{Lowered(path), std::string()};
  if (!extensions_.HasListedExtension(file.path)) return;
  auto at = members_.lower_bound(file);
  if (at != members_.end() && !members_.key_comp()(file, *at)) return;  // first one listed wins
  file.openPath = path;
  bool isStart = options_ != nullptr && options_->startFileMode && file.path == loweredStartFile_;
  auto inserted = members_.insert(at, std::move(file));
  if (isStart) startFileEntry_ = &*inserted;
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
