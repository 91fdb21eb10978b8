/*
 * Cuts a path after its last separator and lowers the rest: "A/B\C.HTM" gives "c.htm", "A/" an
 * empty string.
 */
#include "discovery/file_name_of_path.h"

#include "discovery/ascii_case.h"

namespace quillox {

std::size_t LastSeparator(std::string_view path) { return path.find_last_of("\\/"); }

std::string FileNameOfPath(std::string_view path) {
  std::size_t sep = LastSeparator(path);
  return Lowered(sep == std::string_view::npos ? path : path.substr(sep + 1));
}

}  // namespace quillox
