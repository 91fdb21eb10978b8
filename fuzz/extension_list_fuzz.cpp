// quillox.ini loading over arbitrary file contents, read from a memory file through
// the same path-based open the program uses. Every entry is a lowered line piece of
// at most 1,023 bytes without spaces or line ends, an empty file is the one failure,
// and each entry without a dot is found again by the extension test.

#include <sys/mman.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "discovery/extension_list.h"
#include "fuzz/fuzz_input.h"

namespace {

using namespace quillox;
using quillox::fuzzing::Require;

class RecordingHost : public ExtensionListHost {
 public:
  void ShowStopMessage(const std::string& text, const std::string& title) override {
    messages.push_back(text);
    Require(title == "Quillox Error !");
  }
  void EndMainDialog() override { ended = true; }
  std::vector<std::string> messages;
  bool ended = false;
};

const std::string& MemoryFilePath(int& fd) {
  static int memory = ::memfd_create("quillox.ini", MFD_CLOEXEC);
  static const std::string path = "/proc/self/fd/" + std::to_string(memory);
  fd = memory;
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  int fd = -1;
  const std::string& path = MemoryFilePath(fd);
  Require(fd >= 0 && ::ftruncate(fd, 0) == 0);
  Require(::pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));

  ExtensionList list;
  RecordingHost host;
  list.Load(path, host);

  if (size == 0) {
    Require(list.Count() == 0 && host.ended && host.messages.size() == 1 &&
            host.messages[0] == "No file extensions found in quillox.ini file");
    return 0;
  }
  Require(list.Count() > 0 && !host.ended && host.messages.empty());
  for (const std::string& entry : list.Entries()) {
    Require(entry.size() <= 1023);
    for (char c : entry) Require(c != ' ' && c != '\n' && c != '\r' && !(c >= 'A' && c <= 'Z'));
    if (entry.find('.') == std::string::npos) Require(list.HasListedExtension("page." + entry));
  }
  return 0;
}
