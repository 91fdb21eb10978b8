/*
 * Rebuilds a file-open dialog into one that returns a folder. OnInitDialog works on the parent
 * window, which holds the standard controls, and ends by putting PickerWndProc in front of its
 * window procedure. That procedure reaches the picker through a file-wide pointer set in the
 * constructor. Folder changes requested by this code take one route: BrowseTo fills the file-name
 * box and sends IDOK, PickerWndProc vets the text, and the dialog's previous procedure gets the
 * command if it passes.
 */
#include "ui/folder_dialog.h"

#include <filesystem>
#include <system_error>

#include "platform/app.h"
#include "platform/interaction.h"

namespace {

// Only one picker is open at a time; its dialog window's procedure finds it here.
CFolderDialog* g_currentPicker = nullptr;
WNDPROC g_previousProc = nullptr;

// The rectangle of a child of `dialog`, in the dialog's client coordinates.
CRect ChildRect(CWnd* dialog, int id) {
  CRect r;
  if (CWnd* child = dialog->GetDlgItem(id)) {
    child->GetWindowRect(&r);
    dialog->ScreenToClient(&r);
  }
  return r;
}

}  // namespace

BEGIN_MESSAGE_MAP(CFolderDialog, CFileDialog)
  ON_MESSAGE(CFolderDialog::kRefreshFilter, OnRefreshFilter)
END_MESSAGE_MAP()

CFolderDialog::CFolderDialog(const CString& title)
    : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_PATHMUSTEXIST, "Dirs |.*||", AfxGetMainWnd()),
      m_strTitle(title) {
  g_currentPicker = this;
}

CFolderDialog::~CFolderDialog() {
  // The test keeps an older picker's destruction from clearing the pointer of one constructed
  // after it.
  if (g_currentPicker == this) g_currentPicker = nullptr;
}

BOOL CFolderDialog::OnInitDialog() {
  CFileDialog::OnInitDialog();
  CWnd* dialog = GetParent();

  const CRect list = ChildRect(dialog, lst1);
  // The strip for the file list is cut from the view's right side. With list.right at 500, x0 is
  // 369 and the file list spans 372 to 499; OnShowFiles later pulls the view back to 370, just
  // clear of it.
  const int x0 = list.right - 131;
  m_lstFiles.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | LBS_SORT | LBS_NOTIFY,
                    CRect(x0 + 3, list.top, x0 + 130, list.bottom), dialog, kFileList);
  m_lstFiles.ModifyStyleEx(0, WS_EX_STATICEDGE);

  // The added controls take the dialog's own font: a font made anew for them from the
  // old face's name and size comes out smaller here than the dialog's.
  const HFONT font = dialog->GetFont();
  m_lstFiles.SetFont(font, TRUE);
  m_lstFiles.ShowWindow(SW_HIDE);

  dialog->SetDlgItemText(stc3, "&Type here:");
  dialog->SetDlgItemText(stc2, "&Selected:");

  // The hidden IDOK stays the default button, so Enter still sends it.
  const CRect ok = ChildRect(dialog, IDOK);
  const int w = ok.Width();
  dialog->GetDlgItem(IDOK)->ShowWindow(SW_HIDE);

  const CRect name = ChildRect(dialog, edt1);
  dialog->GetDlgItem(edt1)->MoveWindow(CRect(name.left - 15, name.top, x0 - 2, name.bottom));
  dialog->GetDlgItem(cmb1)->ShowWindow(SW_HIDE);

  m_chkShowFiles.Create("Show &Files also", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX,
                        CRect(x0 + 6, name.top + 3, ok.right, name.bottom - 2), dialog, kShowFiles);
  m_chkShowFiles.SetFont(font);

  // A combo box's height includes its drop-down list, hence the 113 pixels.
  m_cboFolders.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                      CRect(name.left - 15, name.bottom + 7, x0 - 2, name.bottom + 120), dialog, kFolders);
  m_cboFolders.SetFont(font);
  m_cboFolders.SendMessage(EM_SETREADONLY, TRUE);
  // "&Selected:" now labels the folder box, so its mnemonic leads there.
  SetMnemonicTarget(dialog->GetDlgItem(stc2), &m_cboFolders);

  // OK and Cancel are both w - 14 wide with 6 pixels between them: for w = 75, OK covers x0 + 3 to
  // x0 + 64 and Cancel starts at x0 + 70.
  m_btnOK.Create("&OK", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON,
                 CRect(x0 + 3, name.bottom + 7, x0 + w - 11, 2 * name.bottom - name.top + 8), dialog, kAccept);
  m_btnOK.SetFont(font);

  dialog->GetDlgItem(IDCANCEL)->MoveWindow(x0 + w - 5, name.bottom + 7, w - 14, name.Height() + 1);

  // The added and moved controls would otherwise come last, after Cancel.
  SetTabOrderByLayout(dialog);

  dialog->SetWindowText(m_strTitle);
  g_previousProc = SetWindowProc(dialog->m_hWnd, &PickerWndProc);
  return TRUE;
}

