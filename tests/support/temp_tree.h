#pragma once
// A throw-away folder under /tmp for tests that need real files; removed with
// everything in it when the test ends.

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace quillox::testing {

class TempTree {
 public:
  TempTree() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quillox-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    root_ = pattern;
  }
  ~TempTree() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  TempTree(const TempTree&) = delete;
  TempTree& operator=(const TempTree&) = delete;

  const std::string& Root() const { return root_; }
  std::string Path(const std::string& relative) const { return root_ + "/" + relative; }

  // Creates the file and every folder above it.
  std::string Write(const std::string& relative, const std::string& bytes = "x") const {
    std::string full = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::ofstream(full, std::ios::binary) << bytes;
    return full;
  }
  std::string MakeDir(const std::string& relative) const {
    std::string full = Path(relative);
    std::filesystem::create_directories(full);
    return full;
  }
  std::string Link(const std::string& target, const std::string& relative) const {
    std::string full = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    std::filesystem::create_symlink(target, full);
    return full;
  }
  // How many entries a folder holds: a leftover temporary file shows as one more.
  static std::size_t CountEntries(const std::string& full) {
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator(full); it != std::filesystem::directory_iterator(); ++it) {
      ++count;
    }
    return count;
  }
  static std::string Read(const std::string& full) {
    std::ifstream in(full, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

 private:
  std::string root_;
};

}  // namespace quillox::testing
