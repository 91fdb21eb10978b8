#pragma once
// CWnd: a window of the layer, standing over one QWidget, with message maps.
//
// Usage:
//   class CMyStatic : public CStatic {
//    protected:
//     void OnPaint();                            // handlers are ordinary members
//     void OnTimer(UINT_PTR id);
//     DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyStatic, CStatic)         // in the .cpp
//     ON_WM_PAINT()
//     ON_WM_TIMER()
//   END_MESSAGE_MAP()
//
// A message reaches a window through its window procedure (::SendMessage), which
// normally calls CWnd::WindowProc: the message map of the most derived class is
// searched first, then its bases'; a message no entry takes goes to DefWindowProc.
// A handler that wants the default behaviour as well calls Default().
//
// Qt events become messages only for windows with a permanent CWnd attached
// (SubclassWindow, SubclassDlgItem, DDX_Control, or a dialog of its own):
//   paint event      -> WM_PAINT, synchronously, so a CPaintDC may open a QPainter
//   left press       -> WM_LBUTTONDOWN (wParam MK_LBUTTON, lParam client x, y)
//   Enter or Space   -> WM_KEYDOWN (wParam VK_RETURN or VK_SPACE), on the focused window
//   focus in or out  -> a repaint of a static, which draws its own focus
//   mouse enter/move -> WM_SETCURSOR (wParam the window, lParam HTCLIENT | WM_MOUSEMOVE << 16)
//   palette change   -> WM_SYSCOLORCHANGE
//   SetTimer         -> WM_TIMER (wParam the timer id)
// When such a message reaches DefWindowProc, Qt's own handling of the event runs too
// (the widget paints itself, the press goes on to Qt); when a handler takes it without
// calling Default(), the event stops there.
//
// WM_SETCURSOR: a handler that wants a cursor sets it on CursorTarget() (the window
// under the mouse) and returns TRUE; the default handling gives the window back the
// cursor of its parent.
//
// Static controls draw their border (WS_BORDER) and sunken edge (WS_EX_STATICEDGE)
// on top of what they paint, one pixel each, so GetClientRect is the whole widget and
// a paint handler may fill all of it.
//
// Texts are bytes in the local 8-bit encoding (UTF-8 here); ToQString/ToBytes convert
// at the Qt boundary.

#include <QString>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "platform/win_types.h"

class CCmdTarget;
class CWnd;
class CMenu;

QString ToQString(std::string_view bytes);
std::string ToBytes(const QString& text);

// ---- Message maps ----------------------------------------------------------------

using MessageThunk = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

// WM_COMMAND entries match the notification code and the control (or command) id;
// every other entry matches its message alone.
struct MessageMapEntry {
  UINT message;
  UINT code;
  UINT id;
  MessageThunk thunk;  // null ends a table
};

struct MessageMap {
  const MessageMap* base;
  const MessageMapEntry* entries;
};

class CCmdTarget {
 public:
  CCmdTarget() = default;
  CCmdTarget(const CCmdTarget&) = delete;
  CCmdTarget& operator=(const CCmdTarget&) = delete;
  virtual ~CCmdTarget() = default;

  // The first entry, most derived class first, that takes the message; null if none.
  const MessageMapEntry* FindMessageEntry(UINT message, UINT code, UINT id) const;
  // Runs the handler of a command (WM_COMMAND's wParam and lParam); false when
  // no entry takes it.
  BOOL OnCmdMsg(WPARAM wParam, LPARAM lParam);

 protected:
  static const MessageMap* GetThisMessageMap();
  virtual const MessageMap* GetMessageMap() const;
};

