// The application object, the message pump with its quit rule, and the seam for
// message boxes, beeps and shell opens.

#include <QApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <vector>

#include "gui_support/pinned_font.h"
#include "platform/app.h"
#include "platform/dialog.h"
#include "platform/interaction.h"
#include "test_dialogs.h"

namespace {

class IdleApp : public CWinApp {
 public:
  BOOL OnIdle(LONG count) override {
    counts.push_back(count);
    CWinApp::OnIdle(count);
    return count < idleRounds - 1;
  }
  std::vector<LONG> counts;
  LONG idleRounds = 3;
};

// Sends the Help command to the layer's own handler, as the program does.
class HelpApp : public CWinApp {
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(HelpApp, CWinApp)
  ON_COMMAND(ID_HELP, CWinApp::OnHelp)
END_MESSAGE_MAP()

class Receiver : public CWnd {
 public:
  std::vector<WPARAM> got;
  LRESULT OnPosted(WPARAM w, LPARAM) {
    got.push_back(w);
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(Receiver, CWnd)
  ON_MESSAGE(WM_USER + 1, OnPosted)
END_MESSAGE_MAP()

class BoxDlg : public CDialog {
 public:
  BoxDlg() : CDialog(quillox::testing::kBoxTemplate) {}
};

}  // namespace

class AppTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { quillox::testing::RegisterTestDialogs(); }

  void pumpDispatchesWhatIsWaitingThenIdlesUntilDone() {
    IdleApp app;
    QWidget w;
    Receiver r;
    r.Attach(&w);
    // What arrives while the pump dispatches (the timer's message) waits too.
    for (WPARAM i = 1; i <= 3; ++i) r.PostMessage(WM_USER + 1, i);
    QTimer::singleShot(0, [&] { r.PostMessage(WM_USER + 1, 4); });
    PumpWaitingMessages(app);
    QCOMPARE(r.got, (std::vector<WPARAM>{1, 2, 3, 4}));
    QCOMPARE(app.counts, (std::vector<LONG>{0, 1, 2}));
    // Nothing waiting: one look, no dispatch, idle work again from 0.
    app.counts.clear();
    PumpWaitingMessages(app);
    QCOMPARE(r.got.size(), 4u);
    QCOMPARE(app.counts, (std::vector<LONG>{0, 1, 2}));
    r.Detach();
  }

  void quitMetWhilePumpingIsPostedAgainAndEndsTheModalLoop() {
    IdleApp app;
    QWidget w;
    Receiver r;
    r.Attach(&w);
    BoxDlg dlg;
    int pumps = 0;
    QTimer::singleShot(0, [&] {
      PostQuitMessage(3);
      r.PostMessage(WM_USER + 1, 1);
      // Like a long command between two steps: the quit stops this pump, which
      // posts it again, so the dialog's own loop meets it and ends with -1.
      PumpWaitingMessages(app);
      ++pumps;
      QVERIFY(QApplication::activeModalWidget() == dlg.m_hWnd);
    });
    QCOMPARE(dlg.DoModal(), INT_PTR(-1));
    QCOMPARE(pumps, 1);
    r.Detach();
  }

  void helpCommandReachesTheApplication() {
    RecordedInteraction seam;
    HelpApp app;
    BoxDlg dlg;
    QTimer::singleShot(0, [&] {
      QTest::keyClick(dlg.m_hWnd, Qt::Key_F1);
      dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
    QCOMPARE(seam.beeps, std::vector<UINT>{MB_OK});  // there is no help file to show
  }

  void boxesBeepsAndOpensGoThroughTheSeam() {
    RecordedInteraction seam;
    seam.answers = {IDNO};
    QWidget owner;
    CWnd wnd;
    wnd.Attach(&owner);
    QCOMPARE(wnd.MessageBox("Replace it?", "Quillox", MB_YESNO | MB_ICONQUESTION), IDNO);
    QCOMPARE(wnd.MessageBox("Done", "Quillox Information", MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL), IDOK);
    QCOMPARE(seam.boxes.size(), 2u);
    QCOMPARE(seam.boxes[1].text, CString("Done"));
    QCOMPARE(seam.boxes[1].caption, CString("Quillox Information"));
    QCOMPARE(seam.boxes[1].type, MB_OK | MB_ICONINFORMATION | MB_SYSTEMMODAL);
    QCOMPARE(seam.boxes[1].owner, &owner);

    MessageBeep(MB_ICONEXCLAMATION);
    QCOMPARE(seam.beeps, std::vector<UINT>{MB_ICONEXCLAMATION});

    // Only what the seam cannot see: an empty text fails before it reaches an opener.
    int failures = 0;
    ShellOpen("https://quillox.example.org/", [&] { ++failures; });
    QCOMPARE(seam.opens, std::vector<CString>{"https://quillox.example.org/"});
    QCOMPARE(failures, 0);
    ShellOpen("", [&] { ++failures; });
    QCOMPARE(seam.opens.size(), 1u);
    QCOMPARE(failures, 1);
    seam.openSucceeds = false;
    ShellOpen("nowhere", [&] { ++failures; });
    QCOMPARE(failures, 2);
    wnd.Detach();
  }

  // The real opener, started with the address as its one argument: an opener that is
  // missing, or that runs and fails (xdg-open with no browser set up), is a failure;
  // one that succeeds is not.
  void theDesktopOpenerIsJudgedByItsExitStatus_data() {
    QTest::addColumn<QString>("script");  // empty: no opener on the PATH
    QTest::addColumn<bool>("fails");
    QTest::newRow("opens") << "exit 0" << false;
    QTest::newRow("runs and fails") << "exit 4" << true;
    QTest::newRow("dies") << "kill -KILL $$" << true;
    QTest::newRow("missing") << "" << true;
  }

  void theDesktopOpenerIsJudgedByItsExitStatus() {
    QFETCH(QString, script);
    QFETCH(bool, fails);
    QTemporaryDir bin;
    const QString seen = bin.filePath("argument");
    if (!script.isEmpty()) {
      QFile opener(bin.filePath("xdg-open"));
      QVERIFY(opener.open(QIODevice::WriteOnly));
      opener.write(QStringLiteral("#!/bin/sh\nprintf '%s|%s' \"$1\" \"$#\" > '%1'\n%2\n").arg(seen, script).toUtf8());
      opener.close();
      QVERIFY(opener.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin.path()) + ":/usr/bin:/bin");
    bool failed = false;
    OpenWithDesktopOpener("https://quillox.example.org/a b", [&] { failed = true; });
    qputenv("PATH", path);
    // The opener's process goes once it has ended and been judged.
    QTRY_VERIFY(QCoreApplication::instance()->findChildren<QProcess*>().isEmpty());
    QCOMPARE(failed, fails);
    if (!script.isEmpty()) {
      QFile argument(seen);
      QVERIFY(argument.open(QIODevice::ReadOnly));
      QCOMPARE(argument.readAll(), QByteArray("https://quillox.example.org/a%20b|1"));
    }
  }

  void theSeamIsRemovedWithItsRecorder() {
    Interaction* real = &CurrentInteraction();
    {
      RecordedInteraction seam;
      QCOMPARE(&CurrentInteraction(), static_cast<Interaction*>(&seam));
    }
    QCOMPARE(&CurrentInteraction(), real);
  }
};

QUILLOX_QTEST_MAIN(AppTest)
#include "app_test.moc"
