/*
 * Makes Qt widgets behave as windows driven by messages. A shared event filter turns Qt events
 * into messages, SendMessage hands each to the widget's procedure, and the standard procedure
 * finds the CWnd, whose message map or DefWindowProc answers. DefWindowProc also marks the
 * translation in progress, which tells the filter whether Qt's own handling should follow. What
 * the layer knows of a widget (its CWnd, styles, id, timers, pending paint region) sits in a
 * registry keyed by the widget's address; the entry is made on first use and goes when the widget
 * is destroyed.
 */
#include "platform/wnd.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEvent>
#include <QFile>
#include <QFont>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/text_bytes.h"

QString ToQString(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::string ToBytes(const QString& text) {
  const QByteArray b = QFile::encodeName(text);
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// ---- Message maps ----------------------------------------------------------------

const MessageMap* CCmdTarget::GetThisMessageMap() {
  // The table holds nothing but its terminator: a null thunk ends a table, and the null base ends
  // the chain that FindMessageEntry walks.
  static const MessageMapEntry entries[] = {{0, 0, 0, nullptr}};
  static const MessageMap map{nullptr, entries};
  return &map;
}

const MessageMap* CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Walks from the map GetMessageMap gives towards its bases, so an entry nearer the start hides the
// same one further on. Code and id count for WM_COMMAND alone; for other messages the first entry
// with that number wins.
const MessageMapEntry* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const {
  const bool keyed = message == WM_COMMAND;
  for (const MessageMap* map = GetMessageMap(); map; map = map->base) {
    for (const MessageMapEntry* e = map->entries; e->thunk; ++e) {
      if (e->message != message) continue;
      if (keyed && (e->code != code || e->id != id)) continue;
      return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(WPARAM wParam, LPARAM lParam) {
  // The id is the low word and the notification code the high one: a double click (2) in list 5
  // arrives as 0x00020005. TRUE means that an entry was found, whatever its handler did.
  const MessageMapEntry* e = FindMessageEntry(WM_COMMAND, HIWORD(wParam), LOWORD(wParam));
  if (!e) return FALSE;
  e->thunk(*this, wParam, lParam);
  return TRUE;
}

// ---- Window registry -------------------------------------------------------------

namespace {

// What the layer keeps with each widget it has seen as a window.
struct WindowData {
  // Not owned. While it is set, FromHandle returns it in place of a temporary.
  CWnd* permanent = nullptr;
  std::unique_ptr<CWnd> temporary;
  // Never null: SetWindowProc puts the standard procedure in place of a null one.
  WNDPROC proc = &StandardWindowProc;
  DWORD style = 0;
  DWORD exStyle = 0;
  int id = 0;
  // The timers are children of the widget, which deletes them; the map only finds them by id.
  std::map<UINT_PTR, QTimer*> timers;
  QRegion invalid;  // invalidated and not yet painted
  // Storage behind the handle that GetFont returns.
  std::unique_ptr<QFont> reportedFont;
  HICON bigIcon = nullptr;
  HICON smallIcon = nullptr;
  std::unique_ptr<CMenu> systemMenu;
};

// One Qt event being handled as a message.
struct Translation {
  QWidget* widget;
  UINT message;
  bool defaultReached;
};

// A stack, because handling one event can set off another. The entries point at locals of
// Translate, so each is popped before its call returns.
std::vector<Translation*> g_translations;
QWidget* g_cursorTarget = nullptr;

class EventRouter : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

EventRouter* Router() {
  static EventRouter* router = [] {
    auto* r = new EventRouter;
    qAddPostRoutine([] { delete Router(); });
    return r;
  }();
  return router;
}

std::unordered_map<QWidget*, std::unique_ptr<WindowData>>& Windows() {
  static std::unordered_map<QWidget*, std::unique_ptr<WindowData>> windows;
  return windows;
}

// Looks without registering. Code that runs after a handler uses this and not Get, which would
// make a fresh entry for a widget that may be gone.
WindowData* Find(QWidget* w) {
  auto it = Windows().find(w);
  return it == Windows().end() ? nullptr : it->second.get();
}

// Registers the widget on first use, which also puts it under the event filter; `w` must not be
// null. The reference survives later insertions, since the map holds the data by pointer.
WindowData& Get(QWidget* w) {
  auto& slot = Windows()[w];
  if (!slot) {
    slot = std::make_unique<WindowData>();
    w->installEventFilter(Router());
    QObject::connect(w, &QObject::destroyed, [w] {
      auto it = Windows().find(w);
      if (it == Windows().end()) return;
      // The entry leaves the map before the data is destroyed, so nothing can find it half gone.
      // Clearing m_hWnd first makes the temporary's destructor return at once; a permanent CWnd
      // outlives its widget with a null handle.
      std::unique_ptr<WindowData> data = std::move(it->second);
      Windows().erase(it);
      if (data->permanent) data->permanent->m_hWnd = nullptr;
      if (data->temporary) data->temporary->m_hWnd = nullptr;
      if (g_cursorTarget == w) g_cursorTarget = nullptr;
    });
  }
  return *slot;
}

// Sends the message that stands for a Qt event; true when it reached the default
// handling, so that Qt's own handling should run too.
bool Translate(QWidget* w, UINT message, WPARAM wParam, LPARAM lParam) {
  Translation t{w, message, false};
  g_translations.push_back(&t);
  ::SendMessage(w, message, wParam, lParam);
  g_translations.pop_back();
  return t.defaultReached;
}

bool IsStatic(QWidget* w) { return qobject_cast<QLabel*>(w) != nullptr; }

// Border and sunken edge of a static, drawn over its client area.
void PaintStaticFrame(QWidget* w, const WindowData& d) {
  const bool border = (d.style & WS_BORDER) != 0;
  const bool edge = (d.exStyle & WS_EX_STATICEDGE) != 0;
  if (!border && !edge) return;
  QPainter p(w);
  // The border takes the outermost pixels and the edge the next ring. On a 100 by 20 static with
  // both, the border runs from (0, 0) to (99, 19) and the edge from (1, 1) to (98, 18).
  // ApplyWindowStyle reserves the same rings as margins, so the text stays clear of them.
  QRect r = w->rect();
  if (border) {
    p.setPen(w->palette().color(QPalette::WindowText));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    r.adjust(1, 1, -1, -1);
  }
  if (edge) {
    p.setPen(w->palette().color(QPalette::Dark));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(w->palette().color(QPalette::Light));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
  }
}

bool EventRouter::eventFilter(QObject* watched, QEvent* event) {
  auto* w = static_cast<QWidget*>(watched);
  WindowData* d = Find(w);
  if (!d) return false;
  switch (event->type()) {
    case QEvent::Paint: {
      // Cleared before the handler runs, so that what the handler itself invalidates stays
      // recorded.
      d->invalid = QRegion();
      const bool framed = IsStatic(w) && ((d->style & WS_BORDER) || (d->exStyle & WS_EX_STATICEDGE));
      if (Translate(w, WM_PAINT, 0, 0)) {
        if (!framed) return false;
        // The frame must go on top of Qt's drawing, so Qt's paint is run here and the event then
        // reported as done. Calling event() directly does not pass through the filters again; the
        // cast reaches the public QObject overload.
        static_cast<QObject*>(w)->event(event);
      }
      if (Find(w) && framed) PaintStaticFrame(w, *Find(w));
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* me = static_cast<QMouseEvent*>(event);
      if (me->button() != Qt::LeftButton) return false;
      const QPoint p = me->position().toPoint();
      const bool passOn = Translate(w, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x(), p.y()));
      // A static that notifies owns its clicks; Qt would hand the press the label
      // ignores on to the parent as a click of its own.
      if (IsStatic(w) && (d->style & SS_NOTIFY)) return true;
      return !passOn;
    }
    case QEvent::KeyPress: {
      const int key = static_cast<QKeyEvent*>(event)->key();
      UINT vk = 0;
      if (key == Qt::Key_Return || key == Qt::Key_Enter) vk = VK_RETURN;
      if (key == Qt::Key_Space) vk = VK_SPACE;
      // Enter on the keypad carries KeypadModifier, so that bit is masked off. With another
      // modifier, as in Ctrl+Enter, the key stays with Qt and no message is sent.
      if (!vk || static_cast<QKeyEvent*>(event)->modifiers() & ~Qt::KeypadModifier) return false;
      return !Translate(w, WM_KEYDOWN, vk, 1);
    }
    case QEvent::FocusIn:
    case QEvent::FocusOut:
      if (IsStatic(w)) w->update();
      return false;
    case QEvent::Enter:
    case QEvent::MouseMove: {
      // CursorTarget() names this widget while the handler runs. If the message reaches the
      // default, no handler chose a cursor, and an earlier choice is taken back. The previous
      // target is restored because translations can nest, and held in a QPointer because the
      // handler may destroy it.
      QPointer<QWidget> previous = g_cursorTarget;
      g_cursorTarget = w;
      if (Translate(w, WM_SETCURSOR, reinterpret_cast<WPARAM>(w), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)))
        w->unsetCursor();
      g_cursorTarget = previous;
      return false;
    }
    case QEvent::PaletteChange:
      Translate(w, WM_SYSCOLORCHANGE, 0, 0);
      return false;
    case QEvent::Close:
      if (!w->isWindow()) return false;
      // Closing is the window's decision: the default handling of WM_CLOSE ends a
      // dialog through its Cancel command.
      Translate(w, WM_CLOSE, 0, 0);
      // Ignored whatever the handler did, since Qt would otherwise hide a window whose handler had
      // refused to close.
      event->ignore();
      return true;
    default:
      return false;
  }
}


// Searches direct children only, and among them those already registered; others are passed over
// without being added. Of several children with the same id, the first in child order is returned.
QWidget* FindChildById(QWidget* parent, int id) {
  if (!parent) return nullptr;
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w) continue;
    WindowData* d = Find(w);
    if (d && d->id == id) return w;
  }
  return nullptr;
}

// RECT's right and bottom are exclusive while QRect's are inclusive, so both conversions go
// through width and height. {2, 3, 12, 8} becomes a QRect at (2, 3) of 10 by 5, whose right() is
// 11, and comes back with right 12.
QRect ToQRect(const RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }
RECT FromQRect(const QRect& r) { return RECT{r.x(), r.y(), r.x() + r.width(), r.y() + r.height()}; }

}  // namespace

class WindowRegistry {
 public:
  static void SetPermanent(QWidget* w, CWnd* wnd) {
    WindowData& d = Get(w);
    if (d.temporary) {
      // With its handle cleared, the temporary's destructor leaves the widget and the registry
      // alone. Pointers that FromHandle gave out for this widget before now are invalid from here
      // on.
      d.temporary->m_hWnd = nullptr;
      d.temporary.reset();
    }
    d.permanent = wnd;
  }
};

CWnd* msgmap::WndFromParam(WPARAM w) { return CWnd::FromHandle(reinterpret_cast<HWND>(w)); }

// ---- Window procedures -----------------------------------------------------------

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  // Runs the procedure within this call and returns its result; a null window answers 0. A widget
  // not seen before is registered here and gets the standard procedure.
  if (!hwnd) return 0;
  WNDPROC proc = Get(hwnd).proc;
  return proc(hwnd, message, wParam, lParam);
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!hwnd) return FALSE;
  // The message is sent later, from the event loop, and dropped if the widget has gone by then. A
  // pointer carried in lParam must therefore still be valid at that time. TRUE means queued, not
  // handled.
  QPointer<QWidget> target = hwnd;
  QMetaObject::invokeMethod(
      hwnd,
      [target, message, wParam, lParam] {
        if (target) ::SendMessage(target, message, wParam, lParam);
      },
      Qt::QueuedConnection);
  return TRUE;
}

