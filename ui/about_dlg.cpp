#include "ui/about_dlg.h"

#include "platform/cursor.h"
#include "res/resource_ids.h"

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LINK, link_);
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
  // The label's own click handling opens the address; the box only takes the
  // notification so that it goes no further.
  {WM_COMMAND, STN_CLICKED, static_cast<UINT>(IDC_LINK), &::msgmap::Plain<&ThisClass::OnLinkClicked>},
END_MESSAGE_MAP()

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A missing cursor leaves the hover cursor unset, so the default one shows.
  const HCURSOR hand = LoadCursorResource(IDC_HAND);
  link_.SetLinkMode(true, false).SetForeground(RGB(0, 0, 255)).SetUnderline(true).SetHoverCursor(hand);
  // A tab stop, so that the keyboard reaches the address too.
  if (CWnd* link = GetDlgItem(IDC_LINK)) link->ModifyStyle(0, SS_NOTIFY | WS_TABSTOP);
  SetWindowText("About Quillox - LX Pre-processor");
  return TRUE;
}

void CAboutDlg::OnLinkClicked() {}
