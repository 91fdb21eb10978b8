#include "engine/replacement_file.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/sendfile.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace quillox {

namespace {

// What the signal handler needs, for the one go command that runs at a time in either
// front end. The handler is in place before a temporary file is made, and the thread
// that makes one holds the signals back while it does: any other thread (the dialog
// has Qt's) that takes a signal then waits for the name, so no file is ever left.
// A handler that has begun makes sure no file is made after it has looked; the two
// flags are set and read in opposite orders, so one side always sees the other.
std::atomic<bool> creating{false};
std::atomic<bool> ending{false};
std::atomic<const char*> pendingTemporary{nullptr};
// While the book is copied over the output, a signal waits for the copy's end:
// ending then would leave the output neither the old book nor the new.
std::atomic<bool> copying{false};
std::atomic<int> deferredSignal{0};

// Signals that end a run from outside. A signal the process was told to ignore
// (nohup ignores SIGHUP) is left alone, and so is one a front end handles itself.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction previousEnding[kEndingCount];
bool replacedEnding[kEndingCount];
struct sigaction previousFileSize;

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (copying.load()) {
    deferredSignal.store(signal);
    return;
  }
  ending.store(true);
  while (creating.load()) {
  }
  if (const char* path = pendingTemporary.load()) ::unlink(path);
  // SA_RESETHAND has put the default action back, so the signal raised again
  // ends the process with the status it would have had without the handler.
  ::raise(signal);
}

// Holds the ending signals back in this thread while a temporary file and its name
// for the handler are set up or taken down.
class SignalsHeld {
 public:
  SignalsHeld() {
    sigset_t held;
    sigemptyset(&held);
    for (int signal : kEndingSignals) sigaddset(&held, signal);
    pthread_sigmask(SIG_BLOCK, &held, &before_);
  }
  ~SignalsHeld() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

 private:
  sigset_t before_;
};

void WatchSignals() {
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndEnd;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    sigaction(kEndingSignals[i], nullptr, &previousEnding[i]);
    replacedEnding[i] = previousEnding[i].sa_handler == SIG_DFL;
    if (replacedEnding[i]) sigaction(kEndingSignals[i], &action, nullptr);
  }
  // A file-size limit then fails the write with EFBIG, reported like a full disk,
  // instead of ending the process without a word.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGXFSZ, &ignore, &previousFileSize);
}

void StopWatchingSignals() {
  for (std::size_t i = 0; i < kEndingCount; ++i) {
    if (replacedEnding[i]) sigaction(kEndingSignals[i], &previousEnding[i], nullptr);
    replacedEnding[i] = false;
  }
  sigaction(SIGXFSZ, &previousFileSize, nullptr);
  pendingTemporary.store(nullptr);
  // A signal that came during the copy ends the process now, as it would have.
  if (const int signal = deferredSignal.exchange(0); signal != 0) ::raise(signal);
}

// The output with symbolic links in its last part followed, so the file they lead
// to is replaced and the links stay. The folders above may be links: the rename
// goes through them like any path. Empty, with errno set, on failure.
std::string FollowLinks(const std::string& path) {
  std::string at = path;
  std::vector<char> target(256);
  for (int hops = 0; hops < 40; ++hops) {  // the system's own limit on a chain of links
    ssize_t n;
    while ((n = ::readlink(at.c_str(), target.data(), target.size())) ==
           static_cast<ssize_t>(target.size())) {
      target.resize(target.size() * 2);
    }
    if (n < 0) return errno == EINVAL || errno == ENOENT ? at : std::string();
    const std::string link(target.data(), static_cast<std::size_t>(n));
    const std::size_t sep = at.rfind('/');
    at = link.starts_with('/') || sep == std::string::npos ? link : at.substr(0, sep + 1) + link;
  }
  errno = ELOOP;
  return {};
}

// Six name characters that differ between runs and between processes.
std::string Scramble() {
  static std::atomic<unsigned> calls{0};
  unsigned long long seed =
      static_cast<unsigned long long>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
      (static_cast<unsigned long long>(::getpid()) << 32) ^ (calls.fetch_add(1) * 0x9e3779b97f4a7c15ull);
  constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::string text;
  for (int i = 0; i < 6; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    text.push_back(kDigits[(seed >> 33) % 36]);
  }
  return text;
}