// Returns the procedure that was in place, so that the new one can pass messages on to it through
// CallWindowProc. A null `proc` puts the standard one back.
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
  if (!hwnd) return nullptr;
  WindowData& d = Get(hwnd);
  WNDPROC old = d.proc;
  d.proc = proc ? proc : &StandardWindowProc;
  return old;
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return (proc ? proc : &StandardWindowProc)(hwnd, message, wParam, lParam);
}

LRESULT StandardWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  CWnd* wnd = CWnd::FromHandle(hwnd);
  if (!wnd) return 0;
  // Default() replays what current_ holds, and messages to one window can nest: SC_CLOSE on a
  // dialog sends WM_CLOSE, which sends WM_COMMAND. Restoring the saved message lets the outer
  // handler still call Default() for its own.
  const CWnd::CurrentMessage saved = wnd->current_;
  wnd->current_ = {message, wParam, lParam};
  const LRESULT result = wnd->WindowProc(message, wParam, lParam);
  // The handler may have ended the window or its CWnd; touch only what still stands.
  WindowData* d = Find(hwnd);
  if (d && (d->permanent == wnd || d->temporary.get() == wnd)) wnd->current_ = saved;
  return result;
}

// ---- CWnd ------------------------------------------------------------------------

CWnd::CWnd() = default;

