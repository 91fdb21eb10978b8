#include "platform/dialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGroupBox>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QShortcut>

#include <algorithm>

#include "platform/app.h"
#include "platform/menu.h"
#include "platform/placement.h"

namespace {

// Rounds a·b/c to the nearest, halves away from zero.
int MulDiv(int a, int b, int c) {
  // The product is 64 bits wide so it cannot overflow before the division. Integer division cuts
  // toward zero, so half the divisor is added with the sign of the product: 6/4 gives (6+2)/4 = 2
  // and -6/4 gives (-6-2)/4 = -2.
  const long long p = static_cast<long long>(a) * b;
  const long long q = p >= 0 ? (p + c / 2) / c : (p - c / 2) / c;
  return static_cast<int>(q);
}

// Handles Enter and Esc before QDialog can, because QDialog would click a button or reject the
// dialog by itself and the command would not pass through the message handlers.
class DialogWidget : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  void keyPressEvent(QKeyEvent* e) override {
    const bool alt = (e->modifiers() & Qt::AltModifier) != 0;
    switch (e->key()) {
      case Qt::Key_Return:
      case Qt::Key_Enter:
        // Enter on the number pad arrives with KeypadModifier set, so that one modifier is let
        // through.
        if (!e->modifiers() || e->modifiers() == Qt::KeypadModifier) {
          SendButton(DefaultButton());
          return;
        }
        break;
      case Qt::Key_Escape:
        if (!e->modifiers()) {
          ::SendMessage(this, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
          return;
        }
        break;
      case Qt::Key_F1:
        ::SendMessage(this, WM_COMMAND, MAKEWPARAM(ID_HELP, BN_CLICKED), 0);
        return;
      case Qt::Key_F4:
        if (alt) {
          ::SendMessage(this, WM_SYSCOMMAND, SC_CLOSE, 0);
          return;
        }
        break;
      default:
        break;
    }
    QDialog::keyPressEvent(e);
  }

  void contextMenuEvent(QContextMenuEvent* e) override {
    // Reaches the dialog from its background, from statics and group boxes (which
    // let the mouse through) and from the context-menu key.
    TrackSystemMenu(this, e->globalPos());
  }

 private:
  // The focused push button, else the default one (hidden or not), else none.
  QPushButton* DefaultButton() const {
    // Only a button that is a direct child counts as focused here; one nested in another widget
    // falls through to the default button.
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->parentWidget() == this)
      return focused;
    for (QObject* o : children())
      if (auto* b = qobject_cast<QPushButton*>(o); b && b->isDefault()) return b;
    return nullptr;
  }

  void SendButton(QPushButton* b) {
    // A disabled button swallows Enter: nothing is sent, not even IDOK. With no button at all,
    // IDOK goes out with a zero lParam.
    if (b && !b->isEnabled()) return;
    const int id = b ? CWnd::FromHandle(b)->GetDlgCtrlID() : IDOK;
    ::SendMessage(this, WM_COMMAND, MAKEWPARAM(static_cast<unsigned>(id), BN_CLICKED), reinterpret_cast<LPARAM>(b));
  }
};

// Tells which controls take part in the tab order and can receive a label's mnemonic; statics,
// progress bars and group boxes do not.
bool IsFocusable(ControlClass kind, DWORD style) {
  if (kind == ControlClass::Static || kind == ControlClass::ProgressBar) return false;
  return !(kind == ControlClass::Button && (style & BS_TYPEMASK) == BS_GROUPBOX);
}

QString WithoutMnemonic(QString text) { return text.remove(QLatin1Char('&')); }

// A screen reader names a control by its own text; one that shows none (a box, a
// list, a picture button) takes its label's: the static whose mnemonic leads to it
// (and whose later texts name it too), else the tightest group box around it; a
// picture button is named by its hidden text.
void NameFromLabels(const std::vector<QWidget*>& made) {
  for (QWidget* w : made) {
    if (auto* label = qobject_cast<QLabel*>(w); label && label->buddy())
      label->buddy()->setAccessibleName(WithoutMnemonic(label->text()));
  }
  for (QWidget* w : made) {
    if (!w->accessibleName().isEmpty() || w->focusPolicy() == Qt::NoFocus) continue;
    if (qobject_cast<QAbstractButton*>(w) && !static_cast<QAbstractButton*>(w)->text().isEmpty()) continue;
    if (const QVariant hidden = w->property("quillox_text"); hidden.isValid()) {
      w->setAccessibleName(WithoutMnemonic(hidden.toString()));
      continue;
    }
    const QGroupBox* frame = nullptr;
    for (QWidget* g : made) {
      auto* box = qobject_cast<QGroupBox*>(g);
      if (!box || !box->geometry().contains(w->geometry())) continue;
      if (!frame || frame->geometry().contains(box->geometry())) frame = box;
    }
    if (frame) w->setAccessibleName(WithoutMnemonic(frame->title()));
  }
}

