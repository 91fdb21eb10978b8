// Dialogs from templates: controls, texts, states and pixel geometry; data exchange;
// the modal loop and its end codes; the keys a dialog answers.

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <functional>

#include "gui_support/pinned_font.h"
#include "platform/app.h"
#include "platform/controls.h"
#include "platform/dialog.h"
#include "platform/interaction.h"
#include "test_dialogs.h"

namespace {

using namespace quillox::testing;

// Runs `body` inside the dialog's modal loop, once the loop has started.
void InLoop(std::function<void()> body) { QTimer::singleShot(0, std::move(body)); }

QWidget* Child(CWnd& dlg, int id) {
  CWnd* w = dlg.GetDlgItem(id);
  return w ? w->m_hWnd : nullptr;
}

class CountingStatic : public CStatic {
 public:
  void PreSubclassWindow() override { ++presubclassed; }
  int presubclassed = 0;
};

class FormDlg : public CDialog {
 public:
  FormDlg() : CDialog(kFormTemplate) {}
  void DoDataExchange(CDataExchange* pDX) override {
    ++exchanges;
    DDX_Control(pDX, kGoButton, m_go);
    DDX_Control(pDX, kModeCombo, m_mode);
    DDX_Control(pDX, kProgress, m_progress);
  }
  BOOL OnInitDialog() override {
    ++inits;
    CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return TRUE;
  }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }

  std::function<void(FormDlg&)> onInit;
  CButton m_go;
  CComboBox m_mode;
  CProgressCtrl m_progress;
  int inits = 0, exchanges = 0, oks = 0, cancels = 0;
};

