#pragma once
// The accepted file-name extensions, read once from quillox.ini. A file becomes a
// chapter when the text after the last dot of its lowered path is one of them.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/regular_file.h"

namespace quillox {

// What loading needs of whoever started it when the file is missing or empty:
// the dialog shows a stop box and ends itself, the console front end prints and quits.
class ExtensionListHost {
 public:
  virtual ~ExtensionListHost() = default;
  virtual void ShowStopMessage(const std::string& text, const std::string& title) = 0;
  virtual void EndMainDialog() = 0;
};

class ExtensionList {
 public:
  // Appends one entry per line piece of the file. Reports its own failures.
  void Load(const std::string& path, ExtensionListHost& host);
  void Clear();
  bool HasListedExtension(std::string_view loweredPath) const;

  std::vector<std::string> Entries() const;
  std::size_t Count() const { return count_; }

  // Why the last Load could not read its file, in the system's words; empty when
  // it could. The stop message keeps its one text, so a front end that has room
  // for the reason adds it.
  const std::string& ReadFailure() const { return readFailure_; }

  // The file the entries came from, so the run never writes over it.
  const std::string& Path() const { return path_; }
  const FileIdentity& Identity() const { return identity_; }

 private:
  const char* Read(const std::string& path);  // the stop message, or null

  // Every entry followed by a line feed, after one leading line feed: entries hold
  // no line feed, so an entry is found as "\n" entry "\n", and the list takes the
  // bytes of its file and no more. A string per entry cost 32 bytes for every
  // blank line, which let a file of blank lines take thirty times its size.
  std::string joined_ = "\n";
  std::size_t count_ = 0;
  std::string readFailure_;
  std::string path_;
  FileIdentity identity_;
};

// The one list of the process, as the dialog and the console front end use it.
ExtensionList& ProcessExtensionList();

inline constexpr const char* kExtensionListFile = "quillox.ini";

void LoadExtensionList(ExtensionListHost& host, const std::string& path = kExtensionListFile);
void ClearExtensionList();
bool HasListedExtension(std::string_view loweredPath);

}  // namespace quillox
