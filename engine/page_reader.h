#pragma once
// Reading one page and converting it, as each worker of a run does it: the page is
// read into a buffer the reader keeps for the whole run, so no page costs an
// allocation and the page faults of a fresh buffer, and a page larger than the buffer
// goes through the converter piece by piece, so memory does not grow with the page
// (no mapping of the file: a page truncated while it is read must not crash the run).

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/output_sink.h"
#include "engine/page_converter.h"

namespace quillox {

// What every page of a run shares.
struct PageSettings {
  std::string_view folderText;  // the source folder text as entered
  std::string_view folderName;  // its last component; read only when recurse is on
  bool recurse = true;
  bool reformat = true;
};

class PageReader {
 public:
  // Big enough that nearly every page is one read, small enough that a reader per
  // worker stays a small part of a run's memory.
  static constexpr std::size_t kBufferSize = std::size_t{1} << 20;

  PageReader();

  // Converts the page at path into out. afterPiece runs between the pieces of a page
  // larger than the buffer, each time one piece's text has gone into out; returning
  // false abandons the page. False, with reason, when the page cannot be read.
  bool Convert(const std::string& path, std::string_view relativePath, const PageSettings& settings,
               OutputSink& out, const std::function<bool()>& afterPiece, std::string& reason);

 private:
  struct AlignedFree {
    void operator()(char* p) const;
  };
  // Aligned to 64 bytes: the kernel's copy into a buffer at a 16-byte offset was
  // measurably slower.
  std::unique_ptr<char[], AlignedFree> buffer_;
  PageConverter converter_;
};

}  // namespace quillox
