// Windows and their messages: message maps, the Qt events that become messages,
// styles, painting, timers, window procedures and the system menu.

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QSignalSpy>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "gui_support/pinned_font.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/wnd.h"

namespace {

// A static that records what reaches it, in the way a self-drawn control would.
class ProbeStatic : public CStatic {
 public:
  // Messages in order of arrival. Showing the window can already add some, so tests that count
  // entries clear it after building the Fixture.
  std::vector<UINT> seen;
  std::vector<UINT_PTR> timers;
  bool paintedWithPainter = false;
  // When false, WM_SETCURSOR goes to the default handling instead of setting the hand cursor.
  bool takeCursor = true;
  QRgb colour = qRgb(255, 0, 0);

 protected:
  void OnPaint() {
    seen.push_back(WM_PAINT);
    QPainter p(m_hWnd);  // only possible while Qt delivers the paint event
    paintedWithPainter = p.isActive();
    p.fillRect(m_hWnd->rect(), QColor(colour));
  }
  void OnTimer(UINT_PTR id) {
    timers.push_back(id);
    Default();
  }
  void OnLButtonDown(UINT flags, CPoint point) {
    seen.push_back(WM_LBUTTONDOWN);
    lastFlags = flags;
    lastPoint = point;
    // The default handling is what sends the click notification to the parent. Without this call
    // ProbeParent::commands would stay empty after a press.
    Default();
  }
  BOOL OnSetCursor(CWnd*, UINT hit, UINT message) {
    seen.push_back(WM_SETCURSOR);
    if (!takeCursor || hit != HTCLIENT || message != WM_MOUSEMOVE) return static_cast<BOOL>(Default());
    CursorTarget()->setCursor(Qt::PointingHandCursor);
    // TRUE says the cursor has been dealt with, so the default handling does not replace the hand.
    return TRUE;
  }
  void OnSysColorChange() { seen.push_back(WM_SYSCOLORCHANGE); }

 public:
  UINT lastFlags = 0;
  CPoint lastPoint;
  DECLARE_MESSAGE_MAP()
};

// The ON_WM_ entries take no arguments and bind to handlers by fixed names such as OnPaint and
// OnTimer, so a handler cannot be renamed on its own.
BEGIN_MESSAGE_MAP(ProbeStatic, CStatic)
  ON_WM_PAINT()
  ON_WM_TIMER()
  ON_WM_LBUTTONDOWN()
  ON_WM_SETCURSOR()
  ON_WM_SYSCOLORCHANGE()
END_MESSAGE_MAP()

// A parent that records commands and notifications from its children.
class ProbeParent : public CWnd {
 public:
  std::vector<UINT> commands;  // notification codes from control 7
  std::vector<UINT> baseMessages;
  // Doubles its argument, so a test can tell that the message came through with its value: 21
  // gives 42 and 4 gives 8.
  LRESULT OnPrivate(WPARAM w, LPARAM) { return static_cast<LRESULT>(w * 2); }

