#include "engine/replacement_file.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace quillox {

namespace {

// The temporary file of the run in progress, for the signal handler: one go
// command runs at a time in either front end.
std::atomic<const char*> pendingTemporary{nullptr};

// Signals that end a run from outside. A signal the process was told to ignore
// (nohup ignores SIGHUP) is left alone, and so is one a front end handles itself.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr std::size_t kEndingCount = sizeof kEndingSignals / sizeof kEndingSignals[0];
struct sigaction previousEnding[kEndingCount];
bool replacedEnding[kEndingCount];
struct sigaction previousFileSize;

extern "C" void RemoveTemporaryAndEnd(int signal) {
  if (const char* path = pendingTemporary.load()) ::unlink(path);
  // SA_RESETHAND has put the default action back, so the signal raised again
  // ends the process with the status it would have had without the handler.
  ::raise(signal);
}

// Holds the ending signals back while the temporary file and its handler are set
// up or taken down, so no signal finds the one without the other.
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

void WatchSignals(const char* temporary) {
  pendingTemporary.store(temporary);
  struct sigaction action {};
  action.sa_handler = RemoveTemporaryAndEnd;
  action.sa_flags = SA_RESETHAND;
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

}  // namespace

ReplacementFile::~ReplacementFile() { Discard(); }

bool ReplacementFile::Create(const std::string& path) {
  target_ = FollowLinks(path);
  if (target_.empty()) {
    error_ = errno;
    return false;
  }
  struct stat existing;
  mode_t mode = 0666;  // less the umask, as for any new file
  bool replaces = false;
  if (::stat(target_.c_str(), &existing) == 0) {
    if (S_ISDIR(existing.st_mode)) {
      error_ = EISDIR;
      return false;
    }
    if (!S_ISREG(existing.st_mode)) {
      // A device or a pipe is written as it is: there is no file to keep.
      fd_ = ::open(target_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
      if (fd_ < 0) error_ = errno;
      return fd_ >= 0;
    }
    mode = existing.st_mode & 0777;
    replaces = true;
  } else if (errno != ENOENT) {
    error_ = errno;
    return false;
  }

  const std::size_t sep = target_.rfind('/');
  const std::string folder = sep == std::string::npos ? std::string() : target_.substr(0, sep + 1);
  // Hidden, and short enough for the system's 255-byte names whatever the output's.
  const std::string name = target_.substr(sep == std::string::npos ? 0 : sep + 1).substr(0, 200);
  SignalsHeld held;
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = folder + "." + name + "." + Scramble();
    fd_ = ::open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    error_ = errno;
    temporary_.clear();
    return false;
  }
  WatchSignals(temporary_.c_str());
  if (replaces && ::fchmod(fd_, mode) != 0) {
    error_ = errno;
    Discard();
    return false;
  }
  return true;
}

bool ReplacementFile::Commit() {
  if (fd_ < 0) return error_ == 0;
  // No fsync: every failure this guards against (signals, a full disk, a size limit,
  // the process killed) leaves the page cache whole, and an fsync of the book cost
  // 0.4-0.7 s of a 2.1 s run over 210 MB. Surviving a power cut right after the rename
  // is left to the file system's own rule for a file renamed over another.
  if (::close(fd_) != 0 && error_ == 0) error_ = errno;
  fd_ = -1;
  if (temporary_.empty()) return error_ == 0;
  SignalsHeld held;
  if (error_ == 0 && ::rename(temporary_.c_str(), target_.c_str()) != 0) error_ = errno;
  if (error_ != 0) ::unlink(temporary_.c_str());
  StopWatchingSignals();
  temporary_.clear();
  return error_ == 0;
}

void ReplacementFile::Discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (temporary_.empty()) return;
  SignalsHeld held;
  ::unlink(temporary_.c_str());
  StopWatchingSignals();
  temporary_.clear();
}

}  // namespace quillox