class BoxDlg : public CDialog {
 public:
  BoxDlg() : CDialog(kBoxTemplate) {}
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, kBoxText, m_text); }
  CountingStatic m_text;
};

}  // namespace

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterTestDialogs(); }

  void formTemplateBuildsItsControls() {
    struct Row {
      int id;
      const char* kind;  // Qt class the control must be
      const char* text;
      bool enabled;
      QRect pixels;  // dialog units through DejaVu Sans 11 px: 7 by 13 base units
    };
    const Row rows[] = {
        {kPathBox, "QLineEdit", "", true, {14, 13, 140, 23}},
        {kBrowseButton, "QPushButton", "Browse", true, {161, 11, 33, 28}},  // text kept under the bitmap
        {kGoButton, "QPushButton", "Go", true, {161, 42, 35, 23}},
        {kStripCheck, "QCheckBox", "Strip", true, {14, 72, 88, 20}},  // halves round away from zero
        {kProgress, "QProgressBar", "", true, {14, 98, 105, 16}},
        {kStatusLine, "QLineEdit", "", true, {14, 117, 105, 13}},
        {kDisabledBox, "QLineEdit", "", false, {123, 98, 74, 23}},  // disabled by the template
    };
    FormDlg dlg;
    dlg.onInit = [&](FormDlg& d) {
      QCOMPARE(d.m_hWnd->size(), QSize(210, 137));
      for (const Row& row : rows) {
        QWidget* w = Child(d, row.id);
        QVERIFY2(w, row.kind);
        QCOMPARE(w->objectName(), QString::number(row.id));
        QVERIFY2(w->inherits(row.kind), row.kind);
        QCOMPARE(d.GetDlgItemText(row.id), CString(row.text));
        QCOMPARE(w->isEnabled(), row.enabled);
        QCOMPARE(w->geometry(), row.pixels);
      }
      // The mode combo is as tall as its font makes it; the template gives its list.
      QCOMPARE(Child(d, kModeCombo)->geometry().topLeft(), QPoint(14, 42));
      QVERIFY(!static_cast<QLineEdit*>(Child(d, kStatusLine))->hasFrame());
      QVERIFY(static_cast<QLineEdit*>(Child(d, kStatusLine))->isReadOnly());
      const QList<QGroupBox*> groups = d.m_hWnd->findChildren<QGroupBox*>();
      QCOMPARE(groups.size(), 1);
      d.EndDialog(IDOK);
    };
    QCOMPARE(dlg.DoModal(), INT_PTR(IDOK));
  }

  void tabOrderIsTemplateOrder() {
    FormDlg dlg;
    dlg.onInit = [](FormDlg& d) {
      // The progress bar, the group box and the status line (no tab stop) are left out.
      const int order[] = {kPathBox, kBrowseButton, kModeCombo, kGoButton, kStripCheck, kDisabledBox};
      for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QCOMPARE(Child(d, order[i])->nextInFocusChain(), Child(d, order[i + 1]));
      d.EndDialog(IDCANCEL);
    };
    QCOMPARE(dlg.DoModal(), INT_PTR(IDCANCEL));
  }

  void dataExchangeAttachesMembersOnce() {
    FormDlg dlg;
    dlg.onInit = [](FormDlg& d) {
      QCOMPARE(d.m_go.m_hWnd, Child(d, kGoButton));
      QCOMPARE(CWnd::FromHandlePermanent(Child(d, kModeCombo)), static_cast<CWnd*>(&d.m_mode));
      d.m_mode.AddString("b");
      d.m_mode.AddString("a");
      QCOMPARE(d.m_mode.GetLBText(0), CString("a"));  // sorted by the template's style
      d.UpdateData(TRUE);
      QCOMPARE(d.exchanges, 2);
      QCOMPARE(d.m_go.m_hWnd, Child(d, kGoButton));
      d.EndDialog(7);
    };
    QCOMPARE(dlg.DoModal(), INT_PTR(7));
    QCOMPARE(dlg.inits, 1);
    QVERIFY(dlg.m_go.m_hWnd == nullptr);  // the controls went with the dialog
    QVERIFY(dlg.m_hWnd == nullptr);

    BoxDlg box;
    InLoop([&] {
      QCOMPARE(box.m_text.presubclassed, 1);
      QCOMPARE(box.m_text.GetWindowText(), CString("link.example"));
      box.EndDialog(IDOK);
    });
    QCOMPARE(box.DoModal(), INT_PTR(IDOK));
  }

  void endingInInitialisationNeverRunsTheLoop() {
    FormDlg dlg;
    dlg.onInit = [](FormDlg& d) { d.CDialog::OnOK(); };
    // Runs inside the loop if there is one (and ends it), or else after DoModal.
    bool loopRan = false;
    InLoop([&] {
      if (!dlg.m_hWnd || QApplication::activeModalWidget() != dlg.m_hWnd) return;
      loopRan = true;
      dlg.EndDialog(IDCANCEL);
    });
    const INT_PTR result = dlg.DoModal();
    QCoreApplication::processEvents();
    QVERIFY(!loopRan);
    QCOMPARE(result, INT_PTR(IDOK));
    QCOMPARE(dlg.exchanges, 2);  // the base OnOK exchanged data before it ended
  }

  void keysReachTheCommands() {
    // The form has no OK or Cancel button and an empty OnOK and OnCancel: Enter and
    // Esc reach them and nothing closes.
    FormDlg dlg;
    InLoop([&] {
      QWidget* box = Child(dlg, kPathBox);
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Return);
      QTest::keyClick(box, Qt::Key_Escape);
      QCOMPARE(dlg.oks, 1);
      QCOMPARE(dlg.cancels, 1);
      QVERIFY(dlg.m_hWnd->isVisible());
      // The close box goes through WM_CLOSE to Cancel.
      dlg.m_hWnd->close();
      QCOMPARE(dlg.cancels, 2);
      dlg.EndDialog(3);
    });
    QCOMPARE(dlg.DoModal(), INT_PTR(3));

    // The box's OK is its default button: Enter from anywhere ends it with IDOK; Esc
    // with IDCANCEL.
    for (auto [key, expected] : {std::pair{Qt::Key_Return, IDOK}, std::pair{Qt::Key_Escape, IDCANCEL}}) {
      BoxDlg box;
      InLoop([&, key = key] { QTest::keyClick(box.m_hWnd, key); });
      QCOMPARE(box.DoModal(), INT_PTR(expected));
    }
  }

  void rightClickAndMenuKeyOpenTheSystemMenu() {
    // The box has a system menu; its Close item ends the box the way the close box
    // does, through WM_CLOSE and Cancel.
    for (auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
      BoxDlg box;
      bool menuShown = false;
      InLoop([&] {
        QTimer::singleShot(0, [&] {
          auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
          QVERIFY(menu);
          menuShown = true;
          QStringList items;
          for (QAction* a : menu->actions()) items << (a->isSeparator() ? QStringLiteral("-") : a->text());
          QCOMPARE(items, (QStringList{"&Restore", "&Move", "-", "&Close\tAlt+F4"}));
          menu->setActiveAction(menu->actions().last());
          QTest::keyClick(menu, Qt::Key_Return);
        });
        // What the window system delivers for a right click on the background or
        // for the context-menu key.
        const QPoint at(5, box.m_hWnd->height() - 5);
        QContextMenuEvent event(reason, at, box.m_hWnd->mapToGlobal(at));
        QApplication::sendEvent(box.m_hWnd, &event);
      });
      QCOMPARE(box.DoModal(), INT_PTR(IDCANCEL));
      QVERIFY(menuShown);
    }
  }

  void boxTemplateShowsItsIconAndTexts() {
    BoxDlg box;
    InLoop([&] {
      QWidget* w = box.m_hWnd;
      QCOMPARE(w->size(), QSize(175, 65));
      int icons = 0;
      QStringList texts;
      for (QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->pixmap().isNull()) {
          ++icons;
          QCOMPARE(l->geometry(), QRect(11, 10, 32, 32));  // the icon's size, not the template's
        }
        texts << l->text();
      }
      QCOMPARE(icons, 1);
      QVERIFY(texts.contains(QStringLiteral("Version line")));
      QVERIFY(texts.contains(QStringLiteral("link.example")));
      QVERIFY(static_cast<QPushButton*>(Child(box, IDOK))->isDefault());
      box.EndDialog(IDOK);
    });
    QCOMPARE(box.DoModal(), INT_PTR(IDOK));
  }
};

QUILLOX_QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
