#include "discovery/extension_list.h"

#include <cerrno>
#include <cstring>
#include <new>

#include "discovery/ascii_case.h"

namespace quillox {

namespace {

// Lines were read into a 1,024-byte buffer, so a long line gives one entry per
// 1,023 bytes; the pieces are kept that way so a list means the same everywhere.
constexpr std::size_t kPieceSize = 1023;

// The file was meant to be read in text mode, where CR LF arrives as LF; skipping
// such a CR keeps the piece lengths of a CR LF file what they were there.
bool IsDroppedReturn(const char* bytes, std::size_t i, std::size_t size) {
  return bytes[i] == '\r' && i + 1 < size && bytes[i + 1] == '\n';
}

}  // namespace

void ExtensionList::Clear() {
  joined_.assign(1, '\n');
  count_ = 0;
  readFailure_.clear();
  path_.clear();
  identity_ = {};
}

void ExtensionList::Load(const std::string& path, ExtensionListHost& host) {
  readFailure_.clear();
  const char* failure = nullptr;
  try {
    failure = Read(path);
  } catch (const std::bad_alloc&) {
    joined_.clear();
    joined_.shrink_to_fit();  // room for the message
    joined_.assign(1, '\n');
    count_ = 0;
    path_.clear();
    identity_ = {};
    readFailure_ = std::strerror(ENOMEM);
    failure = "Quillox.ini file not found";
  }
  if (failure != nullptr) {
    host.ShowStopMessage(failure, "Quillox Error !");
    host.EndMainDialog();
  }
}

const char* ExtensionList::Read(const std::string& path) {
  LoadedFile file;
  if (const int failure = ReadRegularFile(path, file); failure != 0) {
    readFailure_ = FailureText(failure);
    return "Quillox.ini file not found";
  }
  path_ = path;
  identity_ = file.identity;
  const char* bytes = file.bytes.get();
  const std::size_t size = static_cast<std::size_t>(file.length);
  joined_.reserve(joined_.size() + size + 1);
  std::size_t pos = 0;
  while (pos < size) {
    // One piece: up to and including a line feed, at most kPieceSize bytes once
    // the dropped returns are left out.
    std::size_t taken = 0;
    bool ended = false;  // the entry stops at a line end; the piece runs on
    while (pos < size && taken < kPieceSize) {
      if (IsDroppedReturn(bytes, pos, size)) {
        ++pos;
        continue;
      }
      const char c = bytes[pos++];
      ++taken;
      if (c == '\n') break;
      if (c == '\r') ended = true;
      if (!ended && c != ' ') joined_.push_back(AsciiLower(c));
    }
    joined_.push_back('\n');
    ++count_;
  }
  return count_ == 0 ? "No file extensions found in quillox.ini file" : nullptr;
}

bool ExtensionList::HasListedExtension(std::string_view loweredPath) const {
  std::size_t dot = loweredPath.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view candidate = loweredPath.substr(dot + 1);
  // A name may hold a line feed; no entry does, and the search must not join two.
  if (candidate.find('\n') != std::string_view::npos) return false;
  std::string needle(candidate.size() + 2, '\n');
  candidate.copy(needle.data() + 1, candidate.size());
  return joined_.find(needle) != std::string::npos;
}

std::vector<std::string> ExtensionList::Entries() const {
  std::vector<std::string> entries;
  for (std::size_t start = 1; start < joined_.size();) {
    const std::size_t end = joined_.find('\n', start);
    entries.emplace_back(joined_, start, end - start);
    start = end + 1;
  }
  return entries;
}

ExtensionList& ProcessExtensionList() {
  static ExtensionList list;
  return list;
}

void LoadExtensionList(ExtensionListHost& host, const std::string& path) {
  ProcessExtensionList().Load(path, host);
}

void ClearExtensionList() { ProcessExtensionList().Clear(); }

bool HasListedExtension(std::string_view loweredPath) {
  return ProcessExtensionList().HasListedExtension(loweredPath);
}

}  // namespace quillox