// Notifications from the added controls are handled and still passed on; only a refused IDOK stops
// here. Enter's IDOK carries a zero high word, which equals BN_CLICKED, so it is vetted like a
// click.
LRESULT CFolderDialog::PickerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CFolderDialog* picker = g_currentPicker;
  if (message == WM_COMMAND && picker) {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == kFolders && code == CBN_SELCHANGE) {
      picker->OnFolderSelected();
    } else if (id == kShowFiles && code == BN_CLICKED) {
      picker->OnShowFiles();
    } else if (id == kAccept && code == BN_CLICKED) {
      picker->OnAcceptFolder();
    } else if (id == IDOK && code == BN_CLICKED && !picker->AcceptsFileNameBox()) {
      MessageBeep(MB_ICONHAND);
      return 0;
    }
  }
  return CallWindowProc(g_previousProc, hwnd, message, wParam, lParam);
}

bool CFolderDialog::AcceptsFileNameBox() {
  const CString text = GetParent()->GetDlgItemText(edt1);
  if (text.empty()) return false;
  // A relative path names a folder under the one shown, as the dialog reads it.
  std::error_code error;
  // An absolute path replaces the base: in /home/a, "docs" tests /home/a/docs but "/tmp" tests
  // /tmp. The error_code overload yields false instead of throwing.
  if (std::filesystem::is_directory(std::filesystem::path(GetFolderPath()) / text, error)) return true;
  if (text.rfind("\\\\", 0) == 0) {
    // Posted, not sent: BrowseTo overwrites the file-name box, and the dialog has yet to read the
    // typed text from it.
    PostMessage(kRefreshFilter);
    return true;
  }
  return text == ".*";
}

void CFolderDialog::OnFolderChange() {
  const CString path = GetFolderPath();
  m_cboFolders.SetWindowText(path);
  m_lstFiles.ResetContent();
  if (path.empty()) return;
  if (m_cboFolders.FindStringExact(-1, path.c_str()) == CB_ERR) m_cboFolders.InsertString(0, path.c_str());
  CString pattern = path;
  if (pattern.back() != '\\' && pattern.back() != '/') pattern += '/';
  pattern += "*.*";
  m_lstFiles.Dir(0, pattern.c_str());
}

void CFolderDialog::OnShowFiles() {
  // The flag is flipped, not read from the check box, so the two agree only while this runs once
  // per click.
  m_bShowFiles = !m_bShowFiles;
  CWnd* dialog = GetParent();
  CWnd* view = dialog->GetDlgItem(lst1);
  CRect r = ChildRect(dialog, lst1);
  if (m_bShowFiles) {
    r.right -= 130;
    view->MoveWindow(&r);
    m_lstFiles.ShowWindow(SW_SHOW);
  } else {
    m_lstFiles.ShowWindow(SW_HIDE);
    r.right += 130;
    view->MoveWindow(&r);
  }
  BrowseTo(".*");
}

void CFolderDialog::OnAcceptFolder() {
  m_strFolder = GetFolderPath();
  if (m_strFolder.empty()) {
    MessageBeep(MB_ICONEXCLAMATION);
    return;
  }
  EndDialog(IDOK);
}

void CFolderDialog::OnFolderSelected() {
  // The entry is read from the list because the box's own text is not yet updated when
  // CBN_SELCHANGE arrives.
  const int selected = m_cboFolders.GetCurSel();
  if (selected >= 0) BrowseTo(m_cboFolders.GetLBText(selected));
}

void CFolderDialog::BrowseTo(const CString& text) {
  CWnd* dialog = GetParent();
  dialog->SetDlgItemText(edt1, text);
  // SendMessage returns only after the command is processed, so the box can be cleared straight
  // afterwards.
  dialog->SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                      reinterpret_cast<LPARAM>(dialog->GetDlgItem(IDOK)->m_hWnd));
  dialog->SetDlgItemText(edt1, "");
}

LRESULT CFolderDialog::OnRefreshFilter(WPARAM, LPARAM) {
  BrowseTo(".*");
  return 1;
}

// A nonzero result keeps the dialog open, so naming a file cannot close it; OnAcceptFolder does
// that.
BOOL CFolderDialog::OnFileNameOK() {
  MessageBeep(MB_ICONQUESTION);
  return TRUE;
}
