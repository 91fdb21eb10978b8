#pragma once
// The run's window, on a terminal: status and progress become one self-rewriting
// line on stderr, the system's messages go to stderr, the completion to stdout.

#include <chrono>
#include <string>

#include "discovery/extension_list.h"
#include "discovery/source_file_set.h"
#include "engine/run_host.h"

namespace quillox {

class ConsoleHost : public RunHost, public ExtensionListHost, public StartFileBoxes {
 public:
  // showProgress: only on a terminal and without --quiet.
  ConsoleHost(ConversionOptions options, bool showProgress);
  ~ConsoleHost() override;

  ConversionOptions ReadOptions() override { return options_; }
  void SetStatusText(const std::string& text) override { status_ = text; }
  void SetProgress(int position) override { position_ = position; }
  void EnableInputs(bool enable) override;
  void PumpMessages() override;
  void ShowMessage(const std::string& text, const std::string& title, MessageKind kind) override;
  std::string StartupFolder() override { return startupFolder_; }

  void ShowStopMessage(const std::string& text, const std::string& title) override;
  void EndMainDialog() override { ended_ = true; }

  std::string SourceFolderText() override { return options_.sourceFolder; }
  void SetStartFileText(const std::string& text) override { options_.startFile = text; }

  bool Ended() const { return ended_; }
  bool ErrorShown() const { return errorShown_; }
  bool CompletionShown() const { return completionShown_; }
  // errno of a completion message that could not be written, 0 when none.
  int CompletionError() const { return completionError_; }

 private:
  void DrawProgress();
  void EraseProgress();

  ConversionOptions options_;
  bool showProgress_;
  std::string startupFolder_;
  std::string status_;
  int position_ = 0;
  bool lineShown_ = false;
  bool ended_ = false;
  bool errorShown_ = false;
  bool completionShown_ = false;
  int completionError_ = 0;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace quillox
