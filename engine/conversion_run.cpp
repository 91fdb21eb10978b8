#include "engine/conversion_run.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

#include "discovery/file_name_of_path.h"
#include "engine/chapter_pipeline.h"
#include "engine/page_converter.h"

namespace quillox {

namespace {

constexpr const char* kErrorTitle = "Quillox Error !";

// Reads a whole regular file. On failure `reason` says why, in the system's words.
// Opening without blocking keeps a FIFO or a device that slipped into the set from
// hanging the run; such files are refused after the open.
bool ReadWholeFile(const std::string& path, LoadedFile& file, std::string& reason) {
  file = {};
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  struct stat info;
  bool ok = false;
  if (::fstat(fd, &info) != 0) {
    reason = std::strerror(errno);
  } else if (!S_ISREG(info.st_mode)) {
    reason = "not a regular file";
  } else if (std::int64_t length = ConversionRun::FileLength(fd); length < 0) {
    reason = std::strerror(errno);
  } else if (length == 0) {
    ok = true;
  } else {
    // A page too large for memory is reported like an unreadable one.
    file.bytes.reset(new (std::nothrow) char[static_cast<std::size_t>(length)]);
    if (!file.bytes) {
      reason = std::strerror(ENOMEM);
    } else {
      std::uint64_t got = 0;
      ok = true;
      while (got < static_cast<std::uint64_t>(length)) {
        ssize_t n = ::read(fd, file.bytes.get() + got, static_cast<std::size_t>(length) - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
          reason = std::strerror(errno);
          ok = false;
          break;
        }
        if (n == 0) break;  // it shrank since its length was taken: keep what is there
        got += static_cast<std::uint64_t>(n);
      }
      file.length = got;
    }
  }
  ::close(fd);
  if (!ok) file = {};
  return ok;
}

// A source text naming one page is that page's path itself: there is nothing below
// the folder to cut, so the page goes by its own name.
std::string_view RelativePath(std::string_view path, std::size_t folderLength) {
  return path.substr(path.size() > folderLength ? folderLength + 1 : LastSeparator(path) + 1);
}

// LoadFile's rule: no buffer when the file cannot be read or is empty.
LoadedFile LoadWhole(const std::string& path) {
  LoadedFile file;
  std::string reason;
  if (!ReadWholeFile(path, file, reason) || file.length == 0) file = {};
  return file;
}

}  // namespace

std::int64_t ConversionRun::FileLength(int fd) {
  off_t here = ::lseek(fd, 0, SEEK_CUR);
  if (here < 0) return -1;
  off_t end = ::lseek(fd, 0, SEEK_END);
  if (end < 0) return -1;
  ::lseek(fd, here, SEEK_SET);
  return static_cast<std::int64_t>(end);
}

std::string ConversionRun::ChapterName(std::string_view storedPath, std::size_t nameOffset) {
  std::string name(storedPath.substr(nameOffset < storedPath.size() ? nameOffset : storedPath.size()));
  NormalizeName(name);
  return name;
}

LoadedFile ConversionRun::LoadFile(const std::string& name) {
  return LoadWhole(host_.StartupFolder() + '/' + name);
}

void ConversionRun::WriteSignature(OutputSink& out) const {
  if (!signature_.bytes || !options_.includeSignature) return;
  out.Write("<BR><BR><HR>\n");
  out.Write(signature_.bytes.get(), static_cast<std::size_t>(signature_.length));
  out.Put('\n');
}

void ConversionRun::ShowError(const std::string& text) {
  failed_ = true;
  host_.ShowMessage(text, kErrorTitle, MessageKind::Error);
}

void ConversionRun::OnGo() {
  files_.ClearSourceFiles();
  options_ = host_.ReadOptions();
  failed_ = false;
  outputFailed_ = false;
  unreadable_.clear();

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
  files_.CollectSourceFiles(options_.sourceFolder, false, collect);

  if (options_.includeSignature) {
    signature_ = signaturePath_.empty() ? LoadFile("signature.txt") : LoadWhole(signaturePath_);
  }

  RunConversion();
  signature_ = {};

  if (!unreadable_.empty()) {
    std::string text = "These source files could not be read; their chapters are empty:";
    for (const std::string& line : unreadable_) text.append("\n").append(line);
    ShowError(text);
  }
  // Unreadable pages still leave a usable import file; a lost one must not be
  // announced as ready.
  if (!outputFailed_) {
    host_.ShowMessage("Processing complete - " + options_.outputFile.substr(LastSeparator(options_.outputFile) + 1) +
                          " is ready to import into the windows version of Lectorix",
                      "Quillox Information", MessageKind::Information);
  }
}

bool ConversionRun::RefuseOutputThatIsASource() {
  // Opening the output truncates it, so a source page under another spelling of its
  // path would be lost before its chapter was read.
  struct stat output;
  if (::stat(options_.outputFile.c_str(), &output) != 0) return false;
  for (const SourceFile& file : files_) {
    struct stat source;
    if (::stat(file.openPath.c_str(), &source) == 0 && source.st_dev == output.st_dev &&
        source.st_ino == output.st_ino) {
      outputFailed_ = true;
      ShowError("The output file " + options_.outputFile + " is the source file " + file.openPath +
                "; nothing was written");
      return true;
    }
  }
  return false;
}

void ConversionRun::WriteChapter(OutputSink& out, ChapterPipeline& bodies, const SourceFile& file,
                                 std::size_t folderLength, std::size_t nameOffset) {
  const std::string& path = file.path;
  const bool belowFolder = path.size() > folderLength;
  std::string name =
      ChapterName(path, belowFolder || options_.recurse ? nameOffset : LastSeparator(path) + 1);

  if (!options_.reformat) out.Put('\n');
  out.Write("<new>");
  out.Write(name);
  out.Put('\n');

  std::string reason;
  if (!bodies.WriteNextBody(out, reason)) unreadable_.push_back(file.openPath + ": " + reason);
}

void ConversionRun::RunConversion() {
  if (options_.outputFile.empty()) return;

  const std::string& folder = options_.sourceFolder;
  std::size_t nameOffset = folder.size() + 1;
  std::string_view folderName;
  if (options_.recurse) {
    std::size_t sep = LastSeparator(folder);
    nameOffset = sep == std::string::npos ? 0 : sep + 1;
    folderName = std::string_view(folder).substr(nameOffset);
  }

  OutputSink out;
  if (RefuseOutputThatIsASource()) {
    host_.SetProgress(0);
    return;
  }
  if (!out.Open(options_.outputFile)) {
    host_.SetProgress(0);
    outputFailed_ = true;
    ShowError("Cannot create the output file " + options_.outputFile + ": " +
              std::strerror(out.Error()));
    return;
  }

  const int total = static_cast<int>(files_.size());
  int filesDone = 0;
  const float step = total > 0 ? 100.0f / static_cast<float>(total) : 0.0f;
  host_.EnableInputs(false);

  const SourceFile* first = options_.startFileMode ? files_.StartFileEntry() : nullptr;
  std::vector<const SourceFile*> order;
  order.reserve(files_.size());
  if (first != nullptr) order.push_back(first);
  for (const SourceFile& file : files_) {
    if (&file != first) order.push_back(&file);
  }
  std::vector<PageWork> pages;
  pages.reserve(order.size());
  for (const SourceFile* file : order) pages.push_back({&file->openPath, RelativePath(file->path, folder.size())});
  ChapterPipeline bodies(std::move(pages), {folder, folderName, options_.recurse, options_.reformat},
                         jobs_ == 0 ? ChapterPipeline::DefaultWorkers() : jobs_);

  auto chapter = [&](const SourceFile& file) {
    WriteChapter(out, bodies, file, folder.size(), nameOffset);
    WriteSignature(out);
    ++filesDone;
    host_.SetProgress(static_cast<int>(filesDone * static_cast<double>(step)));
    host_.SetStatusText("Processed " + std::to_string(filesDone) + "/" + std::to_string(total) +
                        " files");
    host_.PumpMessages();
  };
  for (const SourceFile* file : order) chapter(*file);

  bool written = out.Close();
  host_.SetStatusText("Done (processed " + std::to_string(filesDone) + " files)");
  host_.EnableInputs(true);
  host_.SetProgress(0);
  if (!written) {
    outputFailed_ = true;
    ShowError("Cannot write the output file " + options_.outputFile + ": " +
              std::strerror(out.Error()));
  }
}

}  // namespace quillox
