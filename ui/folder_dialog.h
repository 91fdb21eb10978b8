#pragma once
// CFolderDialog: the Open dialog turned into a folder chooser. Its filter shows
// folders only; Enter in the file-name box browses into the folder typed there; an
// added "&OK" accepts the folder shown; an added folder box shows the current folder
// and lists those visited while the dialog is open; "Show &Files also" shows the
// current folder's files beside the folder view.
//
// Usage:
//   CFolderDialog picker("Select Directory");
//   if (picker.DoModal() == IDOK) SetDlgItemText(1002, picker.GetFolder());

#include "platform/controls.h"
#include "platform/file_dialog.h"

class CFolderDialog : public CFileDialog {
 public:
  explicit CFolderDialog(const CString& title);
  ~CFolderDialog() override;

  CString GetFolder() const { return m_strFolder; }

  // Ids of the added controls.
  static constexpr int kFileList = 1432;
  static constexpr int kShowFiles = 1433;
  static constexpr int kAccept = 1434;
  static constexpr int kFolders = 1435;
  // Posted to the picker's own window to have the folder view shown afresh.
  static constexpr UINT kRefreshFilter = WM_USER + 101;

 protected:
  BOOL OnInitDialog() override;
  BOOL OnFileNameOK() override;
  void OnFolderChange() override;
  LRESULT OnRefreshFilter(WPARAM, LPARAM);

 private:
  void OnShowFiles();
  void OnAcceptFolder();
  void OnFolderSelected();
  void BrowseTo(const CString& text);
  // Whether an IDOK command, with the file-name box as it is, may reach the dialog.
  bool AcceptsFileNameBox();
  static LRESULT PickerWndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

  CString m_strTitle;
  CString m_strFolder;
  CListBox m_lstFiles;
  CButton m_chkShowFiles;
  CButton m_btnOK;
  CComboBox m_cboFolders;
  bool m_bShowFiles = false;

  DECLARE_MESSAGE_MAP()
};