 protected:
  void OnClicked7() { commands.push_back(BN_CLICKED); }
  DECLARE_MESSAGE_MAP()
};

// The 7 is the id Fixture gives its static. BN_CLICKED and STN_CLICKED are both 0, so the button
// entry also catches a click on a static.
BEGIN_MESSAGE_MAP(ProbeParent, CWnd)
  ON_BN_CLICKED(7, OnClicked7)
  ON_MESSAGE(WM_USER + 9, OnPrivate)
END_MESSAGE_MAP()

// A derived map falls back on its base's entries.
class DerivedParent : public ProbeParent {
 protected:
  LRESULT OnPrivate2(WPARAM, LPARAM) { return 99; }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(DerivedParent, ProbeParent)
  ON_MESSAGE(WM_USER + 10, OnPrivate2)
END_MESSAGE_MAP()

class SysMenuWindow : public CWnd {
 public:
  std::vector<UINT> commands;
  // Records the command without calling the base, so no system command takes effect in the test.
  void OnSysCommand(UINT id, LPARAM) { commands.push_back(id); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(SysMenuWindow, CWnd)
  ON_WM_SYSCOMMAND()
END_MESSAGE_MAP()

struct Fixture {
  // Declared first so that it is destroyed last: the CWnd objects attached to it and to its child
  // go before the widgets do.
  QWidget top;
  DerivedParent parent;
  ProbeStatic label;

  // The default style includes SS_NOTIFY, which the mouse tests need; a static without it lets the
  // mouse through.
  explicit Fixture(DWORD labelStyle = SS_LEFT | SS_NOTIFY) {
    top.resize(200, 100);
    parent.Attach(&top);
    QWidget* w = CreateControlWidget(ControlClass::Static, 7, "text", WS_CHILD | WS_VISIBLE | labelStyle, 0, &top);
    w->setGeometry(10, 20, 100, 20);
    label.SubclassWindow(w);
    top.show();
    QVERIFY(QTest::qWaitForWindowExposed(&top));
  }
  ~Fixture() { top.close(); }
};

}  // namespace

class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  void messageMapsSearchDerivedClassesFirst() {
    Fixture f;
    QCOMPARE(f.parent.SendMessage(WM_USER + 10), LRESULT(99));
    QCOMPARE(f.parent.SendMessage(WM_USER + 9, 21), LRESULT(42));  // the base's entry
    // Neither map has an entry for this message, so the search runs through DerivedParent and
    // ProbeParent to the default, which answers 0.
    QCOMPARE(f.parent.SendMessage(WM_USER + 11), LRESULT(0));      // nobody's: default
  }