std::vector<CDialog*>& Stack() {
  static std::vector<CDialog*> stack;
  return stack;
}

}  // namespace

QFont DialogFont(const char* face, int points) {
  const QString f = ToQString(face ? face : "");
  if (f.isEmpty() || f.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0) {
    // The templates were laid out for a small bitmap face; the desktop's sans-serif
    // at its usual 9 or 10 points is wider than that and spills out of the
    // template's boxes, so the size the template asks for is kept.
    QFont font = QApplication::font();
    // A size of zero or less becomes 8 points here; for a named face below, -1 lets Qt choose its
    // default size.
    font.setPointSize(points > 0 ? points : 8);
    return font;
  }
  return QFont(f, points > 0 ? points : -1);
}

QSize DialogBaseUnits(const QFont& font) {
  const QFontMetrics fm(font);
  const int width = fm.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // Halves the width of a letter pair, rounding up at one half: 364 pixels give (14+1)/2 = 7, and
  // 390 give (15+1)/2 = 8.
  return QSize((width / 26 + 1) / 2, fm.height());
}

QRect DialogUnitsToPixels(const QFont& font, int x, int y, int cx, int cy) {
  const QSize u = DialogBaseUnits(font);
  // Position and size are rounded separately, so a right edge can differ by a pixel from the
  // rounded sum. With a base width of 7, x = 2 and cx = 2 each give 4 pixels, while 4 units give
  // 7.
  const int left = MulDiv(x, u.width(), 4);
  const int top = MulDiv(y, u.height(), 8);
  return QRect(left, top, MulDiv(cx, u.width(), 4), MulDiv(cy, u.height(), 8));
}

