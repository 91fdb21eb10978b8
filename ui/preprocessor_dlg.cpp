#include "ui/preprocessor_dlg.h"

#include <filesystem>
#include <iterator>
#include <system_error>
#include <utility>

#include "discovery/config_search.h"
#include "platform/app.h"
#include "platform/file_dialog.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "res/resource_ids.h"
#include "ui/about_dlg.h"
#include "ui/folder_dialog.h"

namespace {

constexpr const char* kCaption = "Quillox - LX Pre-processor";
constexpr const char* kFileOrderMode = "Maintain file sort order";
constexpr const char* kStartFileMode = "Specify start file (initial Lectorix chapter)";
// The character-set combo's entries, in the order of their index.
struct CharsetEntry {
  const char* text;
  quillox::BookCharset charset;
};
constexpr CharsetEntry kCharsets[] = {
    {"As the pages are", quillox::BookCharset::Keep},
    {"UTF-8", quillox::BookCharset::Utf8},
    {"Windows-1252", quillox::BookCharset::Windows1252},
};
constexpr const char* kCharsetTip =
    "The book's character set. \"As the pages are\" copies the pages' bytes and writes entities "
    "as Latin-1 bytes; UTF-8 or Windows-1252 reads each page in its own encoding and writes the "
    "whole book in the one chosen.";
constexpr DWORD kFileDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
// The status line after a go command that an error ended with no book: what it said
// then ("Locating files.....", or "Done" before the last write failed) would claim
// work going on or done.
constexpr const char* kStoppedStatus = "Stopped - nothing was written";

}  // namespace

BEGIN_MESSAGE_MAP(CPreprocessorDlg, CDialog)
  ON_WM_SYSCOMMAND()
  ON_WM_PAINT()
  ON_WM_QUERYDRAGICON()
  ON_BN_CLICKED(IDC_SET_DIRECTORY, OnSetDirectory)
  ON_BN_CLICKED(IDC_SET_OUTPUT_FILE, OnSetFileName)
  ON_BN_CLICKED(IDC_GO, OnGo)
  ON_WM_DESTROY()
  ON_WM_CLOSE()
  ON_CBN_SELCHANGE(IDC_MODE, OnModeChange)
  ON_BN_CLICKED(IDC_SET_START_FILE, OnSetStartFile)
END_MESSAGE_MAP()

CPreprocessorDlg::CPreprocessorDlg(CWnd* parent)
    : CDialog(IDD_PREPROCESSOR_DIALOG, parent), run_(*this, files_), icon_(LoadIconResource(IDR_MAINFRAME)) {}

void CPreprocessorDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SIGNATURE, chkSignature_);
  DDX_Control(pDX, IDC_RECURSE, chkRecurse_);
  DDX_Control(pDX, IDC_START_FILE, edtStartFile_);
  DDX_Control(pDX, IDC_SET_START_FILE, btnStartFile_);
  DDX_Control(pDX, IDC_MODE, cboMode_);
  DDX_Control(pDX, IDC_REFORMAT, chkReformat_);
  DDX_Control(pDX, IDC_STATUS, edtStatus_);
  DDX_Control(pDX, IDC_SET_OUTPUT_FILE, btnOutputFile_);
  DDX_Control(pDX, IDC_SET_DIRECTORY, btnFolder_);
  DDX_Control(pDX, IDC_PROGRESS, progress_);
  DDX_Control(pDX, IDC_CHARSET, cboCharset_);
}

