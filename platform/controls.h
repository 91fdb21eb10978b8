#pragma once
// The control classes: CButton (push buttons, check boxes, group boxes), CEdit,
// CComboBox, CListBox, CProgressCtrl and CStatic, each over its Qt widget.
//
// Usage:
//   CButton m_chk;  DDX_Control(pDX, 1012, m_chk);  m_chk.SetCheck(BST_CHECKED);
//   CListBox list;  list.Create(WS_CHILD | WS_VISIBLE | LBS_SORT, rect, dialog, 1432);
//   static_cast<CComboBox*>(GetDlgItem(1023))->SetCurSel(0);
//
// A control tells its parent what the user did with WM_COMMAND (its id in the low
// word of wParam, the code in the high word, its window in lParam): BN_CLICKED for
// buttons and check boxes, CBN_SELCHANGE when the user chooses a combo entry,
// LBN_SELCHANGE and LBN_DBLCLK for list boxes, STN_CLICKED for a static with
// SS_NOTIFY. Setting a value from the program sends nothing.
//
// Sorted lists (CBS_SORT, LBS_SORT) insert each text before the first entry that
// compares greater, ignoring letter case; exact searches ignore case too.
//
// CStatic is the base for self-drawn statics: the hooks of CWnd (WM_PAINT, WM_TIMER,
// WM_LBUTTONDOWN, WM_SETCURSOR, WM_SYSCOLORCHANGE, PreSubclassWindow) all work on
// it. Without SS_NOTIFY a static lets the mouse through to its parent.

#include <QString>

#include "platform/wnd.h"

class QWidget;

// The window classes a control may be made of.
enum class ControlClass { Button, Edit, Static, ComboBox, ListBox, ProgressBar };

// Makes the widget of a control with the given class, text and style, as a child
// of parent; ids, styles and notifications are set up as for any control.
QWidget* CreateControlWidget(ControlClass kind, int id, const char* text, DWORD style, DWORD exStyle,
                             QWidget* parent);

// What a control says of itself beyond its text: the tip shown under the mouse, and
// the name a screen reader gives it (by default its label's, see dialog.h).
void SetToolTip(CWnd& control, const char* text);
void SetAccessibleName(CWnd& control, const char* name);

class CStatic : public CWnd {};

class CButton : public CWnd {
 public:
  BOOL Create(const char* caption, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int GetCheck() const;
  void SetCheck(int check);
  // The image a bitmap button (BS_BITMAP) shows in place of its text; returns the
  // previous one. The button keeps its own copy.
  HBITMAP SetBitmap(HBITMAP bitmap);
};

class CEdit : public CWnd {};

class CComboBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(const char* text);
  int InsertString(int index, const char* text);
  void ResetContent();
  int GetCurSel() const;
  int SetCurSel(int index);
  // From the entry after `startAfter` (-1: from the start), wrapping round.
  int FindStringExact(int startAfter, const char* text) const;
  // Empty for an index out of range.
  CString GetLBText(int index) const;
};

class CListBox : public CWnd {
 public:
  BOOL Create(DWORD style, const RECT& rect, CWnd* parent, UINT id);
  int AddString(const char* text);
  void ResetContent();
  // Adds the names of the ordinary files (not folders, not hidden) that a path with
  // a wildcard ("folder/*.*") names; returns the index of the last one added, or
  // LB_ERR. Attribute bits other than 0 are not used by the program.
  int Dir(UINT attributes, const char* wildcard);
};

class CProgressCtrl : public CWnd {
 public:
  void SetRange(short lower, short upper);
  int SetPos(int position);
};
