#include "cli/console_host.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

#include "engine/replacement_file.h"

namespace quillox {

namespace {

constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr std::size_t kBarWidth = 30;
constexpr std::size_t kLeastBar = 5;  // a narrower bar tells nothing

std::string CurrentFolder() {
  char* here = ::getcwd(nullptr, 0);  // sized by the system, no fixed buffer
  std::string folder = here != nullptr ? here : ".";
  std::free(here);
  return folder;
}

// Every line of a message carries the program's name, so each unreadable page of
// a list stands on its own line for grep.
void PrintPrefixed(const std::string& text) {
  std::size_t start = 0;
  for (;;) {
    std::size_t end = text.find('\n', start);
    std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    std::fprintf(stderr, "quillox-cli: %s\n", line.c_str());
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

}  // namespace

// A book written to stderr leaves no room there for a progress line, and one written
// to stdout none for the completion message, which then goes to stderr.
ConsoleHost::ConsoleHost(ConversionOptions options, bool showProgress)
    : options_(std::move(options)),
      showProgress_(showProgress && OutputDescriptor(options_.outputFile) != STDERR_FILENO),
      startupFolder_(CurrentFolder()) {}

ConsoleHost::~ConsoleHost() { EraseProgress(); }

void ConsoleHost::EnableInputs(bool enable) {
  // Enabled again means the run is over: the line has served its purpose.
  if (enable) EraseProgress();
}

void ConsoleHost::PumpMessages() {
  if (!showProgress_) return;
  auto now = std::chrono::steady_clock::now();
  if (lineShown_ && now - lastDraw_ < kRedrawInterval) return;
  lastDraw_ = now;
  DrawProgress();
}

// The line keeps off the last column: a line that fills it waits there for a wrap,
// which a narrower window then performs, and the next '\r' rewrites only the tail.
// The width is asked at every draw, at most ten times a second, so a resized window
// is followed without a signal handler.
void ConsoleHost::DrawProgress() {
  std::size_t room = 79;
  if (winsize size{}; ::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) room = size.ws_col - 1u;
  char percent[8];
  const int percentSize = std::snprintf(percent, sizeof percent, "%3d%% ", position_);
  const std::size_t textSize = static_cast<std::size_t>(percentSize) + status_.size();
  // The bar is what gives way first, then the end of the status.
  std::string line;
  const std::size_t barRoom = room > textSize + 3 ? room - textSize - 3 : 0;
  if (const std::size_t width = std::min<std::size_t>(kBarWidth, barRoom); width >= kLeastBar) {
    const std::size_t filled = static_cast<std::size_t>(position_) * width / 100;
    line.append(1, '[').append(filled, '#').append(width - filled, '.').append("] ");
  }
  line.append(percent).append(status_);
  line.resize(std::min(line.size(), room));
  std::fprintf(stderr, "\r%s\033[K", line.c_str());
  std::fflush(stderr);
  lineShown_ = true;
}

void ConsoleHost::EraseProgress() {
  if (!lineShown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  lineShown_ = false;
}

void ConsoleHost::ShowMessage(const std::string& text, const std::string&, MessageKind kind) {
  EraseProgress();
  if (kind == MessageKind::Information) {
    // Like the standard tools, a completion nobody could be told of is a failure.
    FILE* to = OutputDescriptor(options_.outputFile) == STDOUT_FILENO ? stderr : stdout;
    if (std::fprintf(to, "%s\n", text.c_str()) < 0 || std::fflush(to) != 0) {
      completionError_ = errno;
    } else {
      completionShown_ = true;
    }
    return;
  }
  errorShown_ = true;
  PrintPrefixed(text);
}

void ConsoleHost::ShowStopMessage(const std::string& text, const std::string& title) {
  ShowMessage(text, title, MessageKind::Stop);
}

}  // namespace quillox
