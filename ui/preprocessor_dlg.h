#pragma once
// The main dialog, the one window the user works in: source folder, output file,
// processing mode with its start file, the three options, and the go button.
// It is the window side of the conversion: the run, the extension list and the
// start-file detection reach its controls only through the interfaces below.

#include <chrono>
#include <optional>
#include <string>

#include "discovery/extension_list.h"
#include "discovery/source_file_set.h"
#include "engine/conversion_run.h"
#include "engine/run_host.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/gdi.h"

class CPreprocessorDlg : public CDialog,
                         public quillox::RunHost,
                         public quillox::ExtensionListHost,
                         public quillox::StartFileBoxes {
 public:
  static constexpr UINT kAboutCommand = 0x0010;  // the system-menu item's command id

  explicit CPreprocessorDlg(CWnd* parent = nullptr);

  // RunHost
  quillox::ConversionOptions ReadOptions() override;
  void SetStatusText(const std::string& text) override;
  void SetProgress(int position) override;
  void EnableInputs(bool enable) override;
  void PumpMessages() override;
  void ShowMessage(const std::string& text, const std::string& title, quillox::MessageKind kind) override;
  std::string StartupFolder() override { return startupFolder_; }

  // ExtensionListHost
  void ShowStopMessage(const std::string& text, const std::string& title) override;
  void EndMainDialog() override;

  // StartFileBoxes
  std::string SourceFolderText() override;
  void SetStartFileText(const std::string& text) override;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  // Neither Enter nor Esc closes the window.
  void OnOK() override {}
  void OnCancel() override {}

  void OnSysCommand(UINT id, LPARAM lParam);
  void OnPaint();
  HICON OnQueryDragIcon();
  void OnSetDirectory();
  void OnSetFileName();
  void OnGo();
  void OnDestroy();
  void OnClose();
  void OnModeChange();
  void OnSetStartFile();

  DECLARE_MESSAGE_MAP()

 private:
  // The tests look at what the window holds but never shows (the run's file set).
  friend class PreprocessorDlgPeer;

  static constexpr auto kShowInterval = std::chrono::milliseconds(16);
  bool ShowDue() const;
  void ShowLatest();

  quillox::SourceFileSet files_;  // also holds the default start file and the start file entry
  bool startFileMode_ = false;
  quillox::ConversionRun run_;    // the go command; holds the signature for one command
  CString startupFolder_;
  // What one go command has done so far, for the state it leaves behind.
  bool errorShown_ = false;
  bool completionShown_ = false;
  HWND focusBeforeRun_ = nullptr;

  CButton chkSignature_;
  CButton chkRecurse_;
  CEdit edtStartFile_;
  CButton btnStartFile_;
  CComboBox cboMode_;
  CButton chkReformat_;
  CEdit edtStatus_;
  CButton btnOutputFile_;
  CButton btnFolder_;
  CProgressCtrl progress_;
  CComboBox cboCharset_;

  HICON icon_;
  CBitmap browseBitmap_;

  // The run's status and bar position not yet shown, and when the window was last pumped.
  std::optional<std::string> waitingStatus_;
  std::optional<int> waitingPosition_;
  std::chrono::steady_clock::time_point lastPump_{};
};
