#pragma once
// The go command and the run it drives: checks the options, collects the source
// files, loads the signature and writes one chapter per page into the import file,
// reporting progress and problems only through the host. The main dialog owns one
// and drives it from its go button; the console front end does the same.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/source_file_set.h"
#include "engine/conversion_options.h"
#include "engine/output_sink.h"
#include "engine/run_host.h"

namespace quillox {

class ChapterPipeline;

// A whole file in a heap buffer of its exact length, no terminator.
struct LoadedFile {
  std::unique_ptr<char[]> bytes;
  std::uint64_t length = 0;
};

class ConversionRun {
 public:
  ConversionRun(RunHost& host, SourceFileSet& files) : host_(host), files_(files) {}

  void OnGo();
  void RunConversion();

  // Where the signature comes from; by default "signature.txt" in the start-up folder.
  void SetSignaturePath(std::string path) { signaturePath_ = std::move(path); }

  // Worker threads that read and convert pages ahead of the writer; 0 (the default)
  // takes the machine's cores, at most 8, and 1 runs everything on the calling thread.
  // The import file is the same for any number.
  void SetJobs(unsigned jobs) { jobs_ = jobs; }

  // A file of the start-up folder; no buffer (length 0) when it cannot be read or is empty.
  LoadedFile LoadFile(const std::string& name);
  void WriteSignature(OutputSink& out) const;

  // The length of an open file from its end position; -1 when it cannot be sought.
  // 64-bit, as pages here may be larger than 2 GiB.
  static std::int64_t FileLength(int fd);

  // The stored path from the name offset on, with the one path form of links.
  static std::string ChapterName(std::string_view storedPath, std::size_t nameOffset);

  // True when the last go command reported an error (no completion message shown).
  bool Failed() const { return failed_; }

 private:
  void ShowError(const std::string& text);
  bool RefuseOutputThatIsASource();
  void WriteChapter(OutputSink& out, ChapterPipeline& bodies, const SourceFile& file,
                    std::size_t folderLength, std::size_t nameOffset);

  RunHost& host_;
  SourceFileSet& files_;
  ConversionOptions options_;
  LoadedFile signature_;
  std::string signaturePath_;
  unsigned jobs_ = 0;
  bool failed_ = false;
  bool outputFailed_ = false;  // nothing usable was written: no completion message
  std::vector<std::string> unreadable_;  // "path: reason", in chapter order
};

}  // namespace quillox