CWnd::~CWnd() {
  if (!m_hWnd) return;
  QWidget* w = m_hWnd;
  // The link is cut before the widget is deleted, so the cleanup that runs on its destruction
  // finds no CWnd to touch. If the widget went first, m_hWnd is already null and nothing is
  // deleted twice. An attached widget, one not created here, is left standing.
  if (WindowData* d = Find(w); d && d->permanent == this) d->permanent = nullptr;
  m_hWnd = nullptr;
  if (createdHere_) delete w;
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  WindowData* d = Find(hwnd);
  return d ? d->permanent : nullptr;
}

// Gives a permanent CWnd if one is attached, else a temporary one owned by the registry. The same
// temporary comes back on each call until the widget is destroyed or a permanent CWnd takes its
// place, so callers must neither delete it nor keep it beyond that.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  WindowData& d = Get(hwnd);
  if (d.permanent) return d.permanent;
  if (!d.temporary) {
    d.temporary = MakeTemporary(hwnd);
    d.temporary->m_hWnd = hwnd;
  }
  return d.temporary.get();
}

// Keeps the pairing one to one: refused when this CWnd already has a window or the window already
// has a permanent CWnd. The widget is not owned afterwards.
BOOL CWnd::Attach(HWND hwnd) {
  if (!hwnd || m_hWnd) return FALSE;
  if (FromHandlePermanent(hwnd)) return FALSE;
  WindowRegistry::SetPermanent(hwnd, this);
  m_hWnd = hwnd;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND w = m_hWnd;
  if (w) {
    if (WindowData* d = Find(w); d && d->permanent == this) d->permanent = nullptr;
  }
  m_hWnd = nullptr;
  // The destructor no longer deletes the widget; whoever takes the returned handle answers for it.
  createdHere_ = false;
  return w;
}

BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!Attach(hwnd)) return FALSE;
  // Called after Attach, so an override can already use m_hWnd. The window's procedure stays as it
  // is: messages reach this object because FromHandle prefers the permanent CWnd.
  PreSubclassWindow();
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent) return FALSE;
  return SubclassWindow(FindChildById(parent->m_hWnd, static_cast<int>(id)));
}

void CWnd::PreSubclassWindow() {}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessage(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

// Uses the parameters as they arrived, not values the handler has changed since. This is also how
// a handler lets Qt's own handling of the event go ahead.
LRESULT CWnd::Default() { return DefWindowProc(current_.message, current_.wParam, current_.lParam); }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // Commands go through OnCommand, where the code and id pick the entry, and a handled one answers
  // 0. For other messages the thunk's own result is returned.
  if (message == WM_COMMAND) {
    if (OnCommand(wParam, lParam)) return 0;
    return DefWindowProc(message, wParam, lParam);
  }
  if (const MessageMapEntry* e = FindMessageEntry(message, 0, 0)) return e->thunk(*this, wParam, lParam);
  return DefWindowProc(message, wParam, lParam);
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) { return OnCmdMsg(wParam, lParam); }

namespace {

// EM_SETREADONLY for an edit, or for the edit part of a drop-down combo box.
BOOL SetEditReadOnly(QWidget* w, BOOL readOnly) {
  QLineEdit* edit = qobject_cast<QLineEdit*>(w);
  // The edit part of a drop-down combo box.
  if (auto* combo = qobject_cast<QComboBox*>(w)) edit = combo->lineEdit();
  if (!edit) return FALSE;
  // Through the style word the edit also gets its read-only palette from ApplyWindowStyle. A combo
  // box skips this, as the word would be the combo's and not that of its inner edit. The call
  // below is still needed, since ModifyStyle does nothing when the bit already stands right.
  if (edit == w) CWnd::FromHandle(w)->ModifyStyle(readOnly ? 0 : ES_READONLY, readOnly ? ES_READONLY : 0);
  edit->setReadOnly(readOnly != FALSE);
  return TRUE;
}

}  // namespace

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM) {
  QWidget* w = m_hWnd;
  if (!w) return 0;
  // Both widget and message must match the innermost translation. Otherwise the default handling
  // of some other message, sent by the handler on the way, would count as this event's and let Qt
  // handle it too.
  if (!g_translations.empty() && g_translations.back()->widget == w && g_translations.back()->message == message)
    g_translations.back()->defaultReached = true;

  // Only the messages the program sends or the layer translates from Qt events have
  // a default here; none assumes the control class behind the CWnd, which may be a
  // plain CWnd attached to any widget.
  switch (message) {
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(GetFont());
    case EM_SETREADONLY:
      return SetEditReadOnly(w, wParam != 0);
    case WM_CLOSE:
      if (qobject_cast<QDialog*>(w))
        ::SendMessage(w, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
      else
        w->hide();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits are not part of the command: 0xF063 is taken as SC_CLOSE, 0xF060.
      switch (static_cast<UINT>(wParam) & 0xFFF0) {
        case SC_CLOSE:
          ::SendMessage(w, WM_CLOSE);
          break;
        case SC_MINIMIZE:
          w->window()->showMinimized();
          break;
        case SC_RESTORE:
          w->window()->showNormal();
          break;
        case SC_MOVE:
          if (QWindow* handle = w->window()->windowHandle()) handle->startSystemMove();
          break;
        default:
          break;
      }
      return 0;
    case WM_LBUTTONDOWN:
      // A static that notifies reports its clicks to its parent.
      if (IsStatic(w) && (GetStyle() & SS_NOTIFY))
        ::SendMessage(w->parentWidget(), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), STN_CLICKED),
                      reinterpret_cast<LPARAM>(w));
      return 0;
    case WM_SETCURSOR:
      return FALSE;
    default:
      // WM_COMMAND and WM_NOTIFY that no map took, WM_PAINT, WM_TIMER and the rest:
      // nothing more to do.
      return 0;
  }
}

