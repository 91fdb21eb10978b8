#pragma once
// The go command and the run it drives: checks the options, collects the source
// files, loads the signature and writes one chapter per page into the import file,
// reporting progress and problems only through the host. The main dialog owns one
// and drives it from its go button; the console front end does the same.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "discovery/regular_file.h"
#include "discovery/source_file_set.h"
#include "engine/conversion_options.h"
#include "engine/output_sink.h"
#include "engine/run_host.h"

namespace quillox {

class ChapterPipeline;

// What the last go command wrote, for the front ends' closing lines.
struct RunSummary {
  std::size_t pages = 0;       // chapters written
  std::size_t unreadable = 0;  // of them, pages that could not be read (whole or part)
  std::uint64_t bookBytes = 0;
  // With keep: pages that are UTF-8 yet got an entity as a byte of 0x80 or more, or
  // lost a numeric reference; a book in one set would read better.
  std::size_t mixedPages = 0;
};

class ConversionRun {
 public:
  ConversionRun(RunHost& host, SourceFileSet& files) : host_(host), files_(files) {}

  void OnGo();

  // Where the default signature is, "signature.txt" in the start-up folder unless
  // set: none there, or something else than a file, means no signature.
  void SetSignaturePath(std::string path) {
    signaturePath_ = std::move(path);
    signatureNamed_ = false;
  }
  // A signature file the user named: one that cannot be read is an error.
  void NameSignatureFile(std::string path) {
    signaturePath_ = std::move(path);
    signatureNamed_ = true;
  }

  // Worker threads that read and convert pages ahead of the writer; 0 (the default)
  // takes the machine's cores, at most 8, and 1 runs everything on the calling thread.
  // The import file is the same for any number.
  void SetJobs(unsigned jobs) { jobs_ = jobs; }

  // True when the last go command reported an error (no completion message shown).
  bool Failed() const { return failed_; }
  const RunSummary& Summary() const { return summary_; }

 private:
  void Go();
  void RunConversion();
  bool LoadSignature();
  void DecodeSignature();
  void WriteSignature(OutputSink& out) const;
  void ShowError(const std::string& text);
  void GiveBackWhatTheRunHeld();
  void ShowOutputError(const char* what, int error, const std::string& why = {});
  unsigned Jobs() const;
  bool RefuseOutputThatIsAnInput();
  void WriteChapter(OutputSink& out, ChapterPipeline& bodies, const SourceFile& file,
                    std::size_t folderLength, std::size_t nameOffset);

  // The stored path from the name offset on, with the one path form of links.
  static std::string ChapterName(std::string_view storedPath, std::size_t nameOffset);

  RunHost& host_;
  SourceFileSet& files_;
  ConversionOptions options_;
  LoadedFile signature_;
  std::string signatureText_;  // in a book in one set: the signature decoded, in UTF-8
  std::string signatureFile_;  // where signature_ came from
  std::optional<std::string> signaturePath_;
  bool signatureNamed_ = false;
  unsigned jobs_ = 0;
  bool failed_ = false;
  bool outputFailed_ = false;  // nothing usable was written: no completion message
  RunSummary summary_;
  std::vector<std::string> unreadable_;  // "path: reason", in chapter order; empty chapters
  std::vector<std::string> partlyRead_;  // the same, for chapters that hold a part of the page
  const std::string* convertingPage_ = nullptr;  // the page being written, for a message if memory runs out
  std::size_t workersUsed_ = 0;
};

}  // namespace quillox