QDialog* CreateDialogFromTemplate(const DialogTemplate& t, QWidget* owner) {
  auto* dlg = new DialogWidget(owner);
  Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
  if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (t.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  // An application window without an owner stands on its own in the task bar.
  if ((t.exStyle & WS_EX_APPWINDOW) && !owner) flags = (flags & ~Qt::Dialog) | Qt::Window;
  dlg->setWindowFlags(flags);
  // Alt+Space is the system menu's key wherever the focus is. As a shortcut it is
  // taken before the focused control sees the key, so a button or a check box never
  // reads it as Space. Many window managers take Alt+Space for their own menu, so
  // Shift+F10 opens ours too.
  for (const QKeySequence& keys : {QKeySequence(Qt::ALT | Qt::Key_Space), QKeySequence(Qt::SHIFT | Qt::Key_F10)}) {
    auto* systemMenuKey = new QShortcut(keys, dlg);
    systemMenuKey->setContext(Qt::WindowShortcut);
    QObject::connect(systemMenuKey, &QShortcut::activated, dlg,
                     [dlg] { TrackSystemMenu(dlg, dlg->mapToGlobal(QPoint(0, 0))); });
  }
  dlg->setWindowTitle(ToQString(t.caption ? t.caption : ""));

  const QFont font = DialogFont(t.fontFace, t.fontPoints);
  dlg->setFont(font);
  const QRect client = DialogUnitsToPixels(font, 0, 0, t.cx, t.cy);
  dlg->setFixedSize(client.size());
  InitControlWindow(dlg, 0, t.style, t.exStyle);
  dlg->setObjectName(QString::number(t.id));

  std::vector<QWidget*> made;
  made.reserve(t.items.size());
  for (const DialogItemTemplate& item : t.items) {
    const DWORD style = item.style | WS_CHILD | WS_VISIBLE;
    QWidget* w = CreateControlWidget(item.kind, item.id, item.text, style, item.exStyle, dlg);
    QRect r = DialogUnitsToPixels(font, item.x, item.y, item.cx, item.cy);
    if (item.kind == ControlClass::ComboBox) r.setHeight(w->sizeHint().height());
    if (item.kind == ControlClass::Static && (item.style & SS_TYPEMASK) == SS_ICON) {
      // An icon static takes the size of its icon, whatever the template says.
      r.setSize(QSize(32, 32));
      if (HICON icon = LoadIconResource(item.image)) static_cast<QLabel*>(w)->setPixmap(icon->pixmap(r.size()));
    }
    w->setGeometry(r);
    if (item.style & WS_DISABLED) w->setEnabled(false);
    if (item.kind == ControlClass::Button && (item.style & BS_TYPEMASK) == BS_GROUPBOX) w->lower();
    made.push_back(w);
  }

  // Tab order is template order; controls without a tab stop take focus only
  // from the mouse, and a static's mnemonic moves to the control after it.
  QWidget* previous = nullptr;
  for (std::size_t i = 0; i < made.size(); ++i) {
    const DialogItemTemplate& item = t.items[i];
    QWidget* w = made[i];
    if (!IsFocusable(item.kind, item.style)) {
      if (item.kind == ControlClass::Static && !(item.style & SS_NOPREFIX) && item.text &&
          std::string_view(item.text).find('&') != std::string_view::npos) {
        for (std::size_t j = i + 1; j < made.size(); ++j) {
          if (IsFocusable(t.items[j].kind, t.items[j].style)) {
            static_cast<QLabel*>(w)->setBuddy(made[j]);
            break;
          }
        }
      }
      continue;
    }
    if (!(item.style & WS_TABSTOP)) {
      w->setFocusPolicy(Qt::ClickFocus);
      continue;
    }
    w->setFocusPolicy(item.kind == ControlClass::Button ? Qt::StrongFocus : w->focusPolicy());
    if (previous) QWidget::setTabOrder(previous, w);
    previous = w;
  }
  NameFromLabels(made);
  return dlg;
}

void SetTabOrderByLayout(CWnd* dialog) {
  if (!dialog || !dialog->m_hWnd) return;
  std::vector<QWidget*> stops;
  for (QObject* o : dialog->m_hWnd->children())
    if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && (w->focusPolicy() & Qt::TabFocus)) stops.push_back(w);
  std::stable_sort(stops.begin(), stops.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
  std::vector<std::vector<QWidget*>> rows;
  int rowBottom = 0;
  for (QWidget* w : stops) {
    if (rows.empty() || w->y() >= rowBottom) {
      rows.emplace_back();
      rowBottom = w->geometry().bottom() + 1;
    }
    rows.back().push_back(w);
    rowBottom = std::max(rowBottom, w->geometry().bottom() + 1);
  }
  QWidget* previous = nullptr;
  for (std::vector<QWidget*>& row : rows) {
    std::stable_sort(row.begin(), row.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    for (QWidget* w : row) {
      if (previous) QWidget::setTabOrder(previous, w);
      previous = w;
    }
  }
}

void SetMnemonicTarget(CWnd* label, CWnd* control) {
  auto* l = label ? qobject_cast<QLabel*>(label->m_hWnd) : nullptr;
  if (!l) return;
  l->setBuddy(control ? control->m_hWnd : nullptr);
  if (control && control->m_hWnd) control->m_hWnd->setAccessibleName(WithoutMnemonic(l->text()));
}

// ---- DDX -------------------------------------------------------------------------

void DDX_Control(CDataExchange* pDX, int id, CWnd& control) {
  // The test on m_hWnd is what lets DoDataExchange run again on each UpdateData without attaching
  // a control twice.
  if (!pDX || !pDX->m_pDlgWnd || control.m_hWnd) return;
  control.SubclassDlgItem(static_cast<UINT>(id), pDX->m_pDlgWnd);
}

// ---- CDialog ---------------------------------------------------------------------

CDialog::CDialog(UINT templateId, CWnd* parent) : m_pParentWnd(parent), templateId_(templateId) {}

// Leaves no pointer to this object in the modal list if it is destroyed while still listed.
CDialog::~CDialog() {
  auto& stack = Stack();
  stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
}

const std::vector<CDialog*>& CDialog::ModalStack() { return Stack(); }

INT_PTR CDialog::DoModal() {
  const DialogTemplate* t = FindDialogTemplate(templateId_);
  if (!t) return -1;
  QWidget* owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    // Without a parent the main window becomes the owner, except when this dialog is itself the
    // main window and so cannot own itself.
    CWnd* main = AfxGetMainWnd();
    if (main && main != this) owner = main->m_hWnd;
  }
  return RunModal(CreateDialogFromTemplate(*t, owner));
}

// Owns the window from here on and deletes it on each way out, including when attaching fails.
INT_PTR CDialog::RunModal(QDialog* window) {
  if (!window) return -1;
  if (!SubclassWindow(window)) {
    delete window;
    return -1;
  }
  // Cleared before WM_INITDIALOG, because the object may be run again and OnInitDialog may already
  // call EndDialog.
  ended_ = false;
  endCode_ = 0;
  ::SendMessage(window, WM_INITDIALOG);
  // If OnInitDialog ended the dialog, this is the code it gave and the loop is skipped. The loop
  // is also skipped when a handler has detached the window.
  int result = endCode_;
  if (!ended_ && m_hWnd == window) {
    Stack().push_back(this);
    inLoop_ = true;
    PlaceTopLevel(window, window->parentWidget());
    result = window->exec();
    inLoop_ = false;
    auto& stack = Stack();
    stack.erase(std::remove(stack.begin(), stack.end(), this), stack.end());
    // The code given to EndDialog wins; exec's own result counts only when the loop stopped some
    // other way.
    if (ended_) result = endCode_;
  }
  // WM_DESTROY goes out while the object is still attached, so its handler can reach the controls;
  // deletion follows the detach.
  if (m_hWnd == window) {
    ::SendMessage(window, WM_DESTROY);
    Detach();
  }
  delete window;
  return result;
}

void CDialog::EndDialog(int result) {
  ended_ = true;
  endCode_ = result;
  auto* window = qobject_cast<QDialog*>(m_hWnd);
  if (!window) return;
  // Only a running exec loop can be ended with done(). Before the loop, hiding is enough, since
  // RunModal sees ended_ and does not start it.
  if (inLoop_)
    window->done(result);
  else
    window->hide();
}

CWnd* CDialog::GetFocusedControl() const {
  QWidget* focus = m_hWnd ? m_hWnd->focusWidget() : nullptr;
  return focus && focus != m_hWnd ? CWnd::FromHandle(focus) : nullptr;
}

// Passes the direction to DoDataExchange: TRUE reads from the controls, FALSE fills them.
BOOL CDialog::UpdateData(BOOL saveAndValidate) {
  CDataExchange dx(this, saveAndValidate);
  DoDataExchange(&dx);
  return TRUE;
}

void CDialog::DoDataExchange(CDataExchange*) {}

BOOL CDialog::OnInitDialog() {
  // This first exchange attaches the DDX_Control members, so an override must call the base before
  // it uses them.
  UpdateData(FALSE);
  return TRUE;
}

void CDialog::OnOK() {
  if (!UpdateData(TRUE)) return;
  EndDialog(IDOK);
}

void CDialog::OnCancel() { EndDialog(IDCANCEL); }

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
  // The message map goes first, so a handler there for IDOK or IDCANCEL replaces OnOK or OnCancel.
  if (CWnd::OnCommand(wParam, lParam)) return TRUE;
  if (HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case IDOK:
      OnOK();
      return TRUE;
    case IDCANCEL:
      OnCancel();
      return TRUE;
    case ID_HELP:
      if (CWinApp* app = AfxGetApp()) app->OnCmdMsg(wParam, lParam);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message != WM_INITDIALOG) return CWnd::WindowProc(message, wParam, lParam);
  const BOOL focusFirst = OnInitDialog();
  // A FALSE from OnInitDialog means it has set the focus itself. The window is tested because
  // OnInitDialog may have detached it.
  if (focusFirst && m_hWnd) {
    for (QObject* o : m_hWnd->children()) {
      auto* w = qobject_cast<QWidget*>(o);
      // The dialog is not shown yet, so isVisible() would be false for each child; isHidden()
      // tells only which ones were hidden on purpose.
      if (!w || w->isWindow() || w->isHidden() || !w->isEnabled()) continue;
      if (!(CWnd::FromHandle(w)->GetStyle() & WS_TABSTOP)) continue;
      w->setFocus(Qt::TabFocusReason);
      break;
    }
  }
  return focusFirst;
}