// A new file named prefix and six scrambled characters, its name left in `name` for
// the handler. Our own loop rather than mkostemp: the mode is given, so a file beside
// the output is never 0600 for a moment in a folder others read. -1, errno set.
int MakeTemporary(const std::string& prefix, mode_t mode, std::string& name) {
  SignalsHeld held;
  creating.store(true);
  int fd = -1;
  errno = EINTR;  // the process is ending: no file
  for (int attempt = 0; attempt < 100 && fd < 0 && !ending.load(); ++attempt) {
    name = prefix + Scramble();
    fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) break;
  }
  const int error = errno;
  if (fd >= 0) pendingTemporary.store(name.c_str());
  creating.store(false);
  errno = error;
  return fd;
}

// Removes a temporary file and its name for the handler together.
void RemoveTemporary(std::string& name) {
  SignalsHeld held;
  ::unlink(name.c_str());
  pendingTemporary.store(nullptr);
  name.clear();
}

// The book's own temporary file, nameless once made, in the folder for temporary files.
int MakeTemporaryElsewhere() {
  const char* folder = std::getenv("TMPDIR");
  static std::string name;  // the handler may read it until the last moment
  const int fd = MakeTemporary(std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                                   "/.quillox.",
                               0600, name);
  if (fd >= 0) RemoveTemporary(name);
  return fd;
}

bool ParseDescriptor(std::string_view digits, int& fd) {
  const char* end = digits.data() + digits.size();
  const auto [at, error] = std::from_chars(digits.data(), end, fd);
  return !digits.empty() && error == std::errc() && at == end;
}

}  // namespace

int OutputDescriptor(std::string_view path) {
  if (path == "-" || path == "/dev/stdout") return STDOUT_FILENO;
  if (path == "/dev/stderr") return STDERR_FILENO;
  int fd = -1;
  for (std::string_view folder : {"/dev/fd/", "/proc/self/fd/"}) {
    if (path.starts_with(folder) && ParseDescriptor(path.substr(folder.size()), fd)) return fd;
  }
  return -1;
}

namespace {

bool OwnLimit(int error) { return error == EMFILE || error == ENFILE || error == ENOMEM; }

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const std::string& path) {
  WatchSignals();
  watching_ = true;
  if (const int given = OutputDescriptor(path); given >= 0) {
    // The link of /proc/self/fd names a pipe as text ("pipe:[N]") and leads nowhere;
    // the descriptor itself is what the caller meant.
    const int flags = ::fcntl(given, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY) {
      error_ = EBADF;
      Discard();
      return false;
    }
    fd_ = given;
    way_ = Way::Given;
    return true;
  }

  target_ = FollowLinks(path);
  struct stat existing;
  if (target_.empty()) {
    error_ = errno;
  } else if (::stat(target_.c_str(), &existing) != 0) {
    if (errno == ENOENT && CreateBeside(nullptr)) return true;
    error_ = errno;
  } else if (S_ISDIR(existing.st_mode)) {
    error_ = EISDIR;
  } else if (!S_ISREG(existing.st_mode)) {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY);
    if (fd_ >= 0) {
      way_ = Way::InPlace;
      return true;
    }
    error_ = errno;
  } else if ((output_ = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)) < 0 ||
             ::fstat(output_, &existing) != 0) {
    // Opened first, so a book we may not write is refused as a plain open would
    // refuse it, whatever the folder allows.
    error_ = errno;
  } else {
    errno = 0;
    if (existing.st_nlink == 1 && existing.st_uid == ::geteuid() && CreateBeside(&existing)) {
      ::close(output_);
      output_ = -1;
      return true;
    }
    if (!OwnLimit(errno)) {
      errno = 0;
      if ((fd_ = MakeTemporaryElsewhere()) >= 0) {
        way_ = Way::Copy;
        return true;
      }
    }
    // A temporary file the process's own limits refuse (descriptors, memory) is no
    // reason to give up the earlier book: the run fails and says so. Nor, while a
    // signal ends the process, would the old bytes go for anything.
    if (OwnLimit(errno)) {
      error_ = errno;
    } else if (!ending.load() && ::ftruncate(output_, 0) == 0) {
      fd_ = std::exchange(output_, -1);
      way_ = Way::InPlace;
      return true;
    }
    error_ = errno;
  }
  Discard();
  return false;
}