// Text

void CWnd::SetWindowText(const CString& text) {
  QWidget* w = m_hWnd;
  if (!w) return;
  const QString t = ToQString(text);
  // The order of these tests matters and must stay the same as in GetWindowText, or a text would
  // be read back from another place than it was set.
  if (w->isWindow()) {
    w->setWindowTitle(t);
  } else if (w->property("quillox_text").isValid()) {
    // A widget that has this property keeps its text there. The tool tip drops each ampersand, so
    // "&Open" shows as "Open".
    w->setProperty("quillox_text", t);
    w->setToolTip(QString(t).remove(QLatin1Char('&')));
  } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
    b->setText(t);
  } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
    g->setTitle(t);
  } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
    e->setText(t);
    // Needed for every new text: when the bytes convert cleanly, this clears those kept for an
    // earlier one.
    KeepBytes(e, text);
  } else if (auto* c = qobject_cast<QComboBox*>(w)) {
    if (c->isEditable()) c->setEditText(t);
    KeepBytes(c, text);
  } else if (auto* l = qobject_cast<QLabel*>(w)) {
    l->setText(t);
    // The control it labels is named by it (see dialog.h).
    if (l->buddy()) l->buddy()->setAccessibleName(QString(t).remove(QLatin1Char('&')));
  }
  w->update();
}

CString CWnd::GetWindowText() const {
  QWidget* w = m_hWnd;
  if (!w) return {};
  if (w->isWindow()) return ToBytes(w->windowTitle());
  if (const QVariant v = w->property("quillox_text"); v.isValid()) return ToBytes(v.toString());
  if (auto* b = qobject_cast<QAbstractButton*>(w)) return ToBytes(b->text());
  if (auto* g = qobject_cast<QGroupBox*>(w)) return ToBytes(g->title());
  if (auto* e = qobject_cast<QLineEdit*>(w)) return BytesOf(e->text(), KeptBytes(e));
  // Bytes can be kept with the box or with its current entry; BytesOf takes the first whose text
  // is the one shown. Without a current entry the item data is invalid and is passed over.
  if (auto* c = qobject_cast<QComboBox*>(w))
    return BytesOf(c->currentText(), KeptBytes(c), c->itemData(c->currentIndex(), kItemBytesRole));
  if (auto* l = qobject_cast<QLabel*>(w)) return ToBytes(l->text());
  return {};
}

