#include "engine/conversion_run.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <sys/resource.h>
#include <sys/stat.h>
#include <system_error>
#include <utility>

#include "discovery/file_name_of_path.h"
#include "discovery/tree_walk.h"
#include "engine/book_encoder.h"
#include "engine/book_names.h"
#include "engine/chapter_pipeline.h"
#include "engine/page_converter.h"
#include "engine/page_encoding.h"
#include "engine/replacement_file.h"
#include "engine/shown_name.h"
#include "engine/text_decoder.h"

namespace quillox {

namespace {

constexpr const char* kErrorTitle = "Quillox Error !";

// A source text naming one page is that page's path itself: there is nothing below
// the folder to cut, so the page goes by its own name.
std::string_view RelativePath(std::string_view path, std::size_t folderLength) {
  return path.substr(path.size() > folderLength ? folderLength + 1 : LastSeparator(path) + 1);
}

}  // namespace

std::string ConversionRun::ChapterName(std::string_view storedPath, std::size_t nameOffset) {
  std::string name(storedPath.substr(nameOffset < storedPath.size() ? nameOffset : storedPath.size()));
  NormalizeName(name);
  return name;
}

bool ConversionRun::LoadSignature() {
  signatureFile_ = signaturePath_ ? *signaturePath_ : host_.StartupFolder() + "/signature.txt";
  const int failure = ReadRegularFile(signatureFile_, signature_);
  if (failure == 0) return true;
  signature_ = {};
  // The default one may be absent, or something else than a file; one the user
  // named must be read, and so must a default one that is there, or the book would
  // go out without the signature as if all were well.
  if (!signatureNamed_ && (failure == ENOENT || failure == kNotRegular)) return true;
  host_.SetProgress(0);
  outputFailed_ = true;
  ShowError("Cannot read the signature file " + ShownName(signatureFile_) + ": " + FailureText(failure));
  return false;
}

void ConversionRun::WriteSignature(OutputSink& out) const {
  if (!signature_.bytes || !options_.includeSignature) return;
  out.Write("<BR><BR><HR>\n");
  if (options_.charset == BookCharset::Keep) {
    out.Write(signature_.bytes.get(), static_cast<std::size_t>(signature_.length));
  } else if (options_.charset == BookCharset::Utf8) {
    out.Write(signatureText_);
  } else {
    WriteWindows1252(out, signatureText_);
  }
  out.Put('\n');
}

// The signature is no page, so nothing declares its encoding: its mark, else UTF-8
// when it is that and not ASCII, else windows-1252. A file of a mark alone still
// gives a block, empty.
void ConversionRun::DecodeSignature() {
  signatureText_.clear();
  if (!signature_.bytes || options_.charset == BookCharset::Keep) return;
  const std::string_view bytes(signature_.bytes.get(), static_cast<std::size_t>(signature_.length));
  TextDecoder decoder;
  DecoderState state;
  decoder.Begin(state, DetectEncoding(bytes, false));
  std::string end;
  signatureText_.resize(decoder.Decode(state, bytes.data(), bytes.size(), signatureText_));
  signatureText_.append(end, 0, decoder.Finish(state, end));
}

void ConversionRun::ShowError(const std::string& text) {
  failed_ = true;
  host_.ShowMessage(text, kErrorTitle, MessageKind::Error);
}

void ConversionRun::ShowOutputError(const char* what, int error, const std::string& why) {
  outputFailed_ = true;
  ShowError(std::string(what) + ShownName(options_.outputFile) + ": " + std::strerror(error) + why);
}

void ConversionRun::OnGo() {
  try {
    Go();
  } catch (const std::bad_alloc&) {
    // What the command held is given back first, the unfinished file with the
    // stack that held it, so the message has room.
    std::string why;
    try {
      if (convertingPage_ != nullptr) {
        why = " (converting " + ShownName(*convertingPage_) + (workersUsed_ > 0 ? "; one worker, --jobs 1, needs less memory)" : ")");
      }
    } catch (const std::bad_alloc&) {
      why.clear();  // the message goes without the page rather than not at all
    }
    GiveBackWhatTheRunHeld();
    ShowOutputError("Cannot write the output file ", ENOMEM, why);
  } catch (const std::system_error& error) {
    // A long tag's text that went to a temporary file and cannot be read back.
    GiveBackWhatTheRunHeld();
    outputFailed_ = true;
    ShowError(std::string(error.what()));
  }
}

// A run that ended by an exception: the set and the signature go, and the dialog's
// inputs come back, before the message is shown.
void ConversionRun::GiveBackWhatTheRunHeld() {
  files_.ClearSourceFiles();
  signature_ = {};
  host_.EnableInputs(true);
  host_.SetProgress(0);
}

void ConversionRun::Go() {
  files_.ClearSourceFiles();
  options_ = host_.ReadOptions();
  failed_ = false;
  outputFailed_ = false;
  unreadable_.clear();
  partlyRead_.clear();
  convertingPage_ = nullptr;
  workersUsed_ = 0;
  summary_ = {};  // filled as the run writes; the front ends read it after OnGo

  const char* missing = nullptr;
  if (options_.startFileMode && options_.startFile.empty()) {
    missing = "Please specify a start file, or change mode back to default";
  } else if (options_.sourceFolder.empty()) {
    missing = "Please specify a directory to Quillox";
  } else if (options_.outputFile.empty()) {
    missing = "Please specify an output file name";
  }
  if (missing != nullptr) {
    ShowError(missing);
    return;
  }

  host_.SetStatusText("Locating files.....");
  files_.ClearStartFileEntry();
  CollectOptions collect;
  collect.recurse = options_.recurse;
  collect.startFileMode = options_.startFileMode;
  collect.startFile = options_.startFile;
  collect.threads = jobs_;
  if (int error = files_.CollectSourceFiles(options_.sourceFolder, false, collect); error != 0) {
    host_.SetProgress(0);
    outputFailed_ = true;
    ShowError(files_.FailedFolder().empty()
                  ? "Cannot read the source folder " + ShownName(options_.sourceFolder) + ": " + std::strerror(error)
                  : "Cannot read the folder " + ShownName(files_.FailedFolder()) + ": " + std::strerror(error) +
                        " (the limit of open files is " + std::to_string(DescriptorLimit()) + ")");
    return;
  }

  if (!options_.includeSignature || LoadSignature()) {
    DecodeSignature();
    RunConversion();
  }
  signature_ = {};
  signatureText_.clear();

  // A page that failed part-way keeps in its chapter what was read before the error,
  // and the message says so: the book and the message must agree.
  std::string text;
  for (const auto& [lines, heading] :
       {std::pair{&unreadable_, "These source files could not be read; their chapters are empty:"},
        std::pair{&partlyRead_,
                  "These source files could not be read to the end; their chapters hold what was read "
                  "before the error:"}}) {
    if (lines->empty()) continue;
    if (!text.empty()) text.push_back('\n');
    text.append(heading);
    for (const std::string& line : *lines) text.append("\n").append(line);
  }
  if (!text.empty()) ShowError(text);
  // Unreadable pages still leave a usable import file; a lost one must not be
  // announced as ready.
  if (!outputFailed_) {
    host_.ShowMessage("Processing complete - " + ShownName(options_.outputFile.substr(LastSeparator(options_.outputFile) + 1)) +
                          " is ready to import into the windows version of Lectorix",
                      "Quillox Information", MessageKind::Information);
  }
}

bool ConversionRun::RefuseOutputThatIsAnInput() {
  // The output is only replaced at the end, but a page, the list or the signature
  // replaced by the book would be lost all the same, and under another spelling of
  // its path.
  // A descriptor named as the output is whatever it is open on, "-" included.
  FileIdentity output;
  struct stat given;
  if (const int fd = OutputDescriptor(options_.outputFile); fd < 0) {
    output = IdentityOf(options_.outputFile);
  } else if (::fstat(fd, &given) == 0) {
    output = {given.st_dev, given.st_ino, true};
  }
  if (!output.known) return false;
  std::string input;
  if (const std::string* page = files_.FileMetWithIdentity(output, Jobs())) {
    input = "the source file " + ShownName(*page);
  } else if (files_.Extensions().Identity() == output) {
    input = "the extension list " + ShownName(files_.Extensions().Path());
  } else if (options_.includeSignature && signature_.identity == output) {
    input = "the signature file " + ShownName(signatureFile_);
  } else {
    return false;
  }
  outputFailed_ = true;
  ShowError("The output file " + ShownName(options_.outputFile) + " is " + input + "; nothing was written");
  return true;
}

void ConversionRun::WriteChapter(OutputSink& out, ChapterPipeline& bodies, const SourceFile& file,
                                 std::size_t folderLength, std::size_t nameOffset) {
  const std::string& path = file.path;
  const bool belowFolder = path.size() > folderLength;
  std::string name =
      ChapterName(path, belowFolder || options_.recurse ? nameOffset : LastSeparator(path) + 1);

  if (!options_.reformat) out.Put('\n');
  out.Write("<new>");
  if (options_.charset == BookCharset::Keep) {
    out.Write(name);
  } else {
    WriteBookName(out, NameAsUtf8(name), options_.charset);
  }
  out.Put('\n');

  std::string reason;
  const std::uint64_t before = out.Written();
  convertingPage_ = &file.openPath;
  if (!bodies.WriteNextBody(out, reason)) {
    (out.Written() == before ? unreadable_ : partlyRead_).push_back(ShownName(file.openPath) + ": " + reason);
  }
  convertingPage_ = nullptr;
}

unsigned ConversionRun::Jobs() const { return jobs_ == 0 ? ChapterPipeline::DefaultWorkers() : jobs_; }

void ConversionRun::RunConversion() {
  const std::string& folder = options_.sourceFolder;
  std::size_t nameOffset = folder.size() + 1;
  std::string_view folderName;
  if (options_.recurse) {
    std::size_t sep = LastSeparator(folder);
    nameOffset = sep == std::string::npos ? 0 : sep + 1;
    folderName = std::string_view(folder).substr(nameOffset);
  }

  OutputSink out;
  if (RefuseOutputThatIsAnInput()) {
    host_.SetProgress(0);
    return;
  }
  if (!out.Open(options_.outputFile)) {
    host_.SetProgress(0);
    ShowOutputError("Cannot create the output file ", out.Error());
    return;
  }

  const int total = static_cast<int>(files_.size());
  int filesDone = 0;
  // A float step and a double product on purpose: the float nearest 100/3 lies just
  // under it, and only a double product keeps that shortfall, so three files show
  // 33, 66 and 99 as they always have, where a float product would reach 100.
  const float step = total > 0 ? 100.0f / static_cast<float>(total) : 0.0f;
  host_.EnableInputs(false);

  const SourceFile* first = options_.startFileMode ? files_.StartFileEntry() : nullptr;
  std::vector<const SourceFile*> order;
  order.reserve(files_.size());
  if (first != nullptr) order.push_back(first);
  for (const SourceFile& file : files_) {
    if (&file != first) order.push_back(&file);
  }
  // In a book in one set, link resolution joins the names in UTF-8.
  const bool inSet = options_.charset != BookCharset::Keep;
  std::vector<std::string> names;
  names.reserve(inSet ? order.size() : 0);
  std::vector<PageWork> pages;
  pages.reserve(order.size());
  for (const SourceFile* file : order) {
    std::string_view relative = RelativePath(file->path, folder.size());
    if (inSet) relative = names.emplace_back(NameAsUtf8(relative));
    pages.push_back({&file->openPath, relative});
  }
  const std::string folderText = inSet ? NameAsUtf8(folder) : std::string();
  const std::string folderNameText = inSet ? NameAsUtf8(folderName) : std::string();
  std::atomic<std::size_t> mixedPages = 0;
  PageSettings settings{inSet ? std::string_view(folderText) : std::string_view(folder),
                        inSet ? std::string_view(folderNameText) : folderName,
                        options_.recurse,
                        options_.reformat,
                        options_.charset,
                        &mixedPages};
  ChapterPipeline bodies(std::move(pages), settings, Jobs());
  workersUsed_ = bodies.Workers();

  for (const SourceFile* file : order) {
    try {
      WriteChapter(out, bodies, *file, folder.size(), nameOffset);
    } catch (const DescriptorsExhausted& exhausted) {
      // The run holds no page open, so the limit itself leaves no room for one: the
      // book would lack the page, so the earlier one stays.
      struct rlimit limit{};
      ::getrlimit(RLIMIT_NOFILE, &limit);
      host_.SetStatusText("Done (processed " + std::to_string(filesDone) + " files)");
      host_.EnableInputs(true);
      host_.SetProgress(0);
      outputFailed_ = true;
      ShowError("Cannot read the source file " + file->openPath + ": " + std::strerror(exhausted.error) +
                (exhausted.error == EMFILE ? " (the limit of open files is " + std::to_string(limit.rlim_cur) + ")"
                                           : " (the system's table of open files is full)") +
                "; " + options_.outputFile + " was left as it was");
      return;
    }
    WriteSignature(out);
    ++filesDone;
    host_.SetProgress(static_cast<int>(filesDone * static_cast<double>(step)));
    host_.SetStatusText("Processed " + std::to_string(filesDone) + "/" + std::to_string(total) +
                        " files");
    host_.PumpMessages();
  }

  summary_.mixedPages = mixedPages;
  bool written = out.Close();
  summary_.pages = static_cast<std::size_t>(filesDone);
  summary_.unreadable = unreadable_.size() + partlyRead_.size();
  summary_.bookBytes = out.Size();
  host_.SetStatusText("Done (processed " + std::to_string(filesDone) + " files)");
  host_.EnableInputs(true);
  host_.SetProgress(0);
  if (!written) ShowOutputError("Cannot write the output file ", out.Error());
}

}  // namespace quillox
