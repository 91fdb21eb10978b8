#pragma once
// CFileDialog: the Open and Save dialogs, with Explorer-style customisation points.
//
// Usage:
//   CFileDialog dlg(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
//                   "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||", this);
//   if (dlg.DoModal() == IDOK) use(dlg.GetPathName());
//
// The visible dialog (the "dialog window") is the layer's own, with the standard
// children: lst1 the folder view, edt1 the file-name box, stc3 its label, cmb1 the
// file-type box, stc2 its label, IDOK and IDCANCEL (and a look-in box and an Up
// button). The CFileDialog object itself is attached to an invisible child of it,
// so a subclass finds the dialog window with GetParent() and its children with
// GetParent()->GetDlgItem(edt1). Customising works as on the original system:
//   OnInitDialog()   once, when the dialog window and its children exist;
//   OnFolderChange() after every change of the folder shown, the first included;
//   OnFileNameOK()   when a file name is about to be accepted; TRUE refuses it;
//   GetFolderPath()  the folder shown, with no length limit;
//   SetWindowProc(GetParent()->m_hWnd, proc) filters the dialog window's messages,
//   e.g. the IDOK command that Enter sends, before they reach the dialog.
//
// IDOK (Enter) with the file-name box holding:
//   nothing            opens the folder selected in the view, if any;
//   a pattern (* or ?) shows the folders and the files it matches;
//   a folder's path    (absolute, or relative to the folder shown) browses there;
//   anything else      takes it as a file: the default extension is added to a
//                      name without one (a default extension with wildcards adds
//                      nothing), OFN_PATHMUSTEXIST / OFN_FILEMUSTEXIST are checked,
//                      OnFileNameOK is asked, and in a Save dialog with
//                      OFN_OVERWRITEPROMPT an existing file needs a Yes; then the
//                      dialog ends with IDOK.
// Filters: "name|pattern;pattern|name|pattern||"; "*.*" means every name. Hidden
// files (names beginning with '.') are never shown. The dialog opens in the
// initial folder, or else in the current directory, which it never changes.

#include "platform/dialog.h"

// Ids of the dialog window's own extra children.
constexpr int kFileDialogUpButton = 0x04A0;

class FileDialogWindow;

class CFileDialog : public CDialog {
 public:
  CFileDialog(BOOL openFileDialog, const char* defaultExtension = nullptr, const char* fileName = nullptr,
              DWORD flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, const char* filter = nullptr,
              CWnd* parent = nullptr);
  ~CFileDialog() override;

  INT_PTR DoModal() override;
  // Ends the dialog window.
  void EndDialog(int result) override;

  // The accepted file's full path; before acceptance, the initial file name.
  CString GetPathName() const { return pathName_; }
  // The folder the dialog shows; empty when it is not open.
  CString GetFolderPath() const;

  // What the dialog was made with; may be changed before DoModal.
  struct Options {
    bool open;
    CString defaultExtension;
    CString fileName;
    CString initialFolder;
    CString title;  // empty: "Open" or "Save As"
    DWORD flags;
    CString filter;
  } m_ofn;

 protected:
  virtual void OnFolderChange();
  virtual BOOL OnFileNameOK();

 private:
  friend class FileDialogWindow;
  CString pathName_;
  FileDialogWindow* window_ = nullptr;
};