// Children and ids

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(FindChildById(m_hWnd, id)); }

int CWnd::GetDlgCtrlID() const {
  WindowData* d = m_hWnd ? Find(m_hWnd) : nullptr;
  return d ? d->id : 0;
}

CString CWnd::GetDlgItemText(int id) const {
  CWnd* item = GetDlgItem(id);
  return item ? item->GetWindowText() : CString();
}

void CWnd::SetDlgItemText(int id, const CString& text) {
  if (CWnd* item = GetDlgItem(id)) item->SetWindowText(text);
}

CWnd* CWnd::GetParent() const {
  if (!m_hWnd) return nullptr;
  return FromHandle(m_hWnd->parentWidget());
}

// State

BOOL CWnd::EnableWindow(BOOL enable) {
  if (!m_hWnd) return FALSE;
  WindowData& d = Get(m_hWnd);
  // A control under a disabled parent also counts as disabled, even when its own style bit is
  // clear.
  const BOOL wasDisabled = (d.style & WS_DISABLED) != 0 || !m_hWnd->isEnabledTo(nullptr) ? TRUE : FALSE;
  // The bit has to follow the widget's state: ApplyWindowStyle sets a control's enabled state from
  // it, so the next style change would otherwise undo this call.
  if (enable)
    d.style &= ~WS_DISABLED;
  else
    d.style |= WS_DISABLED;
  m_hWnd->setEnabled(enable != FALSE);
  return wasDisabled;
}

BOOL CWnd::ShowWindow(int command) {
  QWidget* w = m_hWnd;
  if (!w) return FALSE;
  // Asks for the widget's own flag and not its ancestors': a shown control in a dialog that is
  // still hidden counts as visible.
  const BOOL wasVisible = !w->isHidden();
  WindowData& d = Get(w);
  switch (command) {
    case SW_HIDE:
      w->hide();
      d.style &= ~WS_VISIBLE;
      break;
    default:
      w->show();
      d.style |= WS_VISIBLE;
      break;
  }
  return wasVisible;
}

BOOL CWnd::IsIconic() const { return m_hWnd && m_hWnd->window()->isMinimized(); }

CWnd* CWnd::GetFocus() { return FromHandle(QApplication::focusWidget()); }

CWnd* CWnd::SetFocus() {
  CWnd* previous = FromHandle(QApplication::focusWidget());
  if (m_hWnd) m_hWnd->setFocus(Qt::OtherFocusReason);
  return previous;
}

// Geometry

void CWnd::GetWindowRect(LPRECT rect) const {
  QWidget* w = m_hWnd;
  if (!w || !rect) return;
  // A top-level window reports its frame, a control its area in screen coordinates. The parent's
  // ScreenToClient turns the latter into what MoveWindow expects for a control.
  if (w->isWindow())
    *rect = FromQRect(w->frameGeometry());
  else
    *rect = FromQRect(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()));
}

void CWnd::GetClientRect(LPRECT rect) const {
  if (!rect) return;
  *rect = m_hWnd ? RECT{0, 0, m_hWnd->width(), m_hWnd->height()} : RECT{};
}

void CWnd::ScreenToClient(LPRECT rect) const {
  if (!rect || !m_hWnd) return;
  const QPoint origin = m_hWnd->mapToGlobal(QPoint(0, 0));
  rect->left -= origin.x();
  rect->right -= origin.x();
  rect->top -= origin.y();
  rect->bottom -= origin.y();
}

void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  QWidget* w = m_hWnd;
  if (!w) return;
  if (w->isWindow()) {
    // The rectangle is the whole window, frame included.
    const QRect frame = w->frameGeometry();
    // For a window, move() places the frame but resize() sets the client area, so the frame's
    // share is taken off. With a 400 by 300 client in a 408 by 330 frame, a request for 500 by 400
    // resizes the client to 492 by 370.
    const int dw = frame.width() - w->width();
    const int dh = frame.height() - w->height();
    w->move(x, y);
    w->resize(width - dw, height - dh);
  } else {
    w->setGeometry(x, y, width, height);
  }
  if (repaint) w->update();
}

