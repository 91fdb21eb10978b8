#pragma once
// The one way the program reads a file it was given: pages, the signature and the
// extension list. The open never blocks, so a FIFO named like a page cannot wait
// for a writer for ever, and only a regular file is read, so a device such as
// /dev/zero cannot feed the run without end. The length comes from fstat.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <sys/types.h>
#include <time.h>

namespace quillox {

// Device and inode: how the run tells that two paths name one file.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool known = false;
  bool operator==(const FileIdentity& other) const {
    return known && other.known && device == other.device && inode == other.inode;
  }
};

// The identity of what the path names, links followed; unknown when it names nothing.
FileIdentity IdentityOf(const std::string& path);

// Why a file could not be read: an errno value, or kNotRegular for a path that names
// something else than a regular file (no errno value says that).
inline constexpr int kNotRegular = -1;
std::string FailureText(int failure);

// An open regular file, closed with the object. Errors on closing a file that was
// only read lose nothing, so they are not reported.
class RegularFile {
 public:
  // Opens for reading. When that fails, or the path is not a regular file, the
  // object is not open and Failure() says why.
  explicit RegularFile(const std::string& path);
  ~RegularFile();
  RegularFile(const RegularFile&) = delete;
  RegularFile& operator=(const RegularFile&) = delete;

  bool IsOpen() const { return fd_ >= 0; }
  std::uint64_t Length() const { return length_; }  // 64-bit: pages may pass 2 GiB
  const FileIdentity& Identity() const { return identity_; }
  // With the identity and the length, what tells a page reopened later from one
  // rewritten in between.
  const timespec& Modified() const { return modified_; }
  int Failure() const { return failure_; }

  // Reads up to count bytes from offset on, fewer only at the end of the file: the
  // count read, or -1 with errno set. No file position is kept, so the pieces of one
  // file may be read on several threads at once.
  ssize_t ReadFully(char* to, std::size_t count, std::uint64_t offset) const;

 private:
  int fd_ = -1;
  std::uint64_t length_ = 0;
  FileIdentity identity_;
  timespec modified_{};
  int failure_ = 0;
};

// A whole file in a heap buffer of its exact length, no terminator.
struct LoadedFile {
  std::unique_ptr<char[]> bytes;
  std::uint64_t length = 0;
  FileIdentity identity;
};

// Reads a whole regular file: 0, or why it could not (ENOMEM for a file too large
// for memory among them). A file that shrinks while it is read gives what is there;
// one that grows gives the length it had when opened.
int ReadRegularFile(const std::string& path, LoadedFile& file);

}  // namespace quillox
