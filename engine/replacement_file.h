#pragma once
// Where the import file's bytes go until the run is over. They are written to a new
// file in the output's own folder and renamed over the output only once the last
// one is written and the file closed, so whatever stood at the output path survives
// any run that does not finish: a full disk, a file-size limit, a signal.

#include <string>

namespace quillox {

class ReplacementFile {
 public:
  ReplacementFile() = default;
  ~ReplacementFile();  // removes the temporary file of a run that did not commit
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  // Creates the temporary file for `path`. False, with Error() set, when it cannot.
  bool Create(const std::string& path);
  int Descriptor() const { return fd_; }

  // Makes the written bytes the output: close, then rename. On failure the
  // temporary file is removed, the output is left as it was, and Error() is set.
  bool Commit();
  // Removes the temporary file; the output is left as it was.
  void Discard();

  int Error() const { return error_; }

 private:
  int fd_ = -1;
  int error_ = 0;
  std::string target_;     // the file replaced: the output with its links resolved
  std::string temporary_;  // empty when there is none (none made, or written in place)
};

}  // namespace quillox