void CWnd::MoveWindow(LPCRECT rect, BOOL repaint) {
  if (rect) MoveWindow(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, repaint);
}

// Styles

DWORD CWnd::GetStyle() const {
  WindowData* d = m_hWnd ? Find(m_hWnd) : nullptr;
  return d ? d->style : 0;
}

namespace {

// Both style words change the same way; only the word differs.
BOOL ModifyStyleWord(QWidget* w, DWORD WindowData::*word, DWORD remove, DWORD add, UINT flags) {
  if (!w) return FALSE;
  WindowData& d = Get(w);
  // Removal comes first, so a bit named in both ends up set. That allows a whole field to be
  // replaced: 0x0101 with SS_TYPEMASK removed and SS_RIGHT added gives 0x0102.
  const DWORD style = (d.*word & ~remove) | add;
  if (style == d.*word) return FALSE;
  d.*word = style;
  ApplyWindowStyle(w);
  if (flags & SWP_FRAMECHANGED) w->update();
  return TRUE;
}

}  // namespace

BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleWord(m_hWnd, &WindowData::style, remove, add, flags);
}

BOOL CWnd::ModifyStyleEx(DWORD remove, DWORD add, UINT flags) {
  return ModifyStyleWord(m_hWnd, &WindowData::exStyle, remove, add, flags);
}

// Painting

void CWnd::InvalidateRect(LPCRECT rect, BOOL) {
  if (!m_hWnd) return;
  const QRect r = rect ? ToQRect(*rect) : m_hWnd->rect();
  // Recorded beside Qt's own update request, so that UpdateWindow knows what to paint at once.
  Get(m_hWnd).invalid += r;
  m_hWnd->update(r);
}

void CWnd::UpdateWindow() {
  if (!m_hWnd) return;
  WindowData& d = Get(m_hWnd);
  if (d.invalid.isEmpty()) return;
  // Copied and cleared before repaint(), which runs the paint handler within the call; what that
  // handler invalidates is then kept for later.
  const QRegion region = d.invalid;
  d.invalid = QRegion();
  m_hWnd->repaint(region);
}

BOOL CWnd::RedrawWindow(LPCRECT rect, UINT flags) {
  if (!m_hWnd) return FALSE;
  // Invalidating comes first, so both flags together paint the rectangle within this call.
  // RDW_UPDATENOW alone paints only what was already pending.
  if (flags & RDW_INVALIDATE) InvalidateRect(rect, (flags & RDW_ERASE) != 0);
  if (flags & RDW_UPDATENOW) UpdateWindow();
  return TRUE;
}

// Timers

UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse) {
  if (!m_hWnd) return 0;
  WindowData& d = Get(m_hWnd);
  // An id already in use keeps its QTimer, which start() below restarts with the new interval;
  // there is never a second timer for one id.
  QTimer*& timer = d.timers[id];
  if (!timer) {
    timer = new QTimer(m_hWnd);
    QWidget* w = m_hWnd;
    QObject::connect(timer, &QTimer::timeout, w, [w, id] { ::SendMessage(w, WM_TIMER, id, 0); });
  }
  timer->start(static_cast<int>(elapse));
  return id;
}

BOOL CWnd::KillTimer(UINT_PTR id) {
  if (!m_hWnd) return FALSE;
  WindowData& d = Get(m_hWnd);
  auto it = d.timers.find(id);
  if (it == d.timers.end()) return FALSE;
  // The kill may come from the timer's own tick.
  it->second->stop();
  it->second->deleteLater();
  // Erased at once, so a SetTimer with the same id makes a new timer and does not revive the one
  // waiting for deletion.
  d.timers.erase(it);
  return TRUE;
}

// Fonts and icons

void CWnd::SetFont(HFONT font, BOOL redraw) {
  if (!m_hWnd || !font) return;
  m_hWnd->setFont(*font);
  if (redraw) m_hWnd->update();
}

HFONT CWnd::GetFont() const {
  if (!m_hWnd) return nullptr;
  WindowData& d = Get(m_hWnd);
  // The handle stays valid until the next GetFont on this window or the window's end; the caller
  // does not free it.
  d.reportedFont = std::make_unique<QFont>(m_hWnd->font());
  return d.reportedFont.get();
}