BOOL CPreprocessorDlg::OnInitDialog() {
  CDialog::OnInitDialog();

  if (CMenu* menu = GetSystemMenu(FALSE)) {
    CString about;
    LoadString(about, IDS_ABOUTBOX);
    if (!about.empty()) {
      menu->AppendMenu(MF_SEPARATOR);
      menu->AppendMenu(MF_STRING, kAboutCommand, about.c_str());
    }
  }

  SetIcon(icon_, TRUE);
  SetIcon(icon_, FALSE);

  cboMode_.AddString(kFileOrderMode);
  cboMode_.AddString(kStartFileMode);
  cboMode_.SetCurSel(0);
  for (const CharsetEntry& entry : kCharsets) cboCharset_.AddString(entry.text);
  cboCharset_.SetCurSel(0);
  SetToolTip(cboCharset_, kCharsetTip);

  // The default start file and the signature start out empty with the objects
  // that hold them; this dialog runs once.
  startFileMode_ = false;

  progress_.SetRange(0, 100);
  progress_.SetPos(0);

  quillox::ClearExtensionList();

  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  startupFolder_ = error ? CString() : here.string();

  const quillox::ConfigFiles config =
      quillox::FindConfigFiles(startupFolder_, quillox::ConfigEnvironment::FromProcess());
  if (!config.signature.empty()) run_.SetSignaturePath(config.signature);
  // May end the dialog; the rest of the set-up still runs, as the window exists.
  quillox::LoadExtensionList(*this, config.extensionList);

  browseBitmap_.Image() = LoadImageResource(ImageKind::Bitmap, IDB_BROWSE);
  const HBITMAP browse = browseBitmap_.Image().isNull() ? nullptr : &browseBitmap_.Image();
  btnFolder_.SetBitmap(browse);
  btnOutputFile_.SetBitmap(browse);
  btnStartFile_.SetBitmap(browse);
  // Both file buttons say "Set File Name"; a screen reader must tell them apart.
  SetAccessibleName(btnOutputFile_, "Set Output File Name");
  SetAccessibleName(btnStartFile_, "Set Start File Name");
  SetAccessibleName(edtStatus_, "Status");
  SetAccessibleName(progress_, "Progress");

  chkReformat_.SetCheck(BST_CHECKED);
  chkRecurse_.SetCheck(BST_CHECKED);
  chkSignature_.SetCheck(BST_CHECKED);

  SetWindowText(kCaption);
  return TRUE;
}

// ---- Commands --------------------------------------------------------------------

void CPreprocessorDlg::OnSysCommand(UINT id, LPARAM) {
  if ((id & 0xFFF0) == kAboutCommand) {
    CAboutDlg about;
    about.DoModal();
    return;
  }
  Default();
}

void CPreprocessorDlg::OnPaint() {
  // The window manager draws minimised windows itself here, so only the normal
  // painting is left to do.
  Default();
}

HICON CPreprocessorDlg::OnQueryDragIcon() { return icon_; }

void CPreprocessorDlg::OnSetDirectory() {
  CFolderDialog picker("Select Directory");
  if (picker.DoModal() != IDOK) return;
  SetDlgItemText(IDC_SOURCE_FOLDER, picker.GetFolder());
  if (startFileMode_) files_.RefreshDefaultStartFile(*this);
}

void CPreprocessorDlg::OnSetFileName() {
  CFileDialog dialog(FALSE, "txt", nullptr, kFileDialogFlags, "Quillox Files (*.txt)|*.txt|All Files (*.*)|*.*||",
                     this);
  if (dialog.DoModal() == IDOK) SetDlgItemText(IDC_OUTPUT_FILE, dialog.GetPathName());
}

void CPreprocessorDlg::OnSetStartFile() {
  CFileDialog dialog(TRUE, "*.*", nullptr, kFileDialogFlags, "Specified Start File (*.*)|*.*||", this);
  if (dialog.DoModal() == IDOK) SetDlgItemText(IDC_START_FILE, dialog.GetPathName());
}

void CPreprocessorDlg::OnGo() {
  const CString before = edtStatus_.GetWindowText();
  errorShown_ = false;
  completionShown_ = false;
  run_.OnGo();
  // The checks that end a command before it starts leave the line as it was; only
  // a text this command put there is replaced.
  if (errorShown_ && !completionShown_ && edtStatus_.GetWindowText() != before)
    edtStatus_.SetWindowText(kStoppedStatus);
}

void CPreprocessorDlg::OnModeChange() {
  if (cboMode_.GetCurSel() == 0) {
    btnStartFile_.EnableWindow(FALSE);
    edtStartFile_.EnableWindow(FALSE);
    startFileMode_ = false;
    return;
  }
  btnStartFile_.EnableWindow(TRUE);
  edtStartFile_.EnableWindow(TRUE);
  startFileMode_ = true;
  files_.RefreshDefaultStartFile(*this);
}

void CPreprocessorDlg::OnClose() {
  // During a run this only ends the modal loop; the run, which never looks,
  // finishes its chapters and its message before the window goes.
  CDialog::OnOK();
}

void CPreprocessorDlg::OnDestroy() {
  Default();
  quillox::ClearExtensionList();
  files_.ClearSourceFiles();
}

// ---- RunHost ---------------------------------------------------------------------

