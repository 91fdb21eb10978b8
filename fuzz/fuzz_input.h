#pragma once
// How the page and link targets cut one fuzzer input into the converter's inputs.
// Byte 0 holds the option bits, bytes 1 and 2 the lengths of the relative path and
// the source folder text that follow them; what is left is the page or tag. The
// lengths are clamped to what the input holds, so every input means something. The
// page target also reads the option byte's upper six bits (see convert_page_fuzz.cpp).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "discovery/file_name_of_path.h"

namespace quillox::fuzzing {

inline constexpr std::uint8_t kReformatBit = 1;
inline constexpr std::uint8_t kRecurseBit = 2;

struct FuzzInput {
  std::uint8_t flags = 0;
  std::string relativePath;
  std::string sourceFolder;
  std::string sourceFolderName;  // as the run derives it: after the folder's last separator
  std::string_view body;
};

inline bool SplitInput(const std::uint8_t* data, std::size_t size, FuzzInput& input) {
  if (size < 3) return false;
  const char* bytes = reinterpret_cast<const char*>(data);
  std::size_t left = size - 3;
  const std::size_t relativeLength = std::min<std::size_t>(data[1], left);
  left -= relativeLength;
  const std::size_t folderLength = std::min<std::size_t>(data[2], left);
  left -= folderLength;
  input.flags = data[0];
  input.relativePath.assign(bytes + 3, relativeLength);
  input.sourceFolder.assign(bytes + 3 + relativeLength, folderLength);
  const std::size_t separator = LastSeparator(input.sourceFolder);
  input.sourceFolderName =
      separator == std::string::npos ? input.sourceFolder : input.sourceFolder.substr(separator + 1);
  input.body = std::string_view(bytes + 3 + relativeLength + folderLength, left);
  return true;
}

// A broken promise is a finding: abort so libFuzzer keeps the input.
inline void Require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace quillox::fuzzing