HICON CWnd::SetIcon(HICON icon, BOOL bigIcon) {
  if (!m_hWnd) return nullptr;
  WindowData& d = Get(m_hWnd);
  HICON& slot = bigIcon ? d.bigIcon : d.smallIcon;
  HICON old = slot;
  slot = icon;
  // Qt has one icon per window, so the latest call decides which is shown, big or small. A null
  // icon empties the slot but leaves the shown icon.
  if (icon && m_hWnd->isWindow()) m_hWnd->setWindowIcon(*icon);
  return old;
}

CMenu* CWnd::GetSystemMenu(BOOL revert) const {
  if (!m_hWnd || !(GetStyle() & WS_SYSMENU)) return nullptr;
  WindowData& d = Get(m_hWnd);
  // Kept after the first request, so changes made to the menu last. With `revert` it is built anew
  // from the style, and the earlier pointer is no longer valid.
  if (!d.systemMenu || revert) d.systemMenu = MakeSystemMenu(d.style);
  return d.systemMenu.get();
}

int CWnd::MessageBox(const char* text, const char* caption, UINT type) {
  return ShowMessageBox(m_hWnd, text, caption, type);
}

// Null except while a WM_SETCURSOR made from a Qt event is being handled.
QWidget* CWnd::CursorTarget() { return g_cursorTarget; }

// ---- Control windows -------------------------------------------------------------

void InitControlWindow(QWidget* widget, int id, DWORD style, DWORD exStyle) {
  WindowData& d = Get(widget);
  d.style = style;
  d.exStyle = exStyle;
  d.id = id;
  widget->setObjectName(id > 0 ? QString::number(id) : QString());
  ApplyWindowStyle(widget);
}

void ApplyWindowStyle(QWidget* widget) {
  // Runs again after each style change, so both states of a bit must be written out; setting only
  // the new one would leave the old look behind.
  WindowData& d = Get(widget);
  const DWORD s = d.style;
  if (!widget->isWindow()) widget->setEnabled(!(s & WS_DISABLED));
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    // A static without the notify style is transparent to the mouse, as on the
    // original system, so clicks and the cursor belong to its parent.
    label->setAttribute(Qt::WA_TransparentForMouseEvents, !(s & SS_NOTIFY));
    // A static that takes the keyboard (a link) is a tab stop like a button.
    label->setFocusPolicy((s & WS_TABSTOP) ? Qt::StrongFocus : Qt::NoFocus);
    // The kind is a number and not a set of flags: SS_ICON (3) contains the bits of SS_CENTER (1)
    // and SS_RIGHT (2), so it is compared whole after masking.
    const DWORD type = s & SS_TYPEMASK;
    if (type != SS_ICON) {
      Qt::Alignment h = Qt::AlignLeft;
      if (type == SS_CENTER) h = Qt::AlignHCenter;
      if (type == SS_RIGHT) h = Qt::AlignRight;
      const bool centred = (s & SS_CENTERIMAGE) != 0;
      label->setAlignment(h | (centred ? Qt::AlignVCenter : Qt::AlignTop));
      label->setWordWrap(!centred && (type == SS_LEFT || type == SS_CENTER || type == SS_RIGHT));
    }
    const int m = ((s & WS_BORDER) ? 1 : 0) + ((d.exStyle & WS_EX_STATICEDGE) ? 1 : 0);
    label->setContentsMargins(m, m, m, m);
    label->update();
  } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    const bool readOnly = (s & ES_READONLY) != 0;
    edit->setReadOnly(readOnly);
    edit->setFrame((s & WS_BORDER) != 0);
    // A read-only edit sits on the dialog's face, as a status line should.
    if (readOnly) {
      QPalette palette = edit->palette();
      palette.setBrush(QPalette::Base, palette.brush(QPalette::Window));
      edit->setPalette(palette);
    } else if (edit->testAttribute(Qt::WA_SetPalette)) {
      // Drops the palette set while the edit was read-only, so it follows the inherited colours
      // again.
      edit->setPalette(QPalette());
    }
  } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
    const bool framed = (s & WS_BORDER) || (d.exStyle & WS_EX_STATICEDGE);
    list->setFrameShape(framed ? QFrame::StyledPanel : QFrame::NoFrame);
    list->setVerticalScrollBarPolicy((s & WS_VSCROLL) ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
  }
}
