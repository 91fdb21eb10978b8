#include "engine/page_reader.h"

#include <cerrno>
#include <new>

#include "discovery/regular_file.h"

namespace quillox {

namespace {

constexpr std::align_val_t kBufferAlignment{64};

}  // namespace

void PageReader::AlignedFree::operator()(char* p) const { ::operator delete[](p, kBufferAlignment); }

PageReader::PageReader()
    : buffer_(static_cast<char*>(::operator new[](kBufferSize, kBufferAlignment))) {}

bool PageReader::Convert(const std::string& path, std::string_view relativePath,
                         const PageSettings& settings, OutputSink& out,
                         const std::function<bool()>& afterPiece, std::string& reason) {
  const RegularFile file(path);
  if (!file.IsOpen()) {
    reason = FailureText(file.Failure());
    return false;
  }

  // A page is read to the length it had when it was opened; one that shrank since
  // keeps what is there. A read that fails leaves what the pieces before it gave.
  converter_.Begin({relativePath, settings.folderText, settings.folderName, settings.recurse},
                   settings.reformat);
  bool read = true;
  for (std::uint64_t left = file.Length(); left > 0;) {
    const ssize_t got = file.ReadFully(buffer_.get(), left < kBufferSize ? static_cast<std::size_t>(left) : kBufferSize);
    if (got < 0) {
      reason = FailureText(errno);
      read = false;
      break;
    }
    if (got == 0) break;
    converter_.Feed(out, buffer_.get(), static_cast<std::size_t>(got));
    left -= static_cast<std::uint64_t>(got);
    if (left > 0 && afterPiece && !afterPiece()) break;
  }
  if (read) converter_.Finish(out);
  return read;
}

}  // namespace quillox
