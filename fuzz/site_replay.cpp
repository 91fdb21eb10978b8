// Replays a folder of real pages through the page converter's fuzz target, each page
// with the path and folder text a run hands over, with and without reformatting and
// recursion. The sample site is checked where it lies, so the seeds never fall behind
// the pages the example converts.
//   site_replay FOLDER    (run from where FOLDER, as given, is the source folder text)

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
    return 2;
  }
  namespace fs = std::filesystem;
  const std::string folder = argv[1];
  std::vector<std::string> pages;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) pages.push_back(entry.path().lexically_relative(folder).generic_string());
  }
  std::sort(pages.begin(), pages.end());
  for (const std::string& relative : pages) {
    if (relative.size() > 255 || folder.size() > 255) {
      std::fprintf(stderr, "site_replay: %s/%s: the path does not fit the input's length bytes\n",
                   folder.c_str(), relative.c_str());
      return 1;
    }
    // Named before it runs: a failing check aborts, and the last name is the page's.
    std::printf("site_replay: %s/%s\n", folder.c_str(), relative.c_str());
    std::fflush(stdout);
    std::ifstream file(folder + "/" + relative, std::ios::binary);
    const std::string page{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    using quillox::fuzzing::kRecurseBit;
    using quillox::fuzzing::kReformatBit;
    for (std::uint8_t flags : {0, +kReformatBit, +kRecurseBit, kReformatBit | kRecurseBit}) {
      std::string input{static_cast<char>(flags), static_cast<char>(relative.size()),
                        static_cast<char>(folder.size())};
      input.append(relative).append(folder).append(page);
      LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
    }
  }
  if (pages.empty()) {
    std::fprintf(stderr, "site_replay: no page under %s\n", folder.c_str());
    return 1;
  }
  std::printf("site_replay: %zu pages of %s, each four ways\n", pages.size(), folder.c_str());
  return 0;
}