// The new file beside the output, with the old one's mode and group; false when it
// cannot be made so.
bool ReplacementFile::CreateBeside(const struct ::stat* old) {
  const std::size_t sep = target_.rfind('/');
  const std::string folder = sep == std::string::npos ? std::string() : target_.substr(0, sep + 1);
  // Hidden, and short enough for the system's 255-byte names whatever the output's.
  const std::string name = target_.substr(sep == std::string::npos ? 0 : sep + 1).substr(0, 200);
  // 0666 less the umask, as for any new file; the old file's mode is set once made.
  fd_ = MakeTemporary(folder + "." + name + ".", 0666, temporary_);
  if (fd_ < 0) {
    temporary_.clear();
    return false;
  }
  way_ = Way::Rename;
  if (old == nullptr) return true;
  struct stat made;
  if (::fstat(fd_, &made) == 0 && (made.st_gid == old->st_gid || ::fchown(fd_, -1, old->st_gid) == 0) &&
      ::fchmod(fd_, old->st_mode & 07777) == 0) {
    return true;
  }
  ::close(fd_);
  fd_ = -1;
  RemoveTemporary(temporary_);
  way_ = Way::None;
  return false;
}

// Space for the whole book is taken first where the file system can, so a full disk
// fails before the first old byte is overwritten.
bool ReplacementFile::CopyIntoOutput() {
  struct stat book;
  if (::fstat(fd_, &book) != 0) return false;
  const off_t length = book.st_size;
  if (length > 0 && ::fallocate(output_, FALLOC_FL_KEEP_SIZE, 0, length) != 0 && errno != EOPNOTSUPP &&
      errno != ENOSYS) {
    return false;
  }
  if (::lseek(fd_, 0, SEEK_SET) != 0 || ::lseek(output_, 0, SEEK_SET) != 0) return false;
  for (off_t done = 0; done < length;) {
    const ssize_t n = ::sendfile(output_, fd_, nullptr, static_cast<std::size_t>(length - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = EIO;  // the book shrank under us: nothing may end short
      return false;
    }
    done += n;
  }
  return ::ftruncate(output_, length) == 0;
}

// The file system allocates the book's blocks once a step rather than as each page
// reaches it: 181 MB in writes of 1 MiB took 30 ms into a new ext4 file, 21 ms with
// 16 MiB taken ahead (64 MiB ahead was no faster). A refusal (a full disk, a file
// system without it) only ends the reserving; the writes themselves say what fails.
void ReplacementFile::ReserveTo(std::uint64_t end) {
  constexpr std::uint64_t kStep = std::uint64_t{16} << 20;
  while (way_ == Way::Rename && reserving_ && end > reserved_) {
    if (::fallocate(fd_, FALLOC_FL_KEEP_SIZE, static_cast<off_t>(reserved_), static_cast<off_t>(kStep)) != 0) {
      reserving_ = false;
    } else {
      reserved_ += kStep;
    }
  }
}

bool ReplacementFile::Commit() {
  if (way_ == Way::Rename && reserved_ > 0 && error_ == 0) {
    // The room taken past the book's end goes back: cutting a file to its own length
    // frees what was reserved beyond it. Failing that, the book keeps some spare
    // blocks and not a byte more.
    struct stat book;
    if (::fstat(fd_, &book) == 0) {
      [[maybe_unused]] const int trimmed = ::ftruncate(fd_, book.st_size);
    }
  }
  if (way_ == Way::Copy && error_ == 0) {
    copying.store(true);
    if (!CopyIntoOutput()) error_ = errno;
    if (::close(output_) != 0 && error_ == 0) error_ = errno;
    output_ = -1;
    copying.store(false);
  }
  // No fsync: every failure this guards against (signals, a full disk, a size limit,
  // the process killed) leaves the page cache whole, and an fsync of the book cost
  // 0.4-0.7 s of a 2.1 s run over 210 MB. Surviving a power cut right after the rename
  // is left to the file system's own rule for a file renamed over another.
  if (way_ != Way::Given && fd_ >= 0 && ::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (way_ == Way::Rename) {
    SignalsHeld held;
    if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
    if (error_ != 0) ::unlink(temporary_.c_str());
    pendingTemporary.store(nullptr);
    temporary_.clear();
  }
  Discard();
  return error_ == 0;
}

void ReplacementFile::Discard() {
  if (way_ != Way::Given && fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (output_ >= 0) ::close(output_);
  output_ = -1;
  if (!temporary_.empty()) RemoveTemporary(temporary_);
  way_ = Way::None;
  if (watching_) StopWatchingSignals();
  watching_ = false;
}

}  // namespace quillox
