#include "discovery/extension_list.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "discovery/ascii_case.h"

namespace quillox {

namespace {

// Lines were read into a 1,024-byte buffer, so a long line gives one entry per
// 1,023 bytes; the pieces are kept that way so a list means the same everywhere.
constexpr std::size_t kPieceSize = 1023;

// The whole file, or what could be read of it before an error. False when it
// cannot be opened at all.
bool ReadWholeFile(const std::string& path, std::string& bytes) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[8192];
  for (;;) {
    ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a read error ends the list where it stands
    bytes.append(chunk, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return true;
}

// The file was meant to be read in text mode, where CR LF arrives as LF; doing
// the same here keeps the piece lengths of a CR LF file what they were there.
void DropCarriageReturnsBeforeLineFeeds(std::string& bytes) {
  std::size_t kept = 0;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') continue;
    bytes[kept++] = bytes[i];
  }
  bytes.resize(kept);
}

}  // namespace

void ExtensionList::Load(const std::string& path, ExtensionListHost& host) {
  std::string bytes;
  const char* failure = nullptr;
  if (!ReadWholeFile(path, bytes)) {
    failure = "Quillox.ini file not found";
  } else {
    DropCarriageReturnsBeforeLineFeeds(bytes);
    std::size_t pos = 0;
    while (pos < bytes.size()) {
      // One piece: up to and including a line feed, at most kPieceSize bytes.
      std::size_t end = pos;
      while (end < bytes.size() && end - pos < kPieceSize) {
        if (bytes[end++] == '\n') break;
      }
      std::string entry;
      for (std::size_t i = pos; i < end; ++i) {
        char c = bytes[i];
        if (c == '\n' || c == '\r') break;
        if (c != ' ') entry.push_back(c);
      }
      LowerInPlace(entry);
      entries_.push_back(std::move(entry));
      pos = end;
    }
    if (entries_.empty()) failure = "No file extensions found in quillox.ini file";
  }
  if (failure != nullptr) {
    host.ShowStopMessage(failure, "Quillox Error !");
    host.EndMainDialog();
  }
}

bool ExtensionList::HasListedExtension(std::string_view loweredPath) const {
  std::size_t dot = loweredPath.rfind('.');
  if (dot == std::string_view::npos) return false;
  std::string_view candidate = loweredPath.substr(dot + 1);
  for (const std::string& entry : entries_) {
    if (entry == candidate) return true;
  }
  return false;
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
