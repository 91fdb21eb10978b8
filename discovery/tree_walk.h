#pragma once
// The walk below a source folder: depth first, each folder's entries in the order the
// system lists them, the files with a listed extension collected in that order. The
// shallow folders of a wide tree are listed on several threads, and their shares are
// put back together in walk order, so which file a walk meets first never depends on
// the threads.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "discovery/extension_list.h"
#include "discovery/folder_listing.h"
#include "discovery/small_thread.h"

namespace quillox {

struct SourceFile;

// The descriptors this process may hold (the soft limit), 0 when unlimited.
std::size_t DescriptorLimit();

// Folder::Open, waiting a little for descriptors to come free when the process has
// none left. False with errno set.
bool OpenSourceFolder(Folder& folder, const std::string& path);

// The file as a member, its path lowered, when its extension is listed.
void AddIfListed(std::vector<SourceFile>& files, const ExtensionList& extensions, const std::string& path);

class TreeWalk {
 public:
  // threads 0 takes the machine's cores, at most 8; 1 walks on the calling thread only.
  TreeWalk(const ExtensionList& extensions, bool recurse, unsigned threads);
  ~TreeWalk();
  TreeWalk(const TreeWalk&) = delete;
  TreeWalk& operator=(const TreeWalk&) = delete;

  // Appends the files below the open source folder to `files`, in walk order. A
  // subfolder the system refuses to open or list is passed over; one that fails for
  // want of descriptors is waited for, and when no descriptor comes free the walk
  // ends: the errno value, with FailedFolder() naming the folder. Else 0; the
  // source folder's own listing failing gives its errno too.
  int Walk(Folder root, const std::string& path, std::vector<SourceFile>& files);
  const std::string& FailedFolder() const { return failedFolder_; }

 private:
  struct Share;
  struct Level;

  void Work();
  void WalkShare(Share& share);
  void StartHelpers();
  bool OpenShare(const Share& share, Level& top);
  bool Hand(Share& share, const std::vector<Level>& levels, const std::string& name, const std::string& path);
  bool Open(std::vector<Level>& levels, std::size_t& firstOpen, const Folder& parent, Folder& folder,
            const std::string& name, const std::string& path, std::vector<FolderEntry>* entries);
  bool Reopen(std::vector<Level>& levels, std::size_t& firstOpen, std::size_t top);
  bool MakeRoom(std::vector<Level>& levels, std::size_t& firstOpen, int& waits);
  void Fail(const std::string& path, int error);
  bool Stopped();

  const ExtensionList& extensions_;
  const bool recurse_;
  unsigned threads_;
  std::size_t window_ = 64;  // open folders a thread keeps besides its share's own
  Folder root_;  // until the source folder's share takes it
  Folder base_;  // a copy of it, for the other shares

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Share> shares_;         // [0] is the source folder's
  std::deque<std::size_t> waiting_;  // shares not yet taken by a thread
  std::size_t busy_ = 0;             // threads walking a share
  std::vector<std::unique_ptr<SmallThread>> helpers_;
  std::atomic<std::size_t> listed_{0};  // entries listed so far
  int error_ = 0;
  std::string failedFolder_;
};

}  // namespace quillox
