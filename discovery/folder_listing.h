#pragma once
// The two file-system services the walk needs: is this a folder, and what is in it.

#include <string>
#include <vector>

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

// Whether the path names an existing folder, following a link the user gave.
bool IsFolder(const std::string& path);

// Every entry, "." and ".." included, in the order the system lists them. The
// folder is closed before this returns, so a deep walk holds no descriptors open.
// False when the folder cannot be listed.
bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries);

}  // namespace quillox
