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
#include "res/resources.h"

namespace {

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

class MainTemplateDlg : public CDialog {
 public:
  MainTemplateDlg() : CDialog(IDD_PREPROCESSOR_DIALOG) {}
  void DoDataExchange(CDataExchange* pDX) override {
    ++exchanges;
    DDX_Control(pDX, IDC_GO, m_go);
    DDX_Control(pDX, IDC_MODE, m_mode);
    DDX_Control(pDX, IDC_PROGRESS, m_progress);
  }
  BOOL OnInitDialog() override {
    ++inits;
    CDialog::OnInitDialog();
    if (onInit) onInit(*this);
    return TRUE;
  }
  void OnOK() override { ++oks; }
  void OnCancel() override { ++cancels; }

  std::function<void(MainTemplateDlg&)> onInit;
  CButton m_go;
  CComboBox m_mode;
  CProgressCtrl m_progress;
  int inits = 0, exchanges = 0, oks = 0, cancels = 0;
};

class AboutTemplateDlg : public CDialog {
 public:
  AboutTemplateDlg() : CDialog(IDD_ABOUTBOX) {}
  void DoDataExchange(CDataExchange* pDX) override { DDX_Control(pDX, IDC_LINK, m_link); }
  CountingStatic m_link;
};

}  // namespace

class DialogTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { RegisterResources(); }

  void mainTemplateBuildsItsControls() {
    struct Row {
      int id;
      const char* kind;  // Qt class the control must be
      const char* text;
      bool enabled;
      QRect pixels;  // dialog units through DejaVu Sans 11 px: 7 by 13 base units
    };
    const Row rows[] = {
        {IDC_SOURCE_FOLDER, "QLineEdit", "", true, {68, 41, 284, 23}},
        {IDC_SET_DIRECTORY, "QPushButton", "Set Directory", true, {362, 37, 33, 29}},  // text kept under the bitmap
        {IDC_OUTPUT_FILE, "QLineEdit", "", true, {70, 112, 284, 23}},
        {IDC_GO, "QPushButton", "Quillox!", true, {299, 306, 114, 31}},
        {IDC_REFORMAT, "QCheckBox", "Reformat and Strip HTML Tags", true, {5, 346, 200, 20}},
        {IDC_PROGRESS, "QProgressBar", "", true, {54, 314, 235, 21}},
        {IDC_STATUS, "QLineEdit", "", true, {54, 294, 186, 18}},
        {IDC_START_FILE, "QLineEdit", "", false, {70, 245, 284, 23}},  // disabled by the template
        {IDC_SET_START_FILE, "QPushButton", "Set File Name", false, {362, 244, 33, 28}},
        {IDC_SIGNATURE, "QCheckBox", "Include Signature", true, {338, 345, 121, 23}},
        {IDC_RECURSE, "QCheckBox", "Recurse Subfolders", true, {203, 346, 137, 20}},
    };
    MainTemplateDlg dlg;
    dlg.onInit = [&](MainTemplateDlg& d) {
      QCOMPARE(d.m_hWnd->size(), QSize(466, 380));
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
      QCOMPARE(Child(d, IDC_MODE)->geometry().topLeft(), QPoint(70, 180));
      QVERIFY(!static_cast<QLineEdit*>(Child(d, IDC_STATUS))->hasFrame());
      QVERIFY(static_cast<QLineEdit*>(Child(d, IDC_STATUS))->isReadOnly());
      const QList<QGroupBox*> groups = d.m_hWnd->findChildren<QGroupBox*>();
      QCOMPARE(groups.size(), 4);
      d.EndDialog(IDOK);
    };
    QCOMPARE(dlg.DoModal(), INT_PTR(IDOK));
  }

  void tabOrderIsTemplateOrder() {
    MainTemplateDlg dlg;
    dlg.onInit = [](MainTemplateDlg& d) {
      const int order[] = {IDC_SOURCE_FOLDER, IDC_SET_DIRECTORY, IDC_OUTPUT_FILE, IDC_SET_OUTPUT_FILE, IDC_MODE,
                           IDC_GO,            IDC_REFORMAT,      IDC_START_FILE,  IDC_SET_START_FILE,  IDC_SIGNATURE,
                           IDC_RECURSE};
      for (std::size_t i = 0; i + 1 < std::size(order); ++i)
        QCOMPARE(Child(d, order[i])->nextInFocusChain(), Child(d, order[i + 1]));
      d.EndDialog(IDCANCEL);
    };
    QCOMPARE(dlg.DoModal(), INT_PTR(IDCANCEL));
  }

  void dataExchangeAttachesMembersOnce() {
    MainTemplateDlg dlg;
    dlg.onInit = [](MainTemplateDlg& d) {
      QCOMPARE(d.m_go.m_hWnd, Child(d, IDC_GO));
      QCOMPARE(CWnd::FromHandlePermanent(Child(d, IDC_MODE)), static_cast<CWnd*>(&d.m_mode));
      d.m_mode.AddString("b");
      d.m_mode.AddString("a");
      QCOMPARE(d.m_mode.GetLBText(0), CString("a"));  // sorted by the template's style
      d.UpdateData(TRUE);
      QCOMPARE(d.exchanges, 2);
      QCOMPARE(d.m_go.m_hWnd, Child(d, IDC_GO));
      d.EndDialog(7);
    };
    QCOMPARE(dlg.DoModal(), INT_PTR(7));
    QCOMPARE(dlg.inits, 1);
    QVERIFY(dlg.m_go.m_hWnd == nullptr);  // the controls went with the dialog
    QVERIFY(dlg.m_hWnd == nullptr);

    AboutTemplateDlg about;
    InLoop([&] {
      QCOMPARE(about.m_link.presubclassed, 1);
      QCOMPARE(about.m_link.GetWindowText(), CString("quillox.example"));
      about.EndDialog(IDOK);
    });
    QCOMPARE(about.DoModal(), INT_PTR(IDOK));
  }

  void endingInInitialisationNeverRunsTheLoop() {
    MainTemplateDlg dlg;
    dlg.onInit = [](MainTemplateDlg& d) { d.CDialog::OnOK(); };
    bool loopRan = false;
    InLoop([&] { loopRan = true; });
    QCOMPARE(dlg.DoModal(), INT_PTR(IDOK));
    QVERIFY(!loopRan || CDialog::ModalStack().empty());
    QCOMPARE(dlg.exchanges, 2);  // the base OnOK exchanged data before it ended
    QCoreApplication::processEvents();
  }

  void keysReachTheCommands() {
    // The main template has no OK or Cancel button and an empty OnOK and OnCancel:
    // Enter and Esc reach them and nothing closes.
    MainTemplateDlg dlg;
    InLoop([&] {
      QWidget* box = Child(dlg, IDC_SOURCE_FOLDER);
      box->setFocus();
      QTest::keyClick(box, Qt::Key_Return);
      QTest::keyClick(box, Qt::Key_Escape);
      QCOMPARE(dlg.oks, 1);
      QCOMPARE(dlg.cancels, 1);
      QVERIFY(dlg.InModalLoop());
      // The close box goes through WM_CLOSE to Cancel.
      dlg.m_hWnd->close();
      QCOMPARE(dlg.cancels, 2);
      dlg.EndDialog(IDABORT);
    });
    QCOMPARE(dlg.DoModal(), INT_PTR(IDABORT));

    // The About box's OK is its default button: Enter from anywhere ends it with
    // IDOK; Esc with IDCANCEL.
    for (auto [key, expected] : {std::pair{Qt::Key_Return, IDOK}, std::pair{Qt::Key_Escape, IDCANCEL}}) {
      AboutTemplateDlg about;
      InLoop([&, key = key] { QTest::keyClick(about.m_hWnd, key); });
      QCOMPARE(about.DoModal(), INT_PTR(expected));
    }
  }

  void rightClickAndMenuKeyOpenTheSystemMenu() {
    // The About template has a system menu; its Close item ends the box the way the
    // close box does, through WM_CLOSE and Cancel.
    for (auto reason : {QContextMenuEvent::Mouse, QContextMenuEvent::Keyboard}) {
      AboutTemplateDlg about;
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
        const QPoint at(5, about.m_hWnd->height() - 5);
        QContextMenuEvent event(reason, at, about.m_hWnd->mapToGlobal(at));
        QApplication::sendEvent(about.m_hWnd, &event);
      });
      QCOMPARE(about.DoModal(), INT_PTR(IDCANCEL));
      QVERIFY(menuShown);
    }
  }

  void aboutTemplateShowsItsIconAndTexts() {
    AboutTemplateDlg about;
    InLoop([&] {
      QWidget* w = about.m_hWnd;
      QCOMPARE(w->size(), QSize(411, 138));
      int icons = 0;
      QStringList texts;
      for (QLabel* l : w->findChildren<QLabel*>()) {
        if (!l->pixmap().isNull()) {
          ++icons;
          QCOMPARE(l->geometry(), QRect(19, 28, 32, 32));
        }
        texts << l->text();
      }
      QCOMPARE(icons, 1);
      QVERIFY(texts.contains(QStringLiteral("Quillox Version 1.1")));
      QVERIFY(texts.contains(QStringLiteral("for FAQ and instructions")));
      QVERIFY(static_cast<QPushButton*>(Child(about, IDOK))->isDefault());
      about.EndDialog(IDOK);
    });
    QCOMPARE(about.DoModal(), INT_PTR(IDOK));
  }
};

QUILLOX_QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
