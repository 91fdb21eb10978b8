// Where the program's windows open on a 1280x800 screen at scale factor 1.5 with fonts
// at 120 dpi: each frame on the screen, centred on the owner or on the screen, and the
// picker's controls all inside it and readable at that size.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QScrollArea>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

#include "gui_support/layout_checks.h"
#include "gui_support/pinned_font.h"
#include "gui_support/poller.h"
#include "platform/dialog.h"
#include "platform/file_dialog.h"
#include "platform/interaction.h"
#include "platform/resources.h"
#include "res/resource_ids.h"
#include "res/resources.h"
#include "ui/folder_dialog.h"
#include "ui/preprocessor_app.h"
#include "ui/preprocessor_dlg.h"

CPreprocessorApp theApp;

namespace {

using quillox::testing::LayoutFaults;
using quillox::testing::Poller;

// Run by hand on an X server with a window manager (QT_QPA_PLATFORM=xcb), the same
// checks see real frames and the window manager's own placement.
bool OnARealDisplay() { return qgetenv("QT_QPA_PLATFORM") == "xcb"; }

// Under a window manager the frame is reported a little after the window shows, and
// the window is placed again then; wait for that (up to a second), never offscreen.
void Settle(QWidget* window) {
  if (!OnARealDisplay()) return;
  if (!QTest::qWaitFor([&] { return window->frameGeometry() != window->geometry(); }, 1000)) return;
  const QRect seen = window->frameGeometry();
  (void)QTest::qWaitFor([&] { return window->frameGeometry() != seen; }, 200);
}

// The message box on the screen, once it is where it stays; else null.
QWidget* MessageBoxUp() {
  QWidget* box = QApplication::activeModalWidget();
  if (!box || box->objectName() != QLatin1String("messageBox") || !QTest::qWaitForWindowExposed(box)) return nullptr;
  Settle(box);
  return box;
}

QRect Available() { return QGuiApplication::primaryScreen()->availableGeometry(); }

// Within a pixel: halves round either way.
bool CentredOn(const QRect& window, const QPoint& centre) {
  return (window.center() - centre).manhattanLength() <= 2;
}

QWidget* Shown(const std::function<bool(QWidget*)>& is) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && is(w)) return w;
  return nullptr;
}

QWidget* ByName(const char* name) {
  return Shown([name](QWidget* w) { return w->objectName() == QLatin1String(name); });
}

// Runs the main dialog with `body` inside its loop, then closes it.
void RunMain(CPreprocessorDlg& dlg, const std::function<void()>& body) {
  QTimer::singleShot(0, [&] {
    if (!dlg.m_hWnd || !dlg.m_hWnd->isVisible()) return;
    QVERIFY(QTest::qWaitForWindowExposed(dlg.Widget()));
    Settle(dlg.Widget());
    body();
    if (dlg.m_hWnd && dlg.m_hWnd->isVisible()) ::SendMessage(dlg.m_hWnd, WM_CLOSE);
  });
  theApp.m_pMainWnd = &dlg;
  dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
}

}  // namespace

class PlacementTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString previous_;

 private slots:
  void initTestCase() {
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterResources();
    // 1280x800 device pixels at 1.5 times 120/96: little room to spare for the main dialog.
    if (!OnARealDisplay()) QCOMPARE(Available().size(), QSize(683, 427));
    previous_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir_.path()));
    QFile ini(dir_.filePath("quillox.ini"));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("html\n");
  }
  void cleanupTestCase() { QDir::setCurrent(previous_); }

  void mainDialogOpensCentredAndTidyWithItsFrameOnTheScreen() {
    CPreprocessorDlg dlg;
    QRect frame, client;
    QStringList faults{"not shown"};
    RunMain(dlg, [&] {
      frame = dlg.Widget()->frameGeometry();
      client = dlg.Widget()->geometry();
      faults = LayoutFaults(dlg.Widget());
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    QVERIFY2(frame != client, "the platform gives windows a frame");
    QVERIFY2(Available().contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                           .arg(frame.width()).arg(frame.height())));
    QVERIFY(CentredOn(frame, Available().center()));
  }

  // The About box is centred on the main dialog, but never leaves the screen: with
  // the main dialog half off it, the box is moved on to it.
  void aboutBoxCentresOnItsOwnerAndStaysOnTheScreen_data() {
    QTest::addColumn<bool>("corner");
    QTest::newRow("owner where it opened") << false;
    QTest::newRow("owner half off the top left corner") << true;
  }

  void aboutBoxCentresOnItsOwnerAndStaysOnTheScreen() {
    QFETCH(bool, corner);
    if (corner && OnARealDisplay()) QSKIP("the window manager keeps a window's frame on the screen itself");
    CPreprocessorDlg dlg;
    QRect owner, box;
    RunMain(dlg, [&] {
      const QPoint away = Available().topLeft() - QPoint(dlg.Widget()->width(), dlg.Widget()->height()) / 2;
      if (corner) dlg.Widget()->move(away);
      QTRY_VERIFY(!corner || dlg.Widget()->frameGeometry().topLeft() == away);
      owner = dlg.Widget()->frameGeometry();
      Poller about([&] {
        QWidget* w = ByName("100");
        if (!w || !QTest::qWaitForWindowExposed(w)) return false;
        box = w->frameGeometry();
        w->findChild<QPushButton*>(QString::number(IDOK))->click();
        return true;
      });
      ::SendMessage(dlg.m_hWnd, WM_SYSCOMMAND, CPreprocessorDlg::kAboutCommand, 0);
      QVERIFY(about.Done());
    });
    QVERIFY(Available().contains(box));
    if (!corner) QVERIFY(CentredOn(box, owner.center()));
    if (corner) QCOMPARE(box.topLeft(), Available().topLeft());
  }

  // A dialog taller than the screen cannot have all its frame on it; its title bar,
  // by which it is moved, stays there.
  void aDialogTallerThanTheScreenKeepsItsTitleBarOnIt() {
    static const DialogTemplate kTall{4242, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 120, 400,
                                      "Tall", "MS Sans Serif", 8, {}};
    RegisterDialogTemplate(kTall);
    CDialog tall(4242);
    QRect frame;
    QTimer::singleShot(0, [&] {
      QVERIFY(QTest::qWaitForWindowExposed(tall.m_hWnd));
      frame = tall.m_hWnd->frameGeometry();
      tall.EndDialog(IDCANCEL);
    });
    tall.DoModal();
    QVERIFY(frame.height() > Available().height());
    QCOMPARE(frame.top(), Available().top());
    QVERIFY(frame.left() >= Available().left() && frame.right() <= Available().right());
  }

  // "Quillox.ini file not found" comes before the main dialog is ever shown.
  void aBoxBeforeTheMainDialogOpensCentredOnTheScreen() {
    QVERIFY(QFile::rename(dir_.filePath("quillox.ini"), dir_.filePath("away.ini")));
    QRect frame;
    QString text;
    Poller answer([&] {
      QWidget* box = MessageBoxUp();
      if (!box) return false;
      frame = box->frameGeometry();
      text = box->findChild<QLabel*>("text")->text();
      box->findChild<QPushButton*>(QString::number(IDOK))->click();
      return true;
    });
    QCOMPARE(theApp.InitInstance(), FALSE);
    QVERIFY(QFile::rename(dir_.filePath("away.ini"), dir_.filePath("quillox.ini")));
    QCOMPARE(text, QStringLiteral("Quillox.ini file not found"));
    QVERIFY(Available().contains(frame));
    QVERIFY(CentredOn(frame, Available().center()));
  }

  // Message boxes as the run shows them: each opens centred at the size it shows
  // (a text that wraps included), in the dialogs' font, and none grows past the
  // screen: a list too long for it scrolls, with OK in view.
  void messageBoxesOpenCentredAndFitTheScreen_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("scrolls");
    QString pages = QStringLiteral("These source files could not be read; their chapters are empty:");
    for (int i = 0; i < 60; ++i) pages += QStringLiteral("\n/home/reader/site/page-%1.html: Permission denied").arg(i);
    QTest::newRow("one line") << "Please specify a directory to Quillox" << false;
    QTest::newRow("a line that wraps")
        << "The output file /home/reader/books/skerry-point/a-rather-long-folder-name/index.html is one of the "
           "source pages; nothing was written"
        << false;
    QTest::newRow("60 unreadable pages") << pages << true;
  }

  void messageBoxesOpenCentredAndFitTheScreen() {
    QFETCH(QString, text);
    QFETCH(bool, scrolls);
    QRect frame, ok;
    bool scrolled = false;
    qreal points = 0;
    Poller answer([&] {
      QWidget* box = MessageBoxUp();
      if (!box) return false;
      frame = box->frameGeometry();
      auto* button = box->findChild<QPushButton*>(QString::number(IDOK));
      ok = QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
      scrolled = box->findChild<QScrollArea*>() != nullptr;
      points = box->findChild<QLabel*>("text")->font().pointSizeF();
      button->click();
      return true;
    });
    QCOMPARE(ShowMessageBox(nullptr, ToBytes(text).c_str(), "Quillox Error !", MB_OK | MB_ICONEXCLAMATION), IDOK);
    QVERIFY(answer.Done());
    QVERIFY2(Available().contains(frame), qPrintable(QStringLiteral("%1,%2 %3x%4").arg(frame.x()).arg(frame.y())
                                                           .arg(frame.width()).arg(frame.height())));
    QVERIFY(Available().contains(ok));
    QVERIFY2(CentredOn(frame, Available().center()), qPrintable(QStringLiteral("%1,%2 %3x%4 in %5x%6").arg(frame.x()).arg(frame.y())
                                                           .arg(frame.width()).arg(frame.height()).arg(Available().width()).arg(Available().height())));
    QCOMPARE(scrolled, scrolls);
    QCOMPARE(points, DialogFont("MS Sans Serif", 8).pointSizeF());
  }

  // The picker and the save dialog at this size: on the screen, every control inside
  // and readable.
  void fileDialogsFitAtThisSize_data() {
    QTest::addColumn<int>("button");
    QTest::newRow("folder picker") << int(IDC_SET_DIRECTORY);
    QTest::newRow("save dialog") << int(IDC_SET_OUTPUT_FILE);
  }

  void fileDialogsFitAtThisSize() {
    QFETCH(int, button);
    CPreprocessorDlg dlg;
    QRect frame;
    QStringList faults{"not shown"};
    RunMain(dlg, [&] {
      Poller answer([&] {
        QWidget* d = Shown([](QWidget* w) { 
          return w->findChild<QWidget*>(QString::number(edt1), Qt::FindDirectChildrenOnly) != nullptr;
        });
        if (!d || !QTest::qWaitForWindowExposed(d)) return false;
        frame = d->frameGeometry();
        faults = LayoutFaults(d);
        d->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
        return true;
      });
      static_cast<QPushButton*>(dlg.GetDlgItem(button)->Widget())->click();
      QVERIFY(answer.Done());
    });
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    QVERIFY(Available().contains(frame));
  }
};

int main(int argc, char** argv) {
  // One 1280x800 screen; the scale and the font resolution as the desktop sets them.
  QTemporaryDir config;
  const QString file = config.filePath(QStringLiteral("screen.json"));
  QFile json(file);
  if (!json.open(QIODevice::WriteOnly)) return 1;
  json.write(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 800,
                 "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  json.close();
  if (!OnARealDisplay()) qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(file));
  qputenv("QT_SCALE_FACTOR", "1.5");
  qputenv("QT_FONT_DPI", "120");
  QApplication app(argc, argv);
  quillox::testing::PinTestFont();
  PlacementTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "placement_test.moc"
