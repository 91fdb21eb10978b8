#pragma once
// The accepted file-name extensions, read once from quillox.ini. A file becomes a
// chapter when the text after the last dot of its lowered path is one of them.

#include <string>
#include <string_view>
#include <vector>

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
  void Clear() { entries_.clear(); }
  bool HasListedExtension(std::string_view loweredPath) const;

  const std::vector<std::string>& Entries() const { return entries_; }
  std::size_t Count() const { return entries_.size(); }

 private:
  std::vector<std::string> entries_;
};

// The one list of the process, as the dialog and the console front end use it.
ExtensionList& ProcessExtensionList();

inline constexpr const char* kExtensionListFile = "quillox.ini";

void LoadExtensionList(ExtensionListHost& host, const std::string& path = kExtensionListFile);
void ClearExtensionList();
bool HasListedExtension(std::string_view loweredPath);

}  // namespace quillox
