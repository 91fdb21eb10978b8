#include "ui/preprocessor_dlg.h"

#include <filesystem>
#include <system_error>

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
constexpr DWORD kFileDialogFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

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
    : CDialog(IDD_PREPROCESSOR_DIALOG, parent), m_run(*this, m_files), m_hIcon(LoadIconResource(IDR_MAINFRAME)) {}

void CPreprocessorDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_SIGNATURE, m_chkSignature);
  DDX_Control(pDX, IDC_RECURSE, m_chkRecurse);
  DDX_Control(pDX, IDC_START_FILE, m_edtStartFile);
  DDX_Control(pDX, IDC_SET_START_FILE, m_btnStartFile);
  DDX_Control(pDX, IDC_MODE, m_cboMode);
  DDX_Control(pDX, IDC_REFORMAT, m_chkReformat);
  DDX_Control(pDX, IDC_STATUS, m_edtStatus);
  DDX_Control(pDX, IDC_SET_OUTPUT_FILE, m_btnOutputFile);
  DDX_Control(pDX, IDC_SET_DIRECTORY, m_btnFolder);
  DDX_Control(pDX, IDC_PROGRESS, m_progress);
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

  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);

  m_cboMode.AddString(kFileOrderMode);
  m_cboMode.AddString(kStartFileMode);
  m_cboMode.SetCurSel(0);

  // The default start file and the signature start out empty with the objects
  // that hold them; this dialog runs once.
  m_startFileMode = false;

  m_progress.SetRange(0, 100);
  m_progress.SetPos(0);

  quillox::ClearExtensionList();

  std::error_code error;
  const std::filesystem::path here = std::filesystem::current_path(error);
  m_startupFolder = error ? CString() : here.string();

  const quillox::ConfigFiles config =
      quillox::FindConfigFiles(m_startupFolder, quillox::ConfigEnvironment::FromProcess());
  if (!config.signature.empty()) m_run.SetSignaturePath(config.signature);
  // May end the dialog; the rest of the set-up still runs, as the window exists.
  quillox::LoadExtensionList(*this, config.extensionList);

  m_bmpBrowse.Image() = LoadImageResource(ImageKind::Bitmap, IDB_BROWSE);
  const HBITMAP browse = m_bmpBrowse.Image().isNull() ? nullptr : &m_bmpBrowse.Image();
  m_btnFolder.SetBitmap(browse);
  m_btnOutputFile.SetBitmap(browse);
  m_btnStartFile.SetBitmap(browse);

  m_chkReformat.SetCheck(BST_CHECKED);
  m_chkRecurse.SetCheck(BST_CHECKED);
  m_chkSignature.SetCheck(BST_CHECKED);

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

HICON CPreprocessorDlg::OnQueryDragIcon() { return m_hIcon; }

void CPreprocessorDlg::OnSetDirectory() {
  CFolderDialog picker("Select Directory");
  if (picker.DoModal() != IDOK) return;
  SetDlgItemText(IDC_SOURCE_FOLDER, picker.GetFolder());
  if (m_startFileMode) m_files.RefreshDefaultStartFile(*this);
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

void CPreprocessorDlg::OnGo() { m_run.OnGo(); }

void CPreprocessorDlg::OnModeChange() {
  if (m_cboMode.GetCurSel() == 0) {
    m_btnStartFile.EnableWindow(FALSE);
    m_edtStartFile.EnableWindow(FALSE);
    m_startFileMode = false;
    return;
  }
  m_btnStartFile.EnableWindow(TRUE);
  m_edtStartFile.EnableWindow(TRUE);
  m_startFileMode = true;
  m_files.RefreshDefaultStartFile(*this);
}

void CPreprocessorDlg::OnClose() {
  // During a run this only ends the modal loop; the run, which never looks,
  // finishes its chapters and its message before the window goes.
  CDialog::OnOK();
}

void CPreprocessorDlg::OnDestroy() {
  Default();
  quillox::ClearExtensionList();
  m_files.ClearSourceFiles();
}

// ---- RunHost ---------------------------------------------------------------------

quillox::ConversionOptions CPreprocessorDlg::ReadOptions() {
  quillox::ConversionOptions options;
  options.sourceFolder = GetDlgItemText(IDC_SOURCE_FOLDER);
  options.outputFile = GetDlgItemText(IDC_OUTPUT_FILE);
  options.startFile = m_edtStartFile.GetWindowText();
  options.startFileMode = m_startFileMode;
  options.reformat = m_chkReformat.GetCheck() == BST_CHECKED;
  options.recurse = m_chkRecurse.GetCheck() == BST_CHECKED;
  options.includeSignature = m_chkSignature.GetCheck() == BST_CHECKED;
  return options;
}

void CPreprocessorDlg::SetStatusText(const std::string& text) { m_edtStatus.SetWindowText(text); }

void CPreprocessorDlg::SetProgress(int position) { m_progress.SetPos(position); }

void CPreprocessorDlg::EnableInputs(bool enable) {
  const BOOL on = enable ? TRUE : FALSE;
  m_btnFolder.EnableWindow(on);
  m_btnOutputFile.EnableWindow(on);
  GetDlgItem(IDC_GO)->EnableWindow(on);
  m_chkReformat.EnableWindow(on);
  m_cboMode.EnableWindow(on);
  // In file-order mode the mode change owns the start-file button.
  if (m_startFileMode) m_btnStartFile.EnableWindow(on);
  m_chkSignature.EnableWindow(on);
  m_chkRecurse.EnableWindow(on);
}

void CPreprocessorDlg::PumpMessages() {
  if (CWinApp* app = AfxGetApp()) PumpWaitingMessages(*app);
}

void CPreprocessorDlg::ShowMessage(const std::string& text, const std::string& title, quillox::MessageKind kind) {
  UINT icon = MB_ICONINFORMATION;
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

void CPreprocessorDlg::SetStartFileText(const std::string& text) { m_edtStartFile.SetWindowText(text); }
