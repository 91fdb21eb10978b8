#pragma once
// The About box: icon, version line, credits, and the project's web address as a link
// label that opens in the browser.
//
// Usage:  CAboutDlg about;  about.DoModal();

#include "platform/dialog.h"
#include "ui/link_label.h"

class CAboutDlg : public CDialog {
 public:
  CAboutDlg();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnLinkClicked();

  DECLARE_MESSAGE_MAP()

 private:
  CLinkLabel link_;
};