namespace msgmap {

template <class F>
struct MemberOf;
template <class C, class R, class... A>
struct MemberOf<R (C::*)(A...)> {
  using Class = C;
};
template <auto F>
using ClassOf = typename MemberOf<decltype(F)>::Class;

template <auto F>
ClassOf<F>& Self(CCmdTarget& t) {
  return static_cast<ClassOf<F>&>(t);
}

// One adapter per handler shape.
template <auto F>
LRESULT Plain(CCmdTarget& t, WPARAM, LPARAM) {
  (Self<F>(t).*F)();
  return 0;
}
template <auto F>
LRESULT Raw(CCmdTarget& t, WPARAM w, LPARAM l) {
  return (Self<F>(t).*F)(w, l);
}
template <auto F>
LRESULT Timer(CCmdTarget& t, WPARAM w, LPARAM) {
  (Self<F>(t).*F)(static_cast<UINT_PTR>(w));
  return 0;
}
template <auto F>
LRESULT Mouse(CCmdTarget& t, WPARAM w, LPARAM l) {
  (Self<F>(t).*F)(static_cast<UINT>(w), CPoint(GET_X_LPARAM(l), GET_Y_LPARAM(l)));
  return 0;
}
CWnd* WndFromParam(WPARAM w);
template <auto F>
LRESULT Key(CCmdTarget& t, WPARAM w, LPARAM l) {
  (Self<F>(t).*F)(static_cast<UINT>(w), static_cast<UINT>(l & 0xFFFF), static_cast<UINT>(HIWORD(static_cast<std::uintptr_t>(l))));
  return 0;
}
template <auto F>
LRESULT SetCursor(CCmdTarget& t, WPARAM w, LPARAM l) {
  return (Self<F>(t).*F)(WndFromParam(w), LOWORD(static_cast<std::uintptr_t>(l)),
                         HIWORD(static_cast<std::uintptr_t>(l)))
             ? TRUE
             : FALSE;
}
template <auto F>
LRESULT SysCommand(CCmdTarget& t, WPARAM w, LPARAM l) {
  (Self<F>(t).*F)(static_cast<UINT>(w), l);
  return 0;
}
template <auto F>
LRESULT Handle(CCmdTarget& t, WPARAM, LPARAM) {
  return reinterpret_cast<LRESULT>((Self<F>(t).*F)());
}

}  // namespace msgmap

#define DECLARE_MESSAGE_MAP()                           \
 protected:                                             \
  static const ::MessageMap* GetThisMessageMap();       \
  const ::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const ::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                      \
    using TheBaseClass [[maybe_unused]] = baseClass;                                  \
    static const ::MessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                    \
  {0, 0, 0, nullptr}                                                         \
  }                                                                          \
  ;                                                                          \
  static const ::MessageMap map{TheBaseClass::GetThisMessageMap(), entries}; \
  return &map;                                                               \
  }

// Handlers: void OnPaint(); void OnTimer(UINT_PTR); void OnLButtonDown(UINT, CPoint);
// void OnKeyDown(UINT key, UINT repeats, UINT flags); BOOL OnSetCursor(CWnd*, UINT hitTest, UINT message); void OnSysColorChange();
// void OnSysCommand(UINT id, LPARAM); HCURSOR OnQueryDragIcon(); void OnDestroy();
// void OnClose(); commands void f(); ON_MESSAGE LRESULT f(WPARAM, LPARAM).
#define ON_WM_PAINT() {WM_PAINT, 0, 0, &::msgmap::Plain<&ThisClass::OnPaint>},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, &::msgmap::Timer<&ThisClass::OnTimer>},
#define ON_WM_KEYDOWN() {WM_KEYDOWN, 0, 0, &::msgmap::Key<&ThisClass::OnKeyDown>},
#define ON_WM_LBUTTONDOWN() {WM_LBUTTONDOWN, 0, 0, &::msgmap::Mouse<&ThisClass::OnLButtonDown>},
#define ON_WM_SETCURSOR() {WM_SETCURSOR, 0, 0, &::msgmap::SetCursor<&ThisClass::OnSetCursor>},
#define ON_WM_SYSCOLORCHANGE() {WM_SYSCOLORCHANGE, 0, 0, &::msgmap::Plain<&ThisClass::OnSysColorChange>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, &::msgmap::SysCommand<&ThisClass::OnSysCommand>},
#define ON_WM_QUERYDRAGICON() {WM_QUERYDRAGICON, 0, 0, &::msgmap::Handle<&ThisClass::OnQueryDragIcon>},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, &::msgmap::Plain<&ThisClass::OnDestroy>},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, &::msgmap::Plain<&ThisClass::OnClose>},
#define ON_MESSAGE(message, fn) {message, 0, 0, &::msgmap::Raw<&ThisClass::fn>},
#define ON_COMMAND(id, fn) {WM_COMMAND, 0, static_cast<UINT>(id), &::msgmap::Plain<&ThisClass::fn>},
#define ON_BN_CLICKED(id, fn) {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id), &::msgmap::Plain<&ThisClass::fn>},
#define ON_CBN_SELCHANGE(id, fn) {WM_COMMAND, CBN_SELCHANGE, static_cast<UINT>(id), &::msgmap::Plain<&ThisClass::fn>},
#define ON_STN_CLICKED(id, fn) {WM_COMMAND, STN_CLICKED, static_cast<UINT>(id), &::msgmap::Plain<&ThisClass::fn>},