  void paintIsDeliveredSynchronouslyToTheHandler() {
    Fixture f;
    f.label.seen.clear();
    f.label.colour = qRgb(0, 0, 255);
    // RDW_UPDATENOW paints before the call returns, so the next check needs no event loop.
    f.label.RedrawWindow(nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    QCOMPARE(f.label.seen, std::vector<UINT>{WM_PAINT});
    QVERIFY(f.label.paintedWithPainter);
    // UpdateWindow paints only what was invalidated since the last paint.
    f.label.UpdateWindow();
    QCOMPARE(f.label.seen.size(), 1u);
    f.label.InvalidateRect(nullptr);
    f.label.UpdateWindow();
    QCOMPARE(f.label.seen.size(), 2u);
    // grab() renders the widget through its paint handler again, so it comes after the counts have
    // been checked.
    QCOMPARE(f.label.m_hWnd->grab().toImage().pixel(5, 5), qRgb(0, 0, 255));
  }

  void staticsLetTheMouseThroughUnlessTheyNotify() {
    Fixture f(SS_LEFT);
    QVERIFY(f.label.m_hWnd->testAttribute(Qt::WA_TransparentForMouseEvents));
    f.label.ModifyStyle(0, SS_NOTIFY);
    QVERIFY(!f.label.m_hWnd->testAttribute(Qt::WA_TransparentForMouseEvents));
    QCOMPARE(f.label.GetStyle() & SS_NOTIFY, SS_NOTIFY);
  }

  void mouseBecomesButtonDownSetCursorAndAClickNotification() {
    Fixture f;
    f.label.seen.clear();
    // This point is outside the label, which covers x 10 to 110 and y 20 to 40, so the next move
    // is a real entry into it.
    QTest::mouseMove(&f.top, QPoint(150, 80));
    QTest::mouseMove(f.label.m_hWnd, QPoint(30, 5));
    QTRY_VERIFY(std::count(f.label.seen.begin(), f.label.seen.end(), WM_SETCURSOR) > 0);
    QCOMPARE(f.label.m_hWnd->cursor().shape(), Qt::PointingHandCursor);
    QTest::mousePress(f.label.m_hWnd, Qt::LeftButton, {}, QPoint(30, 5));
    QVERIFY(std::count(f.label.seen.begin(), f.label.seen.end(), WM_LBUTTONDOWN) == 1);
    QCOMPARE(f.label.lastFlags, MK_LBUTTON);
    // The point is relative to the label, not to the top window, where it would be (40, 25).
    QCOMPARE(f.label.lastPoint, CPoint(30, 5));
    // The default handling of a notifying static tells the parent it was clicked.
    QCOMPARE(f.parent.commands, std::vector<UINT>{STN_CLICKED});
    QTest::mouseRelease(f.label.m_hWnd, Qt::LeftButton, {}, QPoint(30, 5));
  }

  void defaultCursorHandlingGivesBackTheParentsCursor() {
    Fixture f;
    f.label.takeCursor = false;
    f.label.m_hWnd->setCursor(Qt::WaitCursor);
    QTest::mouseMove(&f.top, QPoint(150, 80));
    QTest::mouseMove(f.label.m_hWnd, QPoint(30, 5));
    // Qt clears WA_SetCursor when a widget's own cursor is unset, and the widget then shows its
    // parent's. The wait cursor set above makes the change visible.
    QTRY_VERIFY(!f.label.m_hWnd->testAttribute(Qt::WA_SetCursor));
  }

  void paletteChangeIsASystemColourChange() {
    Fixture f;
    f.label.seen.clear();
    QPalette p = f.label.m_hWnd->palette();
    p.setColor(QPalette::Window, Qt::green);
    f.label.m_hWnd->setPalette(p);
    QVERIFY(std::count(f.label.seen.begin(), f.label.seen.end(), WM_SYSCOLORCHANGE) == 1);
  }

  void timersTickWithTheirIdUntilKilled() {
    Fixture f;
    QCOMPARE(f.label.SetTimer(1, 10), UINT_PTR(1));
    QTRY_VERIFY(f.label.timers.size() >= 2);
    QVERIFY(f.label.KillTimer(1));
    const std::size_t ticks = f.label.timers.size();
    // A second kill finds no timer with this id and reports failure.
    QVERIFY(!f.label.KillTimer(1));
    // The parentheses matter: they build a vector of ticks copies of 1, whereas braces would build
    // the two elements ticks and 1.
    QCOMPARE(f.label.timers, std::vector<UINT_PTR>(ticks, 1));
    QTimer guard;  // no tick may come after the kill
    guard.setSingleShot(true);
    QSignalSpy spy(&guard, &QTimer::timeout);
    // Waits 40 ms with the event loop running, time for about four ticks of the 10 ms timer had it
    // survived.
    guard.start(40);
    QVERIFY(spy.wait(1000));
    QCOMPARE(f.label.timers.size(), ticks);
  }

  void geometryAndFonts() {
    Fixture f;
    CRect r;
    f.label.GetWindowRect(&r);
    f.parent.ScreenToClient(&r);
    // The screen rectangle mapped back to the parent gives the geometry set in Fixture: right is
    // 10 + 100 and bottom is 20 + 20.
    QCOMPARE(r, CRect(10, 20, 110, 40));
    f.label.GetClientRect(&r);
    QCOMPARE(r, CRect(0, 0, 100, 20));
    QCOMPARE(f.label.GetParent(), static_cast<CWnd*>(&f.parent));
    r = CRect(10, 20, 60, 40);
    f.label.MoveWindow(&r);
    // CRect holds edges and QRect holds a size, so left 10 and right 60 become a width of 50.
    QCOMPARE(f.label.m_hWnd->geometry(), QRect(10, 20, 50, 20));
    QFont bold = f.label.m_hWnd->font();
    bold.setBold(true);
    f.label.SetFont(&bold);
    const auto* reported = reinterpret_cast<HFONT>(f.label.SendMessage(WM_GETFONT));
    QVERIFY(reported && reported->bold());
  }

  void aPlainWindowOverAnyControlTakesTheMessagesTheProgramSends() {
    // The default handling may not assume the control class behind the CWnd: a plain
    // CWnd attached to any control answers alike (the sanitizer pass catches a cast).
    struct Row {
      ControlClass kind;
      DWORD style;
      bool editable;  // takes EM_SETREADONLY
      const char* why;
    };
    const Row rows[] = {
        {ControlClass::Edit, 0, true, "an edit"},
        {ControlClass::ComboBox, CBS_DROPDOWN, true, "the edit part of a drop-down combo"},
        {ControlClass::ComboBox, CBS_DROPDOWNLIST, false, "a list combo has no edit part"},
        {ControlClass::Button, BS_AUTOCHECKBOX, false, "a check box"},
        {ControlClass::ListBox, 0, false, "a list box"},
        {ControlClass::ProgressBar, 0, false, "a progress bar"},
        {ControlClass::Static, SS_LEFT, false, "a static"},
    };
    for (const Row& row : rows) {
      QWidget top;
      QWidget* control = CreateControlWidget(row.kind, 9, "", WS_CHILD | WS_VISIBLE | row.style, 0, &top);
      CWnd plain;
      QVERIFY2(plain.Attach(control), row.why);
      QVERIFY2(reinterpret_cast<HFONT>(plain.SendMessage(WM_GETFONT)) != nullptr, row.why);
      // A nonzero answer means the control took the message; the kinds without an editable part
      // must answer 0.
      QVERIFY2((plain.SendMessage(EM_SETREADONLY, TRUE) != 0) == row.editable, row.why);
      if (row.editable) {
        auto* edit = qobject_cast<QLineEdit*>(control);
        // The combo is not a line edit itself, so the cast gives null and the check moves to the
        // edit inside it.
        if (!edit) edit = qobject_cast<QComboBox*>(control)->lineEdit();
        QVERIFY2(edit->isReadOnly(), row.why);
      }
      plain.Detach();
    }
  }

  void replacedWindowProceduresFilterAndPassOn() {
    Fixture f;
    // Static because a lambda used as a plain function pointer cannot capture; it can still reach
    // static locals.
    static WNDPROC previous = nullptr;
    static int filtered = 0;
    previous = SetWindowProc(f.top.window(), [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
      if (m == WM_USER + 9 && w == 0) {
        ++filtered;
        return -1;  // refused, never reaches the window
      }
      return CallWindowProc(previous, h, m, w, l);
    });
    QCOMPARE(::SendMessage(&f.top, WM_USER + 9, 0), LRESULT(-1));
    // With w at 4 the filter passes the message on, and the parent's OnPrivate answers 8.
    QCOMPARE(::SendMessage(&f.top, WM_USER + 9, 4), LRESULT(8));
    QCOMPARE(filtered, 1);
    // Posted messages arrive through the same procedure, later.
    ::PostMessage(&f.top, WM_USER + 9, 0);
    // Posting only queues the message, so the count moves once the event loop runs in the next
    // line.
    QCOMPARE(filtered, 1);
    QTRY_COMPARE(filtered, 2);
    // Puts the old procedure back while the window still exists.
    SetWindowProc(&f.top, previous);
  }

  void systemMenuHasTheStandardItemsThenTheProgramsAndSendsSysCommands() {
    QWidget top;
    SysMenuWindow wnd;
    wnd.Attach(&top);
    QVERIFY(wnd.GetSystemMenu(FALSE) == nullptr);  // no WS_SYSMENU, no menu
    wnd.ModifyStyle(0, WS_SYSMENU | WS_MINIMIZEBOX);
    CMenu* menu = wnd.GetSystemMenu(FALSE);
    QVERIFY(menu);
    menu->AppendMenu(MF_SEPARATOR);
    menu->AppendMenu(MF_STRING, 0x0010, "&About...");
    // The zeros are separators. SC_MAXIMIZE is absent because the style has only the minimise box,
    // and the last two entries are the ones appended above.
    const UINT ids[] = {SC_RESTORE, SC_MOVE, SC_MINIMIZE, 0, SC_CLOSE, 0, 0x0010};
    // Comparing the sizes first keeps the loop within the menu's items, since a failed QCOMPARE
    // leaves the test.
    QCOMPARE(menu->Items().size(), std::size(ids));
    for (std::size_t i = 0; i < std::size(ids); ++i) QCOMPARE(menu->Items()[i].id, ids[i]);
    top.show();
    // TrackSystemMenu does not return until the menu closes, so the key press is queued beforehand
    // and runs while the popup is open.
    QTimer::singleShot(0, [] {
      auto* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
      QVERIFY(popup);
      QCOMPARE(popup->objectName(), QStringLiteral("systemMenu"));
      popup->setActiveAction(popup->actions().last());
      QTest::keyClick(popup, Qt::Key_Return);
    });
    TrackSystemMenu(&top, top.mapToGlobal(QPoint(5, 5)));
    QCOMPARE(wnd.commands, std::vector<UINT>{0x0010});
    top.close();
  }

  // A path that is not UTF-8 in an edit box: what the user leaves as it was keeps its
  // bytes, and only what was typed is read as shown.
  void anEditedTextKeepsTheBytesOfWhatWasNotEdited_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QString>("edit");  // "+x" appends, "x+" prepends, "=x" replaces all
    QTest::addColumn<QByteArray>("read");
    QTest::newRow("typed after a stray byte") << QByteArray("/p/caf\xE9") << "+/lamps" << QByteArray("/p/caf\xE9/lamps");
    QTest::newRow("typed before it") << QByteArray("caf\xE9") << "/p/+" << QByteArray("/p/caf\xE9");
    // The literal is split because a hex escape takes every hex digit that follows, and the a
    // would be read as part of it. Shown, the text is a replacement character, a, and another one;
    // removing the a must leave each stray byte on its own side.
    QTest::newRow("a stray byte on each side of the edit")
        << QByteArray("\xE9" "a\xFF") << "-a" << QByteArray("\xE9\xFF");
    // C3 A9 is a whole two-byte character, while E2 82 is the start of a three-byte one with its
    // end cut off.
    QTest::newRow("a cut sequence and a whole one kept")
        << QByteArray("\xC3\xA9\xE2\x82") << "+z" << QByteArray("\xC3\xA9\xE2\x82z");
    QTest::newRow("all replaced: read as shown") << QByteArray("caf\xE9") << "=new" << QByteArray("new");
    // Appends an empty string, so the text is set again unchanged and the stray byte must survive.
    QTest::newRow("unchanged") << QByteArray("caf\xE9") << "+" << QByteArray("caf\xE9");
  }

  void anEditedTextKeepsTheBytesOfWhatWasNotEdited() {
    QFETCH(QByteArray, given);
    QFETCH(QString, edit);
    QFETCH(QByteArray, read);
    QWidget top;
    CEdit box;
    box.Attach(static_cast<QLineEdit*>(CreateControlWidget(ControlClass::Edit, 7, "", WS_CHILD, 0, &top)));
    box.SetWindowText(given.toStdString());
    auto* line = static_cast<QLineEdit*>(box.Widget());
    if (edit.startsWith('+')) line->setText(line->text() + edit.mid(1));
    // The size check keeps a lone "+", the unchanged case, from counting as a prepend too.
    if (edit.endsWith('+') && edit.size() > 1) line->setText(edit.chopped(1) + line->text());
    if (edit.startsWith('=')) line->setText(edit.mid(1));
    if (edit == "-a") line->setText(line->text().remove(QLatin1Char('a')));
    // Compares bytes, not shown text, because different stray bytes all look like the same
    // replacement character.
    QCOMPARE(QByteArray::fromStdString(box.GetWindowText()), read);
  }
};

QUILLOX_QTEST_MAIN(WindowTest)
#include "window_test.moc"
