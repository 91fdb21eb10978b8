#include "discovery/folder_listing.h"

#include <dirent.h>
#include <sys/stat.h>

namespace quillox {

bool IsFolder(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

namespace {

// Only entries whose type the listing does not give, and links, cost a stat.
EntryKind KindOf(const std::string& folder, const dirent& entry) {
  unsigned char type = entry.d_type;
  if (type == DT_DIR) return EntryKind::Folder;
  if (type != DT_LNK && type != DT_UNKNOWN) return EntryKind::File;
  std::string full = folder + '/' + entry.d_name;
  struct stat info;
  if (type == DT_UNKNOWN) {
    if (::lstat(full.c_str(), &info) != 0) return EntryKind::File;
    if (S_ISDIR(info.st_mode)) return EntryKind::Folder;
    if (!S_ISLNK(info.st_mode)) return EntryKind::File;
  }
  if (::stat(full.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return EntryKind::FolderLink;
  return EntryKind::File;
}

}  // namespace

bool ListFolder(const std::string& path, std::vector<FolderEntry>& entries) {
  DIR* dir = ::opendir(path.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    entries.push_back({entry->d_name, KindOf(path, *entry)});
  }
  ::closedir(dir);
  return true;
}

}  // namespace quillox
