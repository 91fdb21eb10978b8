#include "ui/about_dlg.h"

#include "platform/cursor.h"
#include "res/resource_ids.h"

namespace {

// Pure blue, the link's colour, is barely legible on a dark face; there the link
// takes a light blue that reads as a link as well.
COLORREF LinkBlue() {
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const int luma = (GetRValue(face) * 299 + GetGValue(face) * 587 + GetBValue(face) * 114) / 1000;
  return luma < 128 ? RGB(0x80, 0xB8, 0xFF) : RGB(0, 0, 255);
}

}  // namespace

CAboutDlg::CAboutDlg() : CDialog(IDD_ABOUTBOX) {}

void CAboutDlg::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_LINK, link_);
}

BEGIN_MESSAGE_MAP(CAboutDlg, CDialog)
  // The label's own click handling opens the address; the box only takes the
  // notification so that it goes no further.
  ON_STN_CLICKED(IDC_LINK, OnLinkClicked)
END_MESSAGE_MAP()

BOOL CAboutDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  // A missing cursor leaves the hover cursor unset, so the default one shows.
  const HCURSOR hand = LoadCursorResource(IDC_HAND);
  link_.SetLinkMode(true, false).SetForeground(LinkBlue()).SetUnderline(true).SetHoverCursor(hand);
  // A tab stop, so that the keyboard reaches the address too.
  if (CWnd* link = GetDlgItem(IDC_LINK)) link->ModifyStyle(0, SS_NOTIFY | WS_TABSTOP);
  SetWindowText("About Quillox - LX Pre-processor");
  return TRUE;
}

void CAboutDlg::OnLinkClicked() {}
