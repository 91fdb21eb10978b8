#pragma once
// CDialog: a modal dialog built from a registered template (resources.h).
//
// Usage:
//   class CAboutDlg : public CDialog {
//    public:
//     CAboutDlg() : CDialog(100) {}
//    protected:
//     void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, 1007, m_link); }
//     BOOL OnInitDialog() override { CDialog::OnInitDialog(); ...; return TRUE; }
//     CStatic m_link;
//   };
//   CAboutDlg dlg;  INT_PTR result = dlg.DoModal();   // IDOK, IDCANCEL, or -1
//
// DoModal builds the window and its controls (template order is creation and tab
// order), attaches this object, runs OnInitDialog once (the base attaches the
// DDX_Control members), then runs the modal loop until EndDialog. Ending the dialog
// inside OnInitDialog returns at once, without the dialog ever taking input. When
// the loop ends the dialog gets WM_DESTROY and its window goes.
//
// Keys: Enter sends the command of the focused push button, or else of the default
// push button (BS_DEFPUSHBUTTON, even a hidden one), or else IDOK; Esc sends
// IDCANCEL; F1 sends ID_HELP (to the application when the dialog does not take it).
// IDOK runs OnOK, IDCANCEL OnCancel, unless the message map takes them; the close
// box sends WM_CLOSE, whose default handling is IDCANCEL.
//
// Dialog units: x·w/4 and y·h/8 pixels, rounded, where w is the dialog font's
// average character width (of the 52 Latin letters) and h its height. "MS Sans
// Serif" at 8 points, the old system's dialog font, stands for the application's
// own font here: the system's sans-serif at the desktop's size.

#include <QDialog>
#include <QFont>
#include <QRect>

#include <vector>

#include "platform/resources.h"
#include "platform/wnd.h"

class CDataExchange {
 public:
  CDataExchange(CWnd* dialog, BOOL saveAndValidate) : m_bSaveAndValidate(saveAndValidate), m_pDlgWnd(dialog) {}
  BOOL m_bSaveAndValidate;
  CWnd* m_pDlgWnd;
};

// Attaches `control` to the dialog's control `id` the first time (SubclassWindow,
// so its PreSubclassWindow runs); later exchanges leave it as it is.
void DDX_Control(CDataExchange* pDX, int id, CWnd& control);

class CDialog : public CWnd {
 public:
  explicit CDialog(UINT templateId, CWnd* parent = nullptr);
  ~CDialog() override;

  virtual INT_PTR DoModal();
  virtual void EndDialog(int result);
  BOOL UpdateData(BOOL saveAndValidate = TRUE);

  virtual BOOL OnInitDialog();
  virtual void OnOK();
  virtual void OnCancel();
  virtual void DoDataExchange(CDataExchange* pDX);

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // The control that has the focus within this dialog, whether or not the dialog is
  // the active window; null when none has.
  CWnd* GetFocusedControl() const;
  // The dialogs whose modal loops are running, innermost last.
  static const std::vector<CDialog*>& ModalStack();

  CWnd* m_pParentWnd;

 protected:
  // Runs an already built dialog window modally, as DoModal does with the
  // template's; the window is destroyed on the way out.
  INT_PTR RunModal(QDialog* window);

 private:
  UINT templateId_;
  bool ended_ = false;
  bool inLoop_ = false;
  int endCode_ = 0;
};

// The font of a template's face and size (see above).
QFont DialogFont(const char* face, int points);
// Average character width and height of a font, the base of dialog units.
QSize DialogBaseUnits(const QFont& font);
// A template rectangle in dialog units, in pixels for a font.
QRect DialogUnitsToPixels(const QFont& font, int x, int y, int cx, int cy);

// Where the mnemonic of a static text leads: a control placed after the template's,
// which the template order cannot name.
void SetMnemonicTarget(CWnd* label, CWnd* control);

// Orders Tab through a dialog's controls as they are laid out: row by row from the
// top (controls whose heights overlap share a row), left to right in each row. For
// a dialog whose controls were added or moved after the template placed them.
void SetTabOrderByLayout(CWnd* dialog);

// Builds the window of a template: a dialog with its controls, each placed and
// given its id, text and style, in template order. Its Enter, Esc, F1, close and
// context-menu handling are the layer's (see above). Owned by the caller.
QDialog* CreateDialogFromTemplate(const DialogTemplate& dialog, QWidget* owner);
