// The folder picker, driven through its real dialog by its control ids.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>

#include "gui_support/dialog_driver.h"
#include "gui_support/layout_checks.h"
#include "gui_support/pinned_font.h"
#include "platform/interaction.h"
#include "ui/folder_dialog.h"

namespace {

using quillox::testing::DriveModal;
using quillox::testing::Item;
using quillox::testing::LayoutFaults;
using quillox::testing::TypeAndEnter;

// Each test below builds a CFolderDialog, hands it to DriveModal and does its typing, clicking and
// checking in the callback, while the dialog is up. These helpers find one control by its id and
// cast it with qobject_cast, which gives null when the control is of another class. All tests
// share the tree under root_, which initTestCase fills and makes the current directory. A test
// that adds folders therefore has to take them away again, or the exact lists expected elsewhere
// no longer match.
QLineEdit* NameBox(QWidget* d) { return qobject_cast<QLineEdit*>(Item(d, edt1)); }
QComboBox* FolderBox(QWidget* d) { return qobject_cast<QComboBox*>(Item(d, CFolderDialog::kFolders)); }
QListWidget* FileList(QWidget* d) { return qobject_cast<QListWidget*>(Item(d, CFolderDialog::kFileList)); }
QListWidget* View(QWidget* d) { return qobject_cast<QListWidget*>(Item(d, lst1)); }
QCheckBox* ShowFiles(QWidget* d) { return qobject_cast<QCheckBox*>(Item(d, CFolderDialog::kShowFiles)); }

// Keeps the order of the rows, so comparing with a fixed list checks the sorting as well as the
// contents.
QStringList Texts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text();
  return texts;
}

// From top to bottom, so the folder added last, which the box puts on top, comes first.
QStringList Entries(const QComboBox* box) {
  QStringList texts;
  for (int i = 0; i < box->count(); ++i) texts << box->itemText(i);
  return texts;
}

}  // namespace

class FolderDialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir tmp_;
  // Canonical, because the current directory is reported with its symbolic links resolved. With a
  // temporary folder reached through a link, the paths the picker shows would otherwise differ
  // from the expected ones.
  QString root_;
  QString start_;

 private slots:
  // Docs and docs differ only in case, so the tree needs a case-sensitive file system: elsewhere
  // the second mkpath would find the first folder and the view would show three folders, not four.
  // The dot file is there to be left out of the file list.
  void initTestCase() {
    QVERIFY(tmp_.isValid());
    root_ = QDir(tmp_.path()).canonicalPath();
    for (const char* d : {"alpha", "beta", "Docs", "docs"}) QVERIFY(QDir(root_).mkpath(QString::fromUtf8(d)));
    for (const char* f : {"top.txt", "alpha/b.html", "alpha/a.txt", "alpha/.hidden"}) {
      QFile file(root_ + QLatin1Char('/') + QString::fromUtf8(f));
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    // The picker opens where the platform's dialog starts: the current directory.
    start_ = QDir::currentPath();
    QVERIFY(QDir::setCurrent(root_));
  }
  // Leaves the tree before deleting it, so the process does not stay in a folder that is gone.
  void cleanupTestCase() {
    QDir::setCurrent(start_);
    // Qt cannot name the folders that are not UTF-8, so its own removal leaves them.
    std::filesystem::remove_all(QFile::encodeName(tmp_.path()).toStdString());
  }

  void opensWithTheAddedControlsArrangedAndTheFileListHidden() {
    // A new picker each round: anything the second one remembers of the first must have been kept
    // outside the object.
    for (int opening = 0; opening < 2; ++opening) {
      CFolderDialog picker("Select Directory");
      DriveModal(picker, [&](QWidget* d) {
        QCOMPARE(d->windowTitle(), QStringLiteral("Select Directory"));
        QVERIFY(!ShowFiles(d)->isChecked());
        QVERIFY(FileList(d)->isHidden());
        // The standard OK button is out of sight but still the default. The button the user sees
        // is kAccept: entering a text in the name box browses and leaves the dialog up, while a
        // click on kAccept ends it with IDOK.
        QVERIFY(Item(d, IDOK)->isHidden());
        QVERIFY(static_cast<QPushButton*>(Item(d, IDOK))->isDefault());
        QVERIFY(Item(d, cmb1)->isHidden());
        QCOMPARE(static_cast<QLabel*>(Item(d, stc3))->text(), QStringLiteral("&Type here:"));
        QCOMPARE(static_cast<QLabel*>(Item(d, stc2))->text(), QStringLiteral("&Selected:"));
        // The buddy is what the label's mnemonic moves the focus to.
        QCOMPARE(static_cast<QLabel*>(Item(d, stc2))->buddy(), static_cast<QWidget*>(FolderBox(d)));
        // The folder view shows folders only, hidden ones never.
        QStringList folders = Texts(View(d));
        // Sorting takes the view's own order out of the check. QStringList sorts by character
        // code, which puts the capital D before the small letters.
        folders.sort();
        QCOMPARE(folders, (QStringList{"Docs", "alpha", "beta", "docs"}));

        QCOMPARE(LayoutFaults(d), QStringList());
        // The folder box stands under the name box, as wide; "&OK" and Cancel side by side.
        const QRect name = Item(d, edt1)->geometry();
        const QRect ok = Item(d, CFolderDialog::kAccept)->geometry();
        const QRect cancel = Item(d, IDCANCEL)->geometry();
        QCOMPARE(FolderBox(d)->x(), name.x());
        QCOMPARE(FolderBox(d)->width(), name.width());
        QVERIFY(FolderBox(d)->y() > name.bottom());
        QCOMPARE(ok.y(), cancel.y());
        QVERIFY(ok.right() < cancel.left());
        // Every added control draws with the dialog's own font.
        for (int id : {CFolderDialog::kShowFiles, CFolderDialog::kAccept, CFolderDialog::kFolders,
                       CFolderDialog::kFileList})
          QCOMPARE(Item(d, id)->font(), d->font());
        QVERIFY(FolderBox(d)->lineEdit()->isReadOnly());
        // Tab runs as the controls are laid out: the look-in row, the view, the name
        // row, the folder row.
        QStringList order;
        QWidget* start = Item(d, cmb2);
        start->setFocus();
        // Walks Qt's focus ring once, ending when the next widget is the first again. Eight stops
        // are expected, so the cap of 12 cannot hide a ninth.
        for (QWidget* w = start; order.size() < 12; w = w->nextInFocusChain()) {
          // Only direct children count: the ring also holds inner widgets, such as the line edit
          // of a combo box. Hidden controls drop out, which is why the file list is not among the
          // expected stops. The object names are the control ids in decimal.
          if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus) && w->parentWidget() == d)
            order << w->objectName();
          if (w->nextInFocusChain() == start) break;
        }
        const QStringList expected = {QString::number(cmb2), QString::number(kFileDialogUpButton),
                                      QString::number(lst1), QString::number(edt1),
                                      QString::number(CFolderDialog::kShowFiles), QString::number(CFolderDialog::kFolders),
                                      QString::number(CFolderDialog::kAccept), QString::number(IDCANCEL)};
        QCOMPARE(order, expected);
        // A screen reader names the boxes by the labels they now have.
        QCOMPARE(Item(d, edt1)->accessibleName(), QStringLiteral("Type here:"));
        // The ampersand of the mnemonic is not part of the name: "&Selected:" becomes "Selected:".
        QCOMPARE(FolderBox(d)->accessibleName(), QStringLiteral("Selected:"));
        // Each opening checks the box before it is cancelled; the next must still
        // open clear, and its first click must show the list.
        QTest::mouseClick(ShowFiles(d), Qt::LeftButton);
        QVERIFY(FileList(d)->isVisible());
        // Checked a second time because the file list now takes part of the view's room.
        QCOMPARE(LayoutFaults(d), QStringList());
      });
    }
  }

  void typedFolderBrowsesAndGoesOnTopOfTheFolderBox() {
    RecordedInteraction seam;
    CFolderDialog picker("Select Directory");
    DriveModal(picker, [&](QWidget* d) {
      QCOMPARE(FolderBox(d)->currentText(), root_);
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/alpha"));
      QCOMPARE(picker.GetFolderPath(), ToBytes(root_ + QStringLiteral("/alpha")));
      QCOMPARE(FolderBox(d)->currentText(), root_ + QStringLiteral("/alpha"));
      // value(0) gives an empty string for an empty list, so a box without entries fails the
      // comparison instead of stopping the program.
      QCOMPARE(Entries(FolderBox(d)).value(0), root_ + QStringLiteral("/alpha"));
      QVERIFY(NameBox(d)->text().isEmpty());
      // A relative name is taken inside the folder shown.
      TypeAndEnter(d, edt1, QStringLiteral(".."));
      // The dots are resolved before the path is shown: the box reads root_, not root_/alpha/..
      QCOMPARE(FolderBox(d)->currentText(), root_);
      QVERIFY(seam.beeps.empty());
    });
  }

  // Going back to a listed folder adds no entry: beta, root_ and beta again leave two. Docs makes
  // three, and docs then matches Docs without regard to case, so the count stays at three.
  void eachFolderIsListedOnceWhateverItsCase() {
    CFolderDialog picker("Select Directory");
    DriveModal(picker, [&](QWidget* d) {
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/beta"));
      TypeAndEnter(d, edt1, root_);
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/beta"));
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/Docs"));
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/docs"));  // another folder, same letters
      QCOMPARE(Entries(FolderBox(d)), (QStringList{root_ + "/Docs", root_ + "/beta", root_}));
      // The box is editable, so currentText is its edit line and not the entry. It names the
      // folder really shown, docs, while the entry keeps the spelling Docs.
      QCOMPARE(FolderBox(d)->currentText(), root_ + QStringLiteral("/docs"));
    });
  }

  void refusedTextsOnlyBeep() {
    struct Row {
      QString text;
      const char* why;
    };
    const Row rows[] = {
        {QStringLiteral("top.txt"), "a file is no folder"},
        {QStringLiteral("missing"), "nothing of that name"},
        {QStringLiteral("*.txt"), "a pattern other than the folder filter"},
        {QString(), "an empty box"},
    };
    RecordedInteraction seam;
    CFolderDialog picker("Select Directory");
    const INT_PTR result = DriveModal(picker, [&](QWidget* d) {
      for (const Row& row : rows) {
        // Cleared for each row, so the comparison below demands exactly one beep from this row
        // alone.
        seam.beeps.clear();
        TypeAndEnter(d, edt1, row.text);
        QVERIFY2(seam.beeps == std::vector<UINT>{MB_ICONHAND}, row.why);
        // A refused text leaves the picker in the folder where it was.
        QCOMPARE(picker.GetFolderPath(), ToBytes(root_));
        QVERIFY2(d->isVisible(), row.why);
      }
      QVERIFY(seam.boxes.empty());
    });
    // The callback never closes the dialog, so the run ends as cancelled.
    QCOMPARE(result, INT_PTR(IDCANCEL));
  }

  void choosingAFolderBoxEntryBrowsesThere() {
    CFolderDialog picker("Select Directory");
    DriveModal(picker, [&](QWidget* d) {
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/alpha"));
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/beta"));
      QComboBox* box = FolderBox(d);
      QCOMPARE(Entries(box), (QStringList{root_ + "/beta", root_ + "/alpha", root_}));
      // What the open list does when the user clicks its second entry.
      box->setCurrentIndex(1);
      // Setting the index from code does not emit activated, which Qt keeps for choices made by
      // the user, so the test sends it itself.
      emit box->activated(1);
      QCOMPARE(picker.GetFolderPath(), ToBytes(root_ + QStringLiteral("/alpha")));
      QCOMPARE(box->currentText(), root_ + QStringLiteral("/alpha"));
      QVERIFY(NameBox(d)->text().isEmpty());
    });
  }

  void showFilesNarrowsTheViewAndListsTheFiles() {
    CFolderDialog picker("Select Directory");
    DriveModal(picker, [&](QWidget* d) {
      QWidget* view = Item(d, lst1);
      // Taken before the box is checked: the view gives up 130 pixels of this width to the file
      // list and must have all of them back once the box is cleared.
      const int width = view->width();
      QTest::mouseClick(ShowFiles(d), Qt::LeftButton);
      QVERIFY(ShowFiles(d)->isChecked());
      QCOMPARE(view->width(), width - 130);
      QVERIFY(FileList(d)->isVisible());
      QCOMPARE(Texts(FileList(d)), QStringList{"top.txt"});
      QCOMPARE(View(d)->count(), 4);  // still the folders only
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/alpha"));
      QCOMPARE(Texts(FileList(d)), (QStringList{"a.txt", "b.html"}));  // sorted, hidden left out
      // Back to the starting folder, so the picture shows the tree's top level.
      TypeAndEnter(d, edt1, root_);
      // The picture in docs/ is this very window.
      d->grab().save(QStringLiteral(QUILLOX_BINARY_DIR "/folder_picker.png"));
      QTest::mouseClick(ShowFiles(d), Qt::LeftButton);
      QVERIFY(!ShowFiles(d)->isChecked());
      QCOMPARE(view->width(), width);
      QVERIFY(FileList(d)->isHidden());
    });
  }

  // Two folders whose names are not valid UTF-8 show alike ("caf" and a replacement
  // character); each is listed, kept apart in the folder box, and handed on by its bytes.
  void foldersNamedInBytesThatAreNotUtf8ArePickedAsTheyAre() {
    const std::string alpha = ToBytes(root_) + "/alpha";
    // A lone byte E9 or E8 is no complete UTF-8 sequence, so both names decode to the same text.
    // The folders lie under alpha to keep root_ at the four folders other tests count.
    const std::string acute = alpha + "/caf\xE9";  // Latin-1 e acute
    const std::string grave = alpha + "/caf\xE8";  // Latin-1 e grave
    // create_directory returns false for a folder that already exists, so a leftover from before
    // fails here.
    QVERIFY(std::filesystem::create_directory(acute));
    QVERIFY(std::filesystem::create_directory(grave));
    CFolderDialog picker("Select Directory");
    const INT_PTR result = DriveModal(picker, [&](QWidget* d) {
      TypeAndEnter(d, edt1, root_ + QStringLiteral("/alpha"));
      const QList<QListWidgetItem*> shown = View(d)->findItems(QStringLiteral("caf\uFFFD"), Qt::MatchExactly);
      QCOMPARE(shown.size(), 2);
      for (int i : {0, 1}) {
        // Looked up afresh in each round: the view has been to another folder and back since, so
        // the items in shown may no longer exist.
        View(d)->setCurrentItem(View(d)->findItems(QStringLiteral("caf\uFFFD"), Qt::MatchExactly)[i]);
        QTest::keyClick(View(d), Qt::Key_Return);
        TypeAndEnter(d, edt1, root_ + QStringLiteral("/alpha"));
      }
      QCOMPARE(FolderBox(d)->count(), 4);  // both odd folders, alpha, the start
      // Qt's texts are the same for both entries. The CComboBox wrapper is asked instead, as its
      // strings carry the bytes that tell the two apart.
      auto* box = static_cast<CComboBox*>(CWnd::FromHandle(FolderBox(d)));
      QVERIFY(box->FindStringExact(-1, acute.c_str()) != box->FindStringExact(-1, grave.c_str()));
      // The odd folders may have been listed in either order, so the entry is found by its bytes;
      // the next line confirms the choice.
      const int acuteEntry = box->GetLBText(0) == acute ? 0 : 1;
      QCOMPARE(box->GetLBText(acuteEntry), acute);
      FolderBox(d)->setCurrentIndex(acuteEntry);
      emit FolderBox(d)->activated(acuteEntry);
      QCOMPARE(picker.GetFolderPath(), acute);
      QTest::mouseClick(Item(d, CFolderDialog::kAccept), Qt::LeftButton);
    });
    QCOMPARE(result, INT_PTR(IDOK));
    QCOMPARE(picker.GetFolder(), acute);
    // Removed here so that alpha holds only its files again.
    std::filesystem::remove(acute);
    std::filesystem::remove(grave);
  }

  // GetFolder is asked after the dialog has closed. Both halves browse to beta first, so what
  // differs is only the button: IDOK keeps the folder, IDCANCEL leaves the result empty although a
  // folder was shown.
  void okReturnsTheFolderShownAndCancelReturnsNothing() {
    {
      CFolderDialog picker("Select Directory");
      const INT_PTR result = DriveModal(picker, [&](QWidget* d) {
        TypeAndEnter(d, edt1, root_ + QStringLiteral("/beta"));
        QTest::mouseClick(Item(d, CFolderDialog::kAccept), Qt::LeftButton);
      });
      QCOMPARE(result, INT_PTR(IDOK));
      QCOMPARE(picker.GetFolder(), ToBytes(root_ + QStringLiteral("/beta")));
    }
    {
      CFolderDialog picker("Select Directory");
      const INT_PTR result = DriveModal(picker, [&](QWidget* d) {
        TypeAndEnter(d, edt1, root_ + QStringLiteral("/beta"));
        QTest::mouseClick(Item(d, IDCANCEL), Qt::LeftButton);
      });
      QCOMPARE(result, INT_PTR(IDCANCEL));
      QVERIFY(picker.GetFolder().empty());
    }
  }
};

QUILLOX_QTEST_MAIN(FolderDialogTest)
#include "folder_dialog_test.moc"
