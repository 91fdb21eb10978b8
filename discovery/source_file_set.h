#pragma once
// One run's source files: each qualifying file's lowered full path, once, in the
// order that becomes the chapter order. The same walk, in its detection form,
// proposes a default start file for a folder.

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/extension_list.h"
#include "discovery/folder_listing.h"
#include "discovery/regular_file.h"

namespace quillox {

// Tested in this order; a file name qualifies when it contains one of them.
inline constexpr std::array<std::string_view, 4> DefaultStartFileNames = {
    "index.html", "index.htm", "home.html", "home.htm"};

struct SourceFile {
  std::string path;      // lowered: the key, the order and the chapter name
  std::string openPath;  // as listed: what the run opens on a case-sensitive system
};

// Unsigned bytes, with '/' weighed as '\' so that the order is the same whichever
// separator joined the path. Paths that tie that way fall back to their raw bytes,
// so two different files never count as one.
struct SourceOrder {
  bool operator()(const SourceFile& a, const SourceFile& b) const;
  static int Compare(std::string_view a, std::string_view b);
};

// What a collection reads of the run's options.
struct CollectOptions {
  bool recurse = true;
  bool startFileMode = false;
  std::string startFile;
  unsigned threads = 0;  // for the walk: 0 the machine's cores, at most 8; 1 this thread only
};

// The two boxes detection touches, bound to the dialog's controls.
class StartFileBoxes {
 public:
  virtual ~StartFileBoxes() = default;
  virtual std::string SourceFolderText() = 0;
  virtual void SetStartFileText(const std::string& text) = 0;
};

class SourceFileSet {
 public:
  using Members = std::vector<SourceFile>;

  explicit SourceFileSet(const ExtensionList& extensions = ProcessExtensionList())
      : extensions_(extensions) {}

  void ClearSourceFiles();
  // Fills the set from a folder, or from the one file the path names. The errno
  // value when the path names neither a folder that can be listed nor a file that
  // can be opened (detection tests such a path by its name and never fails), else 0.
  int CollectSourceFiles(const std::string& path, bool detectOnly,
                         const CollectOptions& options = {});
  void RefreshDefaultStartFile(StartFileBoxes& boxes);

  // The member the run writes first in start-file mode, or null.
  const SourceFile* StartFileEntry() const { return startFileEntry_; }
  void ClearStartFileEntry() { startFileEntry_ = nullptr; }
  const std::string& DefaultStartFile() const { return defaultStartFile_; }

  // The path of a file the last collection met with a listed extension that is the
  // given file, members and the case twins left out of the set alike; null when none.
  // It uses at most `threads` threads, the calling one among them.
  const std::string* FileMetWithIdentity(const FileIdentity& identity, unsigned threads) const;
  const ExtensionList& Extensions() const { return extensions_; }
  // The folder the last collection could not read for want of descriptors, or empty.
  const std::string& FailedFolder() const { return failedFolder_; }

  std::size_t size() const { return members_.size(); }
  bool empty() const { return members_.empty(); }
  Members::const_iterator begin() const { return members_.begin(); }
  Members::const_iterator end() const { return members_.end(); }

 private:
  int DetectStartFile(const Folder& folder, const std::string& path);
  void SortSourceFiles(const CollectOptions& options);
  void CheckStartFileCandidate(const std::string& path);

  const ExtensionList& extensions_;
  Members members_;  // in walk order until the walk ends, then in set order, each path once
  // Files left out because a member has their lowered path; the run must not write
  // over them either.
  std::vector<std::string> twins_;
  const SourceFile* startFileEntry_ = nullptr;
  std::string defaultStartFile_;
  std::string loweredStartFile_;  // of the collection in progress
  std::string failedFolder_;
};

}  // namespace quillox