// ---- Window procedures -----------------------------------------------------------

using WNDPROC = LRESULT (*)(HWND, UINT, WPARAM, LPARAM);

// Through the window's procedure, now. 0 for a null window.
LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Through the window's procedure, once the event loop runs; dropped if the window
// is gone by then.
BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Replaces the window's procedure and returns the one it had; the replacement
// passes what it does not take on with CallWindowProc.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The procedure every window starts with: the attached CWnd's WindowProc.
LRESULT StandardWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

// ---- CWnd ------------------------------------------------------------------------

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;

  HWND m_hWnd = nullptr;
  HWND GetSafeHwnd() const { return m_hWnd; }
  QWidget* Widget() const { return m_hWnd; }

  // The permanent CWnd of a window, or else a temporary one that lives as long as
  // the window, of the control class that matches the widget (so a push button's
  // may be used as a CButton). Null for a null window.
  static CWnd* FromHandle(HWND hwnd);
  static CWnd* FromHandlePermanent(HWND hwnd);

  // Attach makes this the window's permanent CWnd; SubclassWindow also routes its
  // events and calls PreSubclassWindow.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);

  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT Default();

  // Text
  void SetWindowText(const CString& text);
  CString GetWindowText() const;
  void GetWindowText(CString& text) const { text = GetWindowText(); }

  // Children and ids
  CWnd* GetDlgItem(int id) const;
  int GetDlgCtrlID() const;
  CString GetDlgItemText(int id) const;
  void SetDlgItemText(int id, const CString& text);
  CWnd* GetParent() const;

  // State. EnableWindow returns whether the window was disabled before.
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL ShowWindow(int command);
  BOOL IsIconic() const;
  CWnd* SetFocus();
  // The window with the keyboard focus, or null.
  static CWnd* GetFocus();

  // Geometry: window rectangles in screen coordinates, client rectangles from (0, 0).
  void GetWindowRect(LPRECT rect) const;
  void GetClientRect(LPRECT rect) const;
  void ScreenToClient(LPRECT rect) const;
  // For a child, in its parent's client coordinates; for a window, on the screen.
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(LPCRECT rect, BOOL repaint = TRUE);

  // Styles. The bits are kept with the window and take effect on the widget.
  DWORD GetStyle() const;
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  BOOL ModifyStyleEx(DWORD remove, DWORD add, UINT flags = 0);

  // Painting. RedrawWindow with RDW_UPDATENOW and UpdateWindow paint before they
  // return; UpdateWindow paints only what was invalidated and not yet painted.
  void InvalidateRect(LPCRECT rect, BOOL erase = TRUE);
  void UpdateWindow();
  BOOL RedrawWindow(LPCRECT rect = nullptr, UINT flags = RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE);

  // Timers: a timer id may be started again, which restarts it with the new period.
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse);
  BOOL KillTimer(UINT_PTR id);

  // Fonts and icons
  void SetFont(HFONT font, BOOL redraw = TRUE);
  // The font the window draws with, valid until the next call or the window's end.
  HFONT GetFont() const;
  HICON SetIcon(HICON icon, BOOL bigIcon);

  // The window's own system menu (see menu.h); null when its style has no
  // WS_SYSMENU. A revert request gives the menu back its standard items.
  CMenu* GetSystemMenu(BOOL revert) const;

  // Owned by this window; through the layer's interaction seam (interaction.h).
  int MessageBox(const char* text, const char* caption = nullptr, UINT type = MB_OK);

  // The window under the mouse while a WM_SETCURSOR is handled, else null.
  static QWidget* CursorTarget();

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  // Called once a permanent CWnd takes over its window, before any of its messages.
  virtual void PreSubclassWindow();

 protected:
  // What Default() passes on.
  struct CurrentMessage {
    UINT message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
  };
  CurrentMessage current_{};
  bool createdHere_ = false;  // the widget was made by this CWnd and dies with it

  friend LRESULT StandardWindowProc(HWND, UINT, WPARAM, LPARAM);
  friend class WindowRegistry;
};

// The temporary CWnd that FromHandle gives a window without a permanent one: of the
// control class that matches its widget (made in controls.cpp, which knows them).
std::unique_ptr<CWnd> MakeTemporary(QWidget* w);

// Shared by several layers of the program: a widget made for a control, given its
// id (objectName becomes the decimal id), styles and parent.
void InitControlWindow(QWidget* widget, int id, DWORD style, DWORD exStyle);
// Applies the style bits kept with a window to its widget.
void ApplyWindowStyle(QWidget* widget);