quillox::ConversionOptions CPreprocessorDlg::ReadOptions() {
  quillox::ConversionOptions options;
  options.sourceFolder = GetDlgItemText(IDC_SOURCE_FOLDER);
  options.outputFile = GetDlgItemText(IDC_OUTPUT_FILE);
  options.startFile = edtStartFile_.GetWindowText();
  options.startFileMode = startFileMode_;
  options.reformat = chkReformat_.GetCheck() == BST_CHECKED;
  options.recurse = chkRecurse_.GetCheck() == BST_CHECKED;
  options.includeSignature = chkSignature_.GetCheck() == BST_CHECKED;
  const int charset = cboCharset_.GetCurSel();
  if (charset >= 0 && charset < static_cast<int>(std::size(kCharsets))) options.charset = kCharsets[charset].charset;
  return options;
}

// A person sees no more than a screen's refresh, and every pump repaints the window
// (under X the repaint after each page cost 0.6 ms, more than converting the page).
// So during a run the window is pumped at most 60 times a second, and the status and
// the bar show the latest page's values whenever it is.
bool CPreprocessorDlg::ShowDue() const { return std::chrono::steady_clock::now() - lastPump_ >= kShowInterval; }

void CPreprocessorDlg::ShowLatest() {
  if (waitingStatus_) edtStatus_.SetWindowText(*std::exchange(waitingStatus_, std::nullopt));
  if (waitingPosition_) progress_.SetPos(*std::exchange(waitingPosition_, std::nullopt));
}

void CPreprocessorDlg::SetStatusText(const std::string& text) {
  waitingStatus_ = text;
  if (ShowDue()) edtStatus_.SetWindowText(*std::exchange(waitingStatus_, std::nullopt));
}

// A position waits for the pump, which paints the bar with the status line. Every run
// ends with the bar's reset, set at once with the final status.
void CPreprocessorDlg::SetProgress(int position) {
  waitingPosition_ = position;
  if (position == 0) ShowLatest();
}

void CPreprocessorDlg::EnableInputs(bool enable) {
  const BOOL on = enable ? TRUE : FALSE;
  if (!enable) {
    // Disabling the focused button would hand the focus on along the tab order, to a
    // text box with all its text selected, where one key typed during the run
    // replaces the path. The read-only status line takes no keystroke; the run gives
    // the focus back when it ends.
    CWnd* focused = GetFocusedControl();
    focusBeforeRun_ = focused ? focused->m_hWnd : nullptr;
    if (focused) edtStatus_.SetFocus();
  }
  btnFolder_.EnableWindow(on);
  btnOutputFile_.EnableWindow(on);
  GetDlgItem(IDC_GO)->EnableWindow(on);
  chkReformat_.EnableWindow(on);
  cboMode_.EnableWindow(on);
  // In file-order mode the mode change owns the start-file button.
  if (startFileMode_) btnStartFile_.EnableWindow(on);
  chkSignature_.EnableWindow(on);
  chkRecurse_.EnableWindow(on);
  cboCharset_.EnableWindow(on);
  if (enable && focusBeforeRun_) {
    CWnd::FromHandle(focusBeforeRun_)->SetFocus();
    focusBeforeRun_ = nullptr;
  }
}

void CPreprocessorDlg::PumpMessages() {
  if (!ShowDue()) return;
  ShowLatest();
  if (CWinApp* app = AfxGetApp()) PumpWaitingMessages(*app);
  lastPump_ = std::chrono::steady_clock::now();
}

void CPreprocessorDlg::ShowMessage(const std::string& text, const std::string& title, quillox::MessageKind kind) {
  UINT icon = MB_ICONINFORMATION;
  if (kind == quillox::MessageKind::Error) errorShown_ = true;
  if (kind == quillox::MessageKind::Information) completionShown_ = true;
  switch (kind) {
    case quillox::MessageKind::Error:
      icon = MB_ICONEXCLAMATION;
      break;
    case quillox::MessageKind::Information:
      icon = MB_ICONINFORMATION;
      break;
    case quillox::MessageKind::Stop:
      icon = MB_ICONSTOP;
      break;
  }
  MessageBox(text.c_str(), title.c_str(), MB_OK | MB_SYSTEMMODAL | icon);
}

// ---- Extension list and detection ------------------------------------------------

void CPreprocessorDlg::ShowStopMessage(const std::string& text, const std::string& title) {
  ShowMessage(text, title, quillox::MessageKind::Stop);
}

// The dialog's own OK does nothing, so ending goes through the base's.
void CPreprocessorDlg::EndMainDialog() { CDialog::OnOK(); }

std::string CPreprocessorDlg::SourceFolderText() { return GetDlgItemText(IDC_SOURCE_FOLDER); }

void CPreprocessorDlg::SetStartFileText(const std::string& text) { edtStartFile_.SetWindowText(text); }
