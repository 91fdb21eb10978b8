#pragma once
// Where the import file's bytes go until the run is over, chosen so that the file the
// user sees keeps what it was, and whatever stood at the output path survives any run
// that does not finish (a full disk, a file-size limit, a signal):
//
// - A new file in the output's own folder, renamed over the output once complete:
//   only where the rename loses nothing the user sees of the old file, that is where
//   it is ours, has one link, and the new file can take its group.
// - Otherwise (a root run over a user's book, other hard links, a folder we may not
//   write in) the whole book is made in a nameless temporary file in $TMPDIR (else
//   /tmp) and copied into the output in place at the end, so its inode, owner, mode
//   and links stay. Only a failure of that copy itself can lose the old bytes.
// - Where not even that file can be made, the output is cut and written in place, as
//   a plain open for writing would: a run that fails then leaves what it wrote.
// - "-", /dev/stdout, /dev/stderr and /dev/fd/N name a descriptor this process already
//   has: the book is written to it as it comes. A device or a pipe named by its path
//   is opened and written as it is. Neither has a file to keep.

#include <cstdint>
#include <string>
#include <string_view>

#include <sys/stat.h>

namespace quillox {

// The descriptor that the output path names itself, or -1 for a path to open. The
// front ends ask it too: a book on standard output leaves no room for messages there.
int OutputDescriptor(std::string_view path);

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // as Discard
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Chooses the way and opens what is written to. False, with Error() set, when the
  // output cannot be written at all.
  bool Create(const std::string& path);
  int Descriptor() const { return fd_; }
  // Room for the book up to `end` bytes, reserved ahead of the writes where the book
  // is a new file beside the output; nothing is said when the file system refuses.
  void ReserveTo(std::uint64_t end);

  // Makes the written bytes the output. On failure Error() is set; the output keeps
  // its old bytes unless the failure came while they were being replaced in place.
  bool Commit();
  // Ends without making the bytes the output: what is only in a temporary file goes.
  void Discard();

  int Error() const { return error_; }

 private:
  enum class Way { None, Rename, Copy, InPlace, Given };
  bool CreateBeside(const struct ::stat* old);
  bool CopyIntoOutput();

  Way way_ = Way::None;
  int fd_ = -1;      // what the book is written to
  int output_ = -1;  // Copy: the output itself, written only at the end
  int error_ = 0;
  std::uint64_t reserved_ = 0;  // Rename: how far room is taken
  bool reserving_ = true;       // until the file system refuses
  bool watching_ = false;       // the signal handlers are ours
  std::string target_;     // the file replaced: the output with its links resolved
  std::string temporary_;  // Rename: the new file's name while it has one
};

}  // namespace quillox
