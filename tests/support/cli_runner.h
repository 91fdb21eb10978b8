#pragma once
// quillox-cli run the way a user runs it: the real binary as a child process, in a
// folder of its own, with stdout and stderr caught in files (so neither is a
// terminal and no progress line is drawn).

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/temp_tree.h"

namespace quillox::testing {

// A run that takes longer than this is a hang.
inline constexpr unsigned kHangSeconds = 60;

struct CliRun {
  std::vector<std::string> args = {};
  int errTerminal = -1;            // stderr on this descriptor (a terminal's) instead of a file
  std::vector<std::string> under = {};  // a program that starts quillox-cli (strace ...)
  std::function<void()> inChild = {};  // last thing before exec: limits, descriptors
  std::vector<std::string> environment = {};  // NAME=value to set, NAME to unset
};

struct CliOutcome {
  int status = -1;  // exit status, -1 when it did not exit
  int signal = 0;   // what ended it otherwise; SIGALRM means it hung
  std::string out, err;
};

class CliChild {
 public:
  CliChild(const std::string& folder, CliRun run) {
    std::vector<std::string> argv = std::move(run.under);
    argv.push_back(QUILLOX_CLI);
    argv.insert(argv.end(), run.args.begin(), run.args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int out = ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (out < 0 || err < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
      ::dup2(out, STDOUT_FILENO);
      ::dup2(run.errTerminal >= 0 ? run.errTerminal : err, STDERR_FILENO);
      for (const std::string& variable : run.environment) {
        const std::size_t equals = variable.find('=');
        if (equals == std::string::npos) {
          ::unsetenv(variable.c_str());
        } else {
          ::setenv(variable.substr(0, equals).c_str(), variable.c_str() + equals + 1, 1);
        }
      }
      ::alarm(kHangSeconds);  // survives exec: a hung run is killed, not waited for
      if (run.inChild) run.inChild();
      ::execv(raw[0], raw.data());
      ::_exit(127);
    }
  }
  CliChild(const CliChild&) = delete;
  CliChild& operator=(const CliChild&) = delete;

  pid_t Pid() const { return pid_; }

  CliOutcome Wait() {
    CliOutcome outcome;
    int wstatus = 0;
    if (pid_ > 0 && ::waitpid(pid_, &wstatus, 0) == pid_) {
      if (WIFEXITED(wstatus)) outcome.status = WEXITSTATUS(wstatus);
      if (WIFSIGNALED(wstatus)) outcome.signal = WTERMSIG(wstatus);
    }
    pid_ = -1;
    outcome.out = TempTree::Read(outPath_);
    outcome.err = TempTree::Read(errPath_);
    return outcome;
  }

  ~CliChild() {
    if (pid_ > 0) Wait();
  }

 private:
  TempTree capture_;
  const std::string outPath_ = capture_.Path("stdout"), errPath_ = capture_.Path("stderr");
  pid_t pid_ = -1;
};

// For a child started under strace: the leak checker cannot work under a tracer.
inline void NoLeakCheck() {
  const char* asan = ::getenv("ASAN_OPTIONS");
  const std::string options = std::string(asan != nullptr ? asan : "") + ":detect_leaks=0";
  ::setenv("ASAN_OPTIONS", options.c_str(), 1);
}

inline CliOutcome RunCli(const std::string& folder, CliRun run) {
  return CliChild(folder, std::move(run)).Wait();
}

}  // namespace quillox::testing
