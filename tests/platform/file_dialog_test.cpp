// The Open and Save dialogs, driven by their standard child ids.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "gui_support/dialog_driver.h"
#include "gui_support/pinned_font.h"
#include "platform/controls.h"
#include "platform/file_dialog.h"
#include "platform/interaction.h"

namespace {

using quillox::testing::DriveModal;
using quillox::testing::Item;
using quillox::testing::TypeAndEnter;

// Runs the Open and Save dialogs modally against a small temporary folder tree. Each test builds a
// dialog and hands DriveModal a function that reaches the dialog's children by id, types or
// clicks, and checks the state in between; the test then checks the result code and the path. A
// dialog still open when that function returns ends with IDCANCEL. The tests share the tree made
// by initTestCase and the folder last left with OK, so those that must start at the root set
// m_ofn.initialFolder first.
QStringList ViewTexts(QWidget* d) {
  auto* view = qobject_cast<QListWidget*>(Item(d, lst1));
  QStringList texts;
  for (int i = 0; i < view->count(); ++i) texts << view->item(i)->text();
  return texts;
}

// A dialog that counts its customisation calls.
class Hooked : public CFileDialog {
 public:
  Hooked() : CFileDialog(TRUE, nullptr, nullptr, OFN_HIDEREADONLY, "Pages (*.html)|*.html;*.htm||") {}
  std::vector<CString> folders;
  int inits = 0;
  bool childrenAtInit = false;
  // While this is set OnFileNameOK returns TRUE, which rejects the name and keeps the dialog open.
  // A test clears it to let OK through.
  bool refuse = true;

 protected:
  BOOL OnInitDialog() override {
    CFileDialog::OnInitDialog();
    ++inits;
    // The dialog window and its standard children exist by now.
    childrenAtInit = GetParent() && GetParent()->GetDlgItem(edt1) && GetParent()->GetDlgItem(lst1);
    return TRUE;
  }
  // Runs for the folder the dialog opens in as well as for each later move, so folders.front() is
  // the starting folder.
  void OnFolderChange() override { folders.push_back(GetFolderPath()); }
  BOOL OnFileNameOK() override { return refuse ? TRUE : FALSE; }
};

// A customisation that puts a button of its own beyond the dialog's right edge.
class Widened : public CFileDialog {
 public:
  Widened() : CFileDialog(TRUE) {}
  CButton extra;

 protected:
  BOOL OnInitDialog() override {
    CFileDialog::OnInitDialog();
    CRect r;
    GetParent()->GetClientRect(&r);
    // The left edge lies 20 pixels past the client area and the button is 80 wide, so it can be
    // seen only if the dialog grows after OnInitDialog. Its parent is the dialog window, which is
    // GetParent() here, not this object.
    extra.Create("E&xtra", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(r.right + 20, 10, r.right + 100, 30),
                 GetParent(), 0x0500);
    return TRUE;
  }
};

}  // namespace

class FileDialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir tmp_;
  QString root_;

  QString At(const char* name) const { return root_ + QLatin1Char('/') + QString::fromUtf8(name); }

 private slots:
  void initTestCase() {
    // The canonical path has symbolic links resolved, so it can be compared as text with the paths
    // the dialogs return.
    root_ = QDir(tmp_.path()).canonicalPath();
    // The folder must exist before the loop, because opening sub/draft for writing does not create
    // it.
    QVERIFY(QDir(root_).mkpath(QStringLiteral("sub")));
    for (const char* f : {"existing.txt", "index.html", "page.htm", "notes.md", ".hidden.html", "sub/draft"}) {
      QFile file(At(f));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(QDir::setCurrent(root_));
  }

  void saveDialogAcceptsNames() {
    struct Row {
      const char* typed;
      QList<int> answers;  // to the boxes the dialog asks
      INT_PTR result;
      const char* path;    // expected GetPathName, relative to the folder
      int boxes;
      const char* why;
    };
    // The extension is added before the disk is checked. "existing" becomes existing.txt, which is
    // there, so the prompt appears and IDNO leaves the dialog open. "sub/draft" becomes
    // sub/draft.txt, which is not there, so no box appears although sub/draft itself exists.
    const Row rows[] = {
        {"out", {}, IDOK, "out.txt", 0, "a name without extension gets the default one"},
        {"out.dat", {}, IDOK, "out.dat", 0, "a name with its own extension keeps it"},
        {"sub/deeper", {}, IDOK, "sub/deeper.txt", 0, "relative to the folder shown"},
        {"sub/../kb", {}, IDOK, "kb.txt", 0, "the path returned names the file once, without .."},
        {"./sub/./x", {}, IDOK, "sub/x.txt", 0, "nor ."},
        {"existing.txt", {IDYES}, IDOK, "existing.txt", 1, "replacing needs a yes"},
        {"existing", {IDNO}, IDCANCEL, "", 1, "a no keeps the dialog open"},
        {"sub/draft", {}, IDOK, "sub/draft.txt", 0, "an existing file of the name as typed changes nothing"},
        {"nowhere/out", {}, IDCANCEL, "", 1, "a folder that does not exist is reported"},
    };
    for (const Row& row : rows) {
      // A new seam for each row keeps the answers and the count of boxes from carrying over.
      RecordedInteraction seam;
      for (int a : row.answers) seam.answers.push_back(a);
      CFileDialog dlg(FALSE, "txt", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST,
                      "Quillox Files (*.txt)|*.txt|All Files (*.*)|*.*||");
      dlg.m_ofn.initialFolder = ToBytes(root_);  // not where the row before was accepted
      const INT_PTR result = DriveModal(dlg, [&](QWidget* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Save As"));
        TypeAndEnter(d, edt1, QString::fromUtf8(row.typed));
      });
      QVERIFY2(result == row.result, row.why);
      if (row.result == IDOK) QCOMPARE(dlg.GetPathName(), ToBytes(At(row.path)));
      QVERIFY2(static_cast<int>(seam.boxes.size()) == row.boxes, row.why);
    }
  }

  void filtersShowFoldersAndMatchingFilesOnly() {
    CFileDialog dlg(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "Pages (*.html;*.htm)|*.html;*.htm|All Files (*.*)|*.*||");
    dlg.m_ofn.initialFolder = ToBytes(root_);
    DriveModal(dlg, [&](QWidget* d) {
      // The folder comes first although no pattern matches it, and .hidden.html is left out
      // although *.html would.
      QCOMPARE(ViewTexts(d), (QStringList{"sub", "index.html", "page.htm"}));
      auto* types = qobject_cast<QComboBox*>(Item(d, cmb1));
      QCOMPARE(types->count(), 2);
      types->setCurrentIndex(1);
      // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the test
      // emits it itself.
      emit types->activated(1);
      QCOMPARE(ViewTexts(d), (QStringList{"sub", "existing.txt", "index.html", "notes.md", "page.htm"}));
      TypeAndEnter(d, edt1, QStringLiteral("*.md"));  // a typed pattern filters too
      QCOMPARE(ViewTexts(d), (QStringList{"sub", "notes.md"}));
    });
  }

  void openDialogTakesAFileFromTheViewOrTheBox() {
    CFileDialog dlg(TRUE, "*.*", nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "All (*.*)|*.*||");
    dlg.m_ofn.initialFolder = ToBytes(root_);
    const INT_PTR result = DriveModal(dlg, [&](QWidget* d) {
      auto* view = qobject_cast<QListWidget*>(Item(d, lst1));
      const QList<QListWidgetItem*> found = view->findItems(QStringLiteral("notes.md"), Qt::MatchExactly);
      QCOMPARE(found.size(), 1);
      // visualItemRect is in viewport coordinates, which is why the clicks go to view->viewport()
      // and not to the view.
      const QPoint at = view->visualItemRect(found[0]).center();
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
      QCOMPARE(Item(d, edt1)->property("text").toString(), QStringLiteral("notes.md"));  // a file's name goes to the box
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
    });
    QCOMPARE(result, INT_PTR(IDOK));
    QCOMPARE(dlg.GetPathName(), ToBytes(At("notes.md")));

    // A name that does not exist is taken as it is: a wildcard default extension adds nothing.
    CFileDialog typed(TRUE, "*.*", nullptr, OFN_HIDEREADONLY, "All (*.*)|*.*||");
    typed.m_ofn.initialFolder = ToBytes(root_);
    // The flags do not include OFN_FILEMUSTEXIST, so the missing file is accepted.
    QCOMPARE(DriveModal(typed, [](QWidget* d) { TypeAndEnter(d, edt1, QStringLiteral("new")); }), INT_PTR(IDOK));
    QCOMPARE(typed.GetPathName(), ToBytes(At("new")));
  }

  void customisationPointsRunInOrder() {
    Hooked dlg;
    dlg.m_ofn.initialFolder = ToBytes(root_);
    const INT_PTR result = DriveModal(dlg, [&](QWidget* d) {
      QCOMPARE(dlg.inits, 1);
      QVERIFY(dlg.childrenAtInit);
      // The starting folder has been reported once before the test's function runs.
      QCOMPARE(dlg.folders, std::vector<CString>{ToBytes(root_)});
      TypeAndEnter(d, edt1, QStringLiteral("sub"));  // a folder's name browses into it
      QCOMPARE(dlg.folders.back(), ToBytes(At("sub")));
      QCOMPARE(Item(d, edt1)->property("text").toString(), QString());
      TypeAndEnter(d, edt1, QStringLiteral(".."));
      TypeAndEnter(d, edt1, QStringLiteral("index.html"));  // refused by OnFileNameOK
      QVERIFY(d->isVisible());
      dlg.refuse = false;
      TypeAndEnter(d, edt1, QStringLiteral("index.html"));
    });
    QCOMPARE(result, INT_PTR(IDOK));
    // The three entries are root_, sub and root_ again after "..". The refused name and the
    // accepted one add none.
    QCOMPARE(dlg.folders.size(), 3u);
    QCOMPARE(dlg.GetPathName(), ToBytes(At("index.html")));
    QVERIFY(dlg.GetFolderPath().empty());  // no folder once the dialog is closed
  }

  // Every file dialog opens where the last one was left with OK; a cancelled one
  // changes nothing; the current directory never moves.
  void theNextDialogOpensWhereTheLastOneWasAccepted() {
    const QString here = QDir::currentPath();
    CFileDialog save(FALSE, "txt", nullptr, OFN_HIDEREADONLY, "All (*.*)|*.*||");
    // The name is relative to the folder the dialog opens in. No initial folder is set, so this
    // builds on root_ being where customisationPointsRunInOrder ended with OK, and on the slots
    // running in the order they are declared.
    QCOMPARE(DriveModal(save, [](QWidget* d) { TypeAndEnter(d, edt1, QStringLiteral("sub/new")); }), INT_PTR(IDOK));

    Hooked opened;
    opened.refuse = false;
    QCOMPARE(DriveModal(opened, [](QWidget* d) {
               TypeAndEnter(d, edt1, QStringLiteral(".."));  // left here, but cancelled
               QTest::mouseClick(Item(d, IDCANCEL), Qt::LeftButton);
             }),
             INT_PTR(IDCANCEL));
    QCOMPARE(opened.folders.front(), ToBytes(At("sub")));

    Hooked again;
    DriveModal(again, [](QWidget*) {});
    // Still sub, although the cancelled dialog had moved up to root_.
    QCOMPARE(again.folders.front(), ToBytes(At("sub")));
    QCOMPARE(QDir::currentPath(), here);
  }

  // A folder whose name is not valid UTF-8 is listed (shown with a replacement
  // character) and browsed into by its very bytes.
  void aFolderNameThatIsNotUtf8IsListedAndOpened() {
    // A lone E9 byte starts a UTF-8 sequence that never finishes, so decoding the name gives
    // U+FFFD in its place.
    const std::string odd = ToBytes(root_) + "/caf\xE9";
    QVERIFY(std::filesystem::create_directory(odd));
    Hooked dlg;
    dlg.m_ofn.initialFolder = ToBytes(root_);
    DriveModal(dlg, [&](QWidget* d) {
      auto* view = qobject_cast<QListWidget*>(Item(d, lst1));
      const QList<QListWidgetItem*> found = view->findItems(QStringLiteral("caf\uFFFD"), Qt::MatchExactly);
      QCOMPARE(found.size(), 1);
      view->setCurrentItem(found[0]);
      QTest::keyClick(view, Qt::Key_Return);
      // Had the path been rebuilt from the text shown, it would end in the bytes EF BF BD and name
      // a folder that does not exist.
      QCOMPARE(dlg.folders.back(), odd);
    });
    std::filesystem::remove(odd);
  }

  void aCustomisationsControlsFitInTheDialog() {
    Widened dlg;
    DriveModal(dlg, [&](QWidget* d) {
      QVERIFY(d->rect().contains(dlg.extra.m_hWnd->geometry()));
      // QRect::right() is x + width - 1, so adding 1 gives the button's outer edge. The list's x
      // is the left margin, and at least as much must remain on the right.
      QVERIFY(d->width() >= dlg.extra.m_hWnd->geometry().right() + 1 + Item(d, lst1)->x());
    });
  }
};

QUILLOX_QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
