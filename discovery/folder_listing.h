#pragma once
// The file-system services the walk needs: open a folder, list it, open a subfolder
// relative to it.

#include <string>
#include <vector>

#include "discovery/regular_file.h"

namespace quillox {

enum class EntryKind {
  File,        // anything that is not a folder, a link to a file or a dangling link included
  Folder,
  FolderLink,  // a symbolic link to a folder: never walked, so links cannot form a loop
};

struct FolderEntry {
  std::string name;
  EntryKind kind;
};

// An open folder descriptor, closed with the object.
class Folder {
 public:
  Folder() = default;
  ~Folder() { Close(); }
  Folder(Folder&& other) noexcept : fd_(other.fd_), identity_(other.identity_) { other.fd_ = -1; }
  Folder& operator=(Folder&& other) noexcept;
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;

  // The folder a path names, following a link the user gave. False with errno set
  // (ENOTDIR when it names something else).
  bool Open(const std::string& path);
  // A subfolder by its name in this one, never through a link: a folder swapped for
  // a link after it was listed is not followed out of the tree. False with errno set.
  bool OpenBelow(const Folder& parent, const std::string& name);
  // Another descriptor of the folder `other` has open. False with errno set.
  bool Duplicate(const Folder& other);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  const FileIdentity& Identity() const { return identity_; }

  // Every entry but "." and "..", in the order the system lists them. False with
  // errno set when the listing fails.
  bool List(std::vector<FolderEntry>& entries) const;

 private:
  bool Adopt(int fd);

  int fd_ = -1;
  FileIdentity identity_;
};

}  // namespace quillox
