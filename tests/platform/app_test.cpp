// The application object, the message pump with its quit rule, and the seam for
// message boxes, beeps and shell opens.

#include <QApplication>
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
      QVERIFY(CDialog::ModalStack().size() == 1);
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

    struct Row {
      const char* verb;
      const char* file;
      bool opens;
      const char* why;
    };
    const Row rows[] = {
        {"open", "https://quillox.example.org/", true, "the verb the program uses"},
        {nullptr, "https://quillox.example.org/x", true, "no verb means open"},
        {"print", "https://quillox.example.org/", false, "no other verb starts anything"},
        {"open", "", false, "nothing to open"},
    };
    for (const Row& row : rows) {
      const std::size_t before = seam.opens.size();
      const INT_PTR result = ShellExecute(nullptr, row.verb, row.file, nullptr, nullptr, SW_SHOWNORMAL);
      QVERIFY2((result > 32) == row.opens, row.why);
      QVERIFY2((seam.opens.size() == before + 1) == row.opens, row.why);
    }
    seam.openSucceeds = false;
    QVERIFY(ShellExecute(nullptr, "open", "nowhere", nullptr, nullptr, SW_SHOWNORMAL) <= 32);
    wnd.Detach();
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
