// The main dialog, driven by its control ids on the offscreen platform: its state at
// start, the mode combo and the detection, the browse buttons answered through their
// dialogs, the go command with its progress, statuses, enabling and messages, the
// About box and a close during a run, and the start-up failures of quillox.ini.

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QLabel>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "discovery/config_search.h"
#include "discovery/extension_list.h"
#include "gui_support/layout_checks.h"
#include "gui_support/pinned_font.h"
#include "gui_support/poller.h"
#include "platform/interaction.h"
#include "platform/menu.h"
#include "platform/resources.h"
#include "res/resource_ids.h"
#include "res/resources.h"
#include "ui/preprocessor_app.h"
#include "ui/folder_dialog.h"
#include "ui/preprocessor_dlg.h"

// What the window holds but never shows.
class PreprocessorDlgPeer {
 public:
  static const quillox::SourceFileSet& Files(const CPreprocessorDlg& dlg) { return dlg.files_; }
};

// The program's one application object: the run pumps through it and the Help
// command goes to it. Each pump ends in its idle processing, from count 0, where a
// test may look at the window as the pump leaves it.
class PumpedApp : public CPreprocessorApp {
 public:
  std::function<void()> onPump;
  BOOL OnIdle(LONG count) override {
    if (count == 0 && onPump) onPump();
    return CPreprocessorApp::OnIdle(count);
  }
};
PumpedApp theApp;

namespace {

using quillox::testing::LayoutFaults;
using quillox::testing::Poller;

const char* const kErrorTitle = "Quillox Error !";
const char* const kInfoTitle = "Quillox Information";

// Every control the go command disables, in the order it does so.
const std::vector<int> kRunInputs = {IDC_SET_DIRECTORY, IDC_SET_OUTPUT_FILE, IDC_GO,      IDC_REFORMAT, IDC_MODE,
                                     IDC_SET_START_FILE, IDC_SIGNATURE,      IDC_RECURSE, IDC_CHARSET};

template <class W>
W* Control(CPreprocessorDlg& dlg, int id) {
  CWnd* wnd = dlg.GetDlgItem(id);
  return wnd ? qobject_cast<W*>(wnd->Widget()) : nullptr;
}

QString Text(CPreprocessorDlg& dlg, int id) { return ToQString(dlg.GetDlgItemText(id)); }
void SetText(CPreprocessorDlg& dlg, int id, const QString& text) { dlg.SetDlgItemText(id, ToBytes(text)); }
bool Enabled(CPreprocessorDlg& dlg, int id) { return dlg.GetDlgItem(id)->Widget()->isEnabled(); }

// The user picks a mode entry with the keyboard, which is what sends the notification.
void ChooseMode(CPreprocessorDlg& dlg, int index) {
  auto* combo = Control<QComboBox>(dlg, IDC_MODE);
  QTest::keyClick(combo, index == 0 ? Qt::Key_Up : Qt::Key_Down);
}

void Click(CPreprocessorDlg& dlg, int id) { Control<QPushButton>(dlg, id)->click(); }
void Uncheck(CPreprocessorDlg& dlg, int id) {
  auto* box = Control<QCheckBox>(dlg, id);
  if (box->isChecked()) box->click();
}

void WriteFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

QByteArray ReadFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList ChapterHeaders(const QByteArray& import) {
  QStringList headers;
  for (const QByteArray& line : import.split('\n'))
    if (line.startsWith("<new>")) headers << QString::fromUtf8(line.mid(5));
  return headers;
}

QWidget* TopLevel(const char* name) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->objectName() == QLatin1String(name)) return w;
  return nullptr;
}

// A visible dialog window holding a child with this id: how a file dialog is found.
QWidget* DialogWithChild(int id) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->isVisible() && w->findChild<QWidget*>(QString::number(id))) return w;
  return nullptr;
}

// Types a path into a file dialog's name box and presses Enter.
void TypeAndEnterPath(QWidget* dialog, const QString& path) {
  auto* name = dialog->findChild<QLineEdit*>(QString::number(edt1));
  name->setText(path);
  QTest::keyClick(name, Qt::Key_Return);
}

// quillox-cli in the current folder, its arguments as bytes (QProcess would convert
// them through QString); its exit status, or -1.
int RunConsoleTool(std::vector<std::string> args) {
  args.insert(args.begin(), QUILLOX_CLI);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Whether every item of `seen` is in `all`, in the same order.
template <class T>
bool InOrderWithin(const QList<T>& seen, const QList<T>& all) {
  qsizetype at = 0;
  for (const T& item : seen) {
    while (at < all.size() && all[at] != item) ++at;
    if (at++ == all.size()) return false;
  }
  return true;
}

// Counts a widget's paints.
class PaintCount : public QObject {
 public:
  explicit PaintCount(QWidget* widget) { widget->installEventFilter(this); }
  int paints = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// Records which inputs change their enabled state, in order.
class EnableLog : public QObject {
 public:
  explicit EnableLog(CPreprocessorDlg& dlg) {
    for (int id : kRunInputs) dlg.GetDlgItem(id)->Widget()->installEventFilter(this);
  }
  std::vector<std::pair<int, bool>> changes;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::EnabledChange) {
      auto* w = static_cast<QWidget*>(watched);
      changes.emplace_back(w->objectName().toInt(), w->isEnabled());
    }
    return false;
  }
};

// Boxes answered at once, each also shown to `onBox` while it is up.
class Boxes : public RecordedInteraction {
 public:
  std::function<void(const MessageBoxRequest&)> onBox;
  int MessageBox(const MessageBoxRequest& request) override {
    if (onBox) onBox(request);
    return RecordedInteraction::MessageBox(request);
  }
  QStringList Texts() const {
    QStringList texts;
    for (const MessageBoxRequest& box : boxes) texts << ToQString(box.text);
    return texts;
  }
};

// Whether the dialog's window is up: one that initialisation ended never shows.
bool Showing(CDialog& dlg) { return dlg.m_hWnd && dlg.m_hWnd->isVisible(); }

// Shows the dialog modally; `body` runs inside its loop, then the dialog is closed.
INT_PTR RunDialog(CPreprocessorDlg& dlg, const std::function<void()>& body) {
  bool ran = false;
  QTimer::singleShot(0, [&] {
    ran = true;
    if (!Showing(dlg)) return;
    body();
    if (Showing(dlg)) ::SendMessage(dlg.m_hWnd, WM_CLOSE);
  });
  theApp.m_pMainWnd = &dlg;
  const INT_PTR result = dlg.DoModal();
  theApp.m_pMainWnd = nullptr;
  if (!ran) QCoreApplication::processEvents();
  return result;
}

}  // namespace

class PreprocessorDlgTest : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir* dir_ = nullptr;
  QString previous_;

  QString Path(const QString& name) const { return dir_->filePath(name); }

  // A site of three pages, one of them the default start file, and a page whose
  // extension is not listed.
  void MakeSite() {
    WriteFile(Path("site/a.html"), "<p>Alpha</p>\n");
    WriteFile(Path("site/index.html"), "<p>Home</p>\n");
    WriteFile(Path("site/sub/b.htm"), "<p>Beta</p>\n");
    WriteFile(Path("site/notes.txt"), "not a page\n");
  }

 private slots:
  void initTestCase() {
    // As in the program: hiding the last window must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    RegisterResources();
  }

  void init() {
    dir_ = new QTemporaryDir;
    QVERIFY(dir_->isValid());
    previous_ = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    WriteFile(Path("quillox.ini"), "html\r\nhtm\r\n");
    WriteFile(Path("signature.txt"), "Signed\r\n");
  }

  void cleanup() {
    for (QWidget* w : QApplication::topLevelWidgets()) w->close();
    QDir::setCurrent(previous_);
    // Qt cannot name the folders that are not UTF-8, so its own removal leaves them.
    std::filesystem::remove_all(QFile::encodeName(dir_->path()).toStdString());
    delete dir_;
    dir_ = nullptr;
  }

  void stateAtStart() {
    Boxes seam;
    CPreprocessorDlg dlg;
    RunDialog(dlg, [&] {
      QCOMPARE(ToQString(dlg.GetWindowText()), QStringLiteral("Quillox - LX Pre-processor"));
      auto* combo = Control<QComboBox>(dlg, IDC_MODE);
      QCOMPARE(combo->count(), 2);
      QCOMPARE(combo->itemText(0), QStringLiteral("Maintain file sort order"));
      QCOMPARE(combo->itemText(1), QStringLiteral("Specify start file (initial Lectorix chapter)"));
      QCOMPARE(combo->currentIndex(), 0);
      QVERIFY(!Enabled(dlg, IDC_START_FILE));
      QVERIFY(!Enabled(dlg, IDC_SET_START_FILE));
      for (int id : {IDC_REFORMAT, IDC_RECURSE, IDC_SIGNATURE}) QVERIFY(Control<QCheckBox>(dlg, id)->isChecked());
      QCOMPARE(Control<QProgressBar>(dlg, IDC_PROGRESS)->value(), 0);
      QCOMPARE(Control<QProgressBar>(dlg, IDC_PROGRESS)->maximum(), 100);
      QCOMPARE(Text(dlg, IDC_STATUS), QString());
      QVERIFY(!dlg.ReadOptions().startFileMode);
      QCOMPARE(dlg.StartupFolder(), ToBytes(dir_->path()));

      CMenu* menu = dlg.GetSystemMenu(FALSE);
      QVERIFY(menu);
      const std::vector<CMenu::Item>& items = menu->Items();
      QVERIFY(items.size() >= 2);
      QVERIFY(items[items.size() - 2].flags & MF_SEPARATOR);
      QCOMPARE(items.back().id, CPreprocessorDlg::kAboutCommand);
      QCOMPARE(items.back().text, CString("&About Quillox..."));

      // The template's frame: a minimise box, no maximise box, no sizing border.
      const Qt::WindowFlags flags = dlg.Widget()->windowHandle()->flags();
      QVERIFY(flags & Qt::WindowMinimizeButtonHint);
      QVERIFY(flags & Qt::WindowCloseButtonHint);
      QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
      QCOMPARE(dlg.Widget()->minimumSize(), dlg.Widget()->maximumSize());

      QVERIFY(!dlg.Widget()->windowIcon().isNull());
      for (int id : {IDC_SET_DIRECTORY, IDC_SET_OUTPUT_FILE, IDC_SET_START_FILE})
        QVERIFY(!Control<QPushButton>(dlg, id)->icon().isNull());
      QCOMPARE(dlg.Widget()->focusWidget(), dlg.GetDlgItem(IDC_SOURCE_FOLDER)->Widget());
      QVERIFY(seam.boxes.empty());

      // The window at its real size, the template's in dialog units, as a user
      // sees it with the two paths chosen.
      SetText(dlg, IDC_SOURCE_FOLDER, "/home/reader/books/skerry-point");
      SetText(dlg, IDC_OUTPUT_FILE, "/home/reader/books/skerry-point.txt");
      // 266 by 250 dialog units in the pinned font, whose base units are 7 by 13 pixels.
      const QImage shot = dlg.Widget()->grab().toImage();
      QCOMPARE(shot.size(), QSize(466, 406));
      const QByteArray target = qgetenv("QUILLOX_SCREENSHOT");
      if (!target.isEmpty()) QVERIFY(shot.save(QDir(QUILLOX_SOURCE_DIR).absoluteFilePath(QString::fromLocal8Bit(target))));
    });
  }

  // The book's character set: its entries, the first by default, a mnemonic and a tip,
  // and the entry chosen is what the go command reads, as it reads the check boxes.
  void characterSetCombo() {
    Boxes seam;
    CPreprocessorDlg dlg;
    RunDialog(dlg, [&] {
      auto* combo = Control<QComboBox>(dlg, IDC_CHARSET);
      QVERIFY(combo);
      QStringList entries;
      for (int i = 0; i < combo->count(); ++i) entries << combo->itemText(i);
      QCOMPARE(entries, (QStringList{"As the pages are", "UTF-8", "Windows-1252"}));
      QCOMPARE(combo->currentIndex(), 0);
      QVERIFY(!combo->toolTip().isEmpty());
      const QList<QLabel*> labels = dlg.Widget()->findChildren<QLabel*>();
      const auto label = std::find_if(labels.begin(), labels.end(), [&](QLabel* l) { return l->buddy() == combo; });
      QVERIFY(label != labels.end());
      QVERIFY((*label)->text().contains(QLatin1Char('&')));
      const QStringList faults = LayoutFaults(dlg.Widget());
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join("; ")));

      const quillox::BookCharset expected[] = {quillox::BookCharset::Keep, quillox::BookCharset::Utf8,
                                                quillox::BookCharset::Windows1252};
      for (int i : {2, 1, 0}) {
        combo->setCurrentIndex(i);
        QVERIFY(dlg.ReadOptions().charset == expected[i]);
      }
    });
  }

  // A screen reader names each control by its label; the two "Set File Name" buttons
  // by what they set.
  void controlsAreNamedByTheirLabels() {
    CPreprocessorDlg dlg;
    QStringList wrong;
    RunDialog(dlg, [&] {
      const std::pair<int, const char*> names[] = {
          {IDC_SOURCE_FOLDER, "Select Directory to Quillox"},
          {IDC_SET_DIRECTORY, "Set Directory"},
          {IDC_OUTPUT_FILE, "Select Output File Name"},
          {IDC_SET_OUTPUT_FILE, "Set Output File Name"},
          {IDC_MODE, "Processing Mode"},
          {IDC_START_FILE, "Specify Start File"},
          {IDC_SET_START_FILE, "Set Start File Name"},
          {IDC_CHARSET, "Character set:"},
          {IDC_STATUS, "Status"},
          {IDC_PROGRESS, "Progress"},
      };
      for (const auto& [id, name] : names) {
        const QString has = dlg.GetDlgItem(id)->Widget()->accessibleName();
        if (has != QLatin1String(name)) wrong << QStringLiteral("%1: \"%2\"").arg(id).arg(has);
      }
    });
    QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(", ")));
  }

  // The browse buttons' folder keeps its own colours but not the grey it was drawn
  // on: in a dark palette a grey square would stand on the dark button.
  void theBrowseBitmapHasATransparentBackground() {
    CPreprocessorDlg dlg;
    QImage shown;
    RunDialog(dlg, [&] {
      auto* button = Control<QPushButton>(dlg, IDC_SET_DIRECTORY);
      shown = button->icon().pixmap(button->iconSize()).toImage();
    });
    QCOMPARE(shown.size(), QSize(16, 16));
    QCOMPARE(qAlpha(shown.pixel(0, 0)), 0);
    QCOMPARE(shown.pixel(8, 0), qRgb(0, 0, 0));  // the arrow's shaft
  }

  void noAboutItemWithoutItsString() {
    RegisterString(IDS_ABOUTBOX, "");
    CPreprocessorDlg dlg;
    UINT last = 0;
    RunDialog(dlg, [&] {
      CMenu* menu = dlg.GetSystemMenu(FALSE);
      last = menu->Items().back().id;
    });
    RegisterResources();
    QCOMPARE(last, UINT(SC_CLOSE));
  }

  void keys_data() {
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("ends");
    QTest::addColumn<int>("beeps");
    QTest::newRow("Enter does nothing") << int(Qt::Key_Return) << int(Qt::NoModifier) << false << 0;
    QTest::newRow("Esc does nothing") << int(Qt::Key_Escape) << int(Qt::NoModifier) << false << 0;
    QTest::newRow("F1 reaches the application's Help") << int(Qt::Key_F1) << int(Qt::NoModifier) << false << 1;
    QTest::newRow("Alt+F4 closes") << int(Qt::Key_F4) << int(Qt::AltModifier) << true << 0;
  }

  void keys() {
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(bool, ends);
    QFETCH(int, beeps);
    Boxes seam;
    CPreprocessorDlg dlg;
    bool open = false;
    const INT_PTR result = RunDialog(dlg, [&] {
      QWidget* source = dlg.GetDlgItem(IDC_SOURCE_FOLDER)->Widget();
      QTest::keyClick(source, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
      open = dlg.Widget()->isVisible();
    });
    QCOMPARE(open, !ends);
    QCOMPARE(result, INT_PTR(IDOK));
    QCOMPARE(static_cast<int>(seam.beeps.size()), beeps);
    QVERIFY(seam.boxes.empty());
  }

  void closeRequests_data() {
    QTest::addColumn<int>("how");
    QTest::newRow("close box") << 0;
    QTest::newRow("system menu Close") << 1;
  }

  void closeRequests() {
    QFETCH(int, how);
    CPreprocessorDlg dlg;
    bool open = true;
    const INT_PTR result = RunDialog(dlg, [&] {
      if (how == 0)
        dlg.Widget()->close();
      else
        ::SendMessage(dlg.m_hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
      open = dlg.Widget()->isVisible();
    });
    QVERIFY(!open);
    QCOMPARE(result, INT_PTR(IDOK));
    // The window's end empties the process's extension list.
    QCOMPARE(quillox::ProcessExtensionList().Count(), std::size_t(0));
  }

  void modeChangeAndDetection() {
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    const QString site = Path("site");
    RunDialog(dlg, [&] {
      // No folder yet: the box opens and keeps what it held.
      SetText(dlg, IDC_START_FILE, "typed");
      ChooseMode(dlg, 1);
      QVERIFY(dlg.ReadOptions().startFileMode);
      QVERIFY(Enabled(dlg, IDC_START_FILE) && Enabled(dlg, IDC_SET_START_FILE));
      QCOMPARE(Text(dlg, IDC_START_FILE), QStringLiteral("typed"));

      SetText(dlg, IDC_SOURCE_FOLDER, site);
      ChooseMode(dlg, 0);
      QVERIFY(!dlg.ReadOptions().startFileMode);
      QVERIFY(!Enabled(dlg, IDC_START_FILE) && !Enabled(dlg, IDC_SET_START_FILE));
      QCOMPARE(Text(dlg, IDC_START_FILE), QStringLiteral("typed"));

      ChooseMode(dlg, 1);
      QCOMPARE(Text(dlg, IDC_START_FILE), site + "/index.html");
      ChooseMode(dlg, 0);
      QCOMPARE(Text(dlg, IDC_START_FILE), site + "/index.html");
      SetText(dlg, IDC_START_FILE, "changed");
      ChooseMode(dlg, 1);
      QCOMPARE(Text(dlg, IDC_START_FILE), site + "/index.html");

      // A folder with no candidate empties the box.
      SetText(dlg, IDC_SOURCE_FOLDER, site + "/sub");
      ChooseMode(dlg, 0);
      ChooseMode(dlg, 1);
      QCOMPARE(Text(dlg, IDC_START_FILE), QString());
    });
    QVERIFY(seam.boxes.empty());
  }

  // Each browse button, its dialog answered through its own controls.
  void browseButtons_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<bool>("startMode");
    QTest::addColumn<QString>("typed");  // empty: the dialog is cancelled
    QTest::addColumn<QString>("folderBox");
    QTest::addColumn<QString>("outputBox");
    QTest::addColumn<QString>("startBox");
    QTest::newRow("Set Directory in file-order mode: no detection")
        << IDC_SET_DIRECTORY << false << "site" << "site" << "" << "kept";
    QTest::newRow("Set Directory in start-file mode: the detection fills the start file")
        << IDC_SET_DIRECTORY << true << "site" << "site" << "" << "site/index.html";
    QTest::newRow("Set Directory cancelled: nothing changes") << IDC_SET_DIRECTORY << true << "" << "" << "" << "kept";
    QTest::newRow("Set File Name adds the default extension")
        << IDC_SET_OUTPUT_FILE << false << "out" << "" << "out.txt" << "kept";
    QTest::newRow("Set Start File takes the file, no detection")
        << IDC_SET_START_FILE << true << "site/a.html" << "" << "" << "site/a.html";
  }

  void browseButtons() {
    QFETCH(int, button);
    QFETCH(bool, startMode);
    QFETCH(QString, typed);
    QFETCH(QString, folderBox);
    QFETCH(QString, outputBox);
    QFETCH(QString, startBox);
    MakeSite();
    const auto full = [&](const QString& name) { return name.isEmpty() || name == "kept" ? name : Path(name); };
    Boxes seam;
    CPreprocessorDlg dlg;
    RunDialog(dlg, [&] {
      if (startMode) ChooseMode(dlg, 1);
      SetText(dlg, IDC_START_FILE, "kept");
      int stage = 0;
      Poller answer([&] {
        QWidget* d = DialogWithChild(edt1);
        if (!d) return false;
        if (typed.isEmpty()) {
          d->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
          return true;
        }
        auto* name = d->findChild<QLineEdit*>(QString::number(edt1));
        if (stage++ == 0) {
          name->setText(Path(typed));
          QTest::keyClick(name, Qt::Key_Return);
          return button != IDC_SET_DIRECTORY;
        }
        // The picker has browsed into the folder typed; its "&OK" takes the one shown.
        auto* folders = d->findChild<QComboBox*>(QString::number(CFolderDialog::kFolders));
        if (folders->currentText() != Path(typed)) return false;
        d->findChild<QPushButton*>(QString::number(CFolderDialog::kAccept))->click();
        return true;
      });
      Click(dlg, button);
      QVERIFY(answer.Done());
      QCOMPARE(Text(dlg, IDC_SOURCE_FOLDER), full(folderBox));
      QCOMPARE(Text(dlg, IDC_OUTPUT_FILE), full(outputBox));
      QCOMPARE(Text(dlg, IDC_START_FILE), full(startBox));
    });
    QVERIFY(seam.boxes.empty());
  }

  void goCommandChecks_data() {
    QTest::addColumn<bool>("startMode");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("message");
    const QString noStart = "Please specify a start file, or change mode back to default";
    const QString noFolder = "Please specify a directory to Quillox";
    const QString noOutput = "Please specify an output file name";
    // A start file typed before start-file mode is chosen stays in the box.
    QTest::newRow("all empty in start-file mode: the start file comes first")
        << true << "" << "" << "" << noStart;
    QTest::newRow("no folder") << false << "" << "out.txt" << "" << noFolder;
    QTest::newRow("no folder, start file given") << true << "" << "out.txt" << "x.html" << noFolder;
    QTest::newRow("no output") << false << "site" << "" << "" << noOutput;
    QTest::newRow("file-order mode ignores the empty start file") << false << "" << "" << "" << noFolder;
  }

  void goCommandChecks() {
    QFETCH(bool, startMode);
    QFETCH(QString, folder);
    QFETCH(QString, output);
    QFETCH(QString, start);
    QFETCH(QString, message);
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    RunDialog(dlg, [&] {
      if (startMode) ChooseMode(dlg, 1);
      SetText(dlg, IDC_SOURCE_FOLDER, folder);
      SetText(dlg, IDC_OUTPUT_FILE, output);
      SetText(dlg, IDC_START_FILE, start);
      Click(dlg, IDC_GO);
      QCOMPARE(Text(dlg, IDC_STATUS), QString());
      QVERIFY(Enabled(dlg, IDC_GO));
    });
    QCOMPARE(seam.Texts(), QStringList{message});
    QCOMPARE(ToQString(seam.boxes[0].caption), QString(kErrorTitle));
    QCOMPARE(seam.boxes[0].type, UINT(MB_OK | MB_SYSTEMMODAL | MB_ICONEXCLAMATION));
    QVERIFY(!QFile::exists(Path("out.txt")));
  }

  void goCommandRuns_data() {
    QTest::addColumn<bool>("startMode");
    QTest::addColumn<QStringList>("chapters");
    QTest::newRow("file order") << false << QStringList{"site/a.html", "site/index.html", "site/sub/b.htm"};
    QTest::newRow("start file first") << true << QStringList{"site/index.html", "site/a.html", "site/sub/b.htm"};
  }

  void goCommandRuns() {
    QFETCH(bool, startMode);
    QFETCH(QStringList, chapters);
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    QStringList statuses;
    QList<int> positions;
    std::vector<std::pair<int, bool>> enabling;
    std::vector<bool> enabledDuringRun;
    bool disabledAfter1007 = false;
    RunDialog(dlg, [&] {
      SetText(dlg, IDC_SOURCE_FOLDER, Path("site"));
      SetText(dlg, IDC_OUTPUT_FILE, Path("MyBook.TXT"));
      if (startMode) ChooseMode(dlg, 1);
      auto* status = Control<QLineEdit>(dlg, IDC_STATUS);
      auto* bar = Control<QProgressBar>(dlg, IDC_PROGRESS);
      QObject::connect(status, &QLineEdit::textChanged, [&](const QString& t) { statuses << t; });
      QObject::connect(bar, &QProgressBar::valueChanged, [&](int v) { positions << v; });
      EnableLog log(dlg);
      // Runs in the first pump, after the first chapter.
      QTimer::singleShot(0, [&] {
        for (int id : kRunInputs) enabledDuringRun.push_back(Enabled(dlg, id));
      });
      Click(dlg, IDC_GO);
      enabling = log.changes;
      disabledAfter1007 = !Enabled(dlg, IDC_SET_START_FILE);
      QCOMPARE(PreprocessorDlgPeer::Files(dlg).size(), std::size_t(3));
    });

    // The first page shows at once, later ones may be passed over between two pumps;
    // the final status and the bar's reset always show.
    QVERIFY2(InOrderWithin(statuses, {"Locating files.....", "Processed 1/3 files", "Processed 2/3 files",
                                      "Processed 3/3 files", "Done (processed 3 files)"}),
             qPrintable(statuses.join(", ")));
    QCOMPARE(statuses.mid(0, 2), (QStringList{"Locating files.....", "Processed 1/3 files"}));
    QCOMPARE(statuses.last(), QStringLiteral("Done (processed 3 files)"));
    QVERIFY(InOrderWithin(positions, {33, 66, 99, 0}));
    QCOMPARE(positions.first(), 33);
    QCOMPARE(positions.last(), 0);
    QCOMPARE(enabledDuringRun, std::vector<bool>(kRunInputs.size(), false) );
    std::vector<std::pair<int, bool>> expected;
    for (bool on : {false, true})
      for (int id : kRunInputs)
        if (id != IDC_SET_START_FILE || startMode) expected.emplace_back(id, on);
    QCOMPARE(enabling, expected);
    QCOMPARE(disabledAfter1007, !startMode);

    const QByteArray import = ReadFile(Path("MyBook.TXT"));
    QCOMPARE(ChapterHeaders(import), chapters);
    QCOMPARE(import.count("<BR><BR><HR>\nSigned\r\n\n"), qsizetype(3));
    // The file as named: on a case-sensitive system "mybook.txt" is another file.
    QCOMPARE(seam.Texts(), QStringList{"Processing complete - MyBook.TXT is ready to import into the windows "
                                       "version of Lectorix"});
    QCOMPARE(ToQString(seam.boxes[0].caption), QString(kInfoTitle));
    QCOMPARE(seam.boxes[0].type, UINT(MB_OK | MB_SYSTEMMODAL | MB_ICONINFORMATION));
    // The window's end empties the set.
    QVERIFY(PreprocessorDlgPeer::Files(dlg).empty());
  }

  void runProblems_data() {
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("fifo");
    QTest::addColumn<QStringList>("messages");  // each a prefix
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("disabled");  // did the run disable the inputs
    const QString complete = "Processing complete - ";
    // Ended before the run wrote: the line no longer says that files are being located.
    const QString stopped = "Stopped - nothing was written";
    QTest::newRow("output that cannot be created: an error, no completion")
        << "missing/book.txt" << false << QStringList{"Cannot create the output file "} << stopped << false;
    QTest::newRow("output that is a source page: refused")
        << "site/a.html" << false << QStringList{"The output file "} << stopped << false;
    QTest::newRow("unreadable page: named, then the completion")
        << "book.txt" << true
        << QStringList{"These source files could not be read; their chapters are empty:\n", complete}
        << "Done (processed 4 files)" << true;
    QTest::newRow("a write that fails at the end (a full disk): the status says nothing was written")
        << "/dev/full" << false << QStringList{"Cannot write the output file /dev/full"} << stopped << true;
  }

  void runProblems() {
    QFETCH(QString, output);
    QFETCH(bool, fifo);
    QFETCH(QStringList, messages);
    QFETCH(QString, status);
    QFETCH(bool, disabled);
    MakeSite();
    if (fifo) QCOMPARE(::mkfifo(Path("site/pipe.html").toLocal8Bit().constData(), 0600), 0);
    const QByteArray page = ReadFile(Path("site/a.html"));
    Boxes seam;
    CPreprocessorDlg dlg;
    std::size_t changes = 0;
    RunDialog(dlg, [&] {
      SetText(dlg, IDC_SOURCE_FOLDER, Path("site"));
      SetText(dlg, IDC_OUTPUT_FILE, output.startsWith('/') ? output : Path(output));
      EnableLog log(dlg);
      Click(dlg, IDC_GO);
      changes = log.changes.size();
      QCOMPARE(Text(dlg, IDC_STATUS), status);
      QVERIFY(Enabled(dlg, IDC_GO));
      QCOMPARE(Control<QProgressBar>(dlg, IDC_PROGRESS)->value(), 0);
    });
    const QStringList texts = seam.Texts();
    QCOMPARE(texts.size(), messages.size());
    for (qsizetype i = 0; i < texts.size(); ++i) {
      QVERIFY2(texts[i].startsWith(messages[i]), qPrintable(texts[i]));
      QCOMPARE(seam.boxes[i].type & MB_ICONMASK,
               messages[i].startsWith("Processing") ? MB_ICONINFORMATION : MB_ICONEXCLAMATION);
    }
    QCOMPARE(changes > 0, disabled);
    QCOMPARE(ReadFile(Path("site/a.html")), page);
  }

  // Pumped at most 60 times a second, yet at every pump the status and the bar show
  // the same, latest page, and the bar is painted only by a pump. Counted at each
  // pump, so that it holds however fast or slow the run is.
  void eachPumpShowsTheLatestPage() {
    const int pages = 40;  // the first page alone moves the bar
    for (int i = 0; i < pages; ++i) WriteFile(Path(QString("many/p%1.html").arg(i, 3, 10, QChar('0'))), "<p>x</p>\n");
    Boxes seam;
    CPreprocessorDlg dlg;
    QStringList mismatches;
    int pumps = 0;
    int paintsDuringRun = 0;
    qint64 runMs = 0;
    RunDialog(dlg, [&] {
      SetText(dlg, IDC_SOURCE_FOLDER, Path("many"));
      SetText(dlg, IDC_OUTPUT_FILE, Path("book.txt"));
      auto* status = Control<QLineEdit>(dlg, IDC_STATUS);
      auto* bar = Control<QProgressBar>(dlg, IDC_PROGRESS);
      theApp.onPump = [&] {
        ++pumps;
        int done = 0;
        if (std::sscanf(status->text().toLatin1().constData(), "Processed %d/", &done) != 1) {
          mismatches << "no page shown: " + status->text();
          return;
        }
        const int expected = static_cast<int>(done * static_cast<double>(100.0f / static_cast<float>(pages)));
        if (bar->value() != expected) mismatches << QString("%1 at %2").arg(bar->value()).arg(status->text());
      };
      PaintCount barPaints(bar);
      QElapsedTimer clock;
      clock.start();
      Click(dlg, IDC_GO);
      runMs = clock.elapsed();
      theApp.onPump = nullptr;
      paintsDuringRun = barPaints.paints;
      QCOMPARE(status->text(), QString("Done (processed %1 files)").arg(pages));
      QCOMPARE(bar->value(), 0);
    });
    QVERIFY2(mismatches.isEmpty(), qPrintable(mismatches.join(", ")));
    QVERIFY(pumps >= 1);  // the first page always shows
    // One pump per 16 ms at most, and the first at once.
    QVERIFY2(pumps <= 1 + runMs / 16, qPrintable(QStringLiteral("%1 pumps in %2 ms").arg(pumps).arg(runMs)));
    // A pump paints the bar once for its value; the first paints it disabled as well.
    QVERIFY2(paintsDuringRun <= pumps + 1, qPrintable(QStringLiteral("%1 paints, %2 pumps").arg(paintsDuringRun).arg(pumps)));
    QCOMPARE(ChapterHeaders(ReadFile(Path("book.txt"))).size(), pages);
  }

  void aboutBoxHoldsTheRun() {
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    QString statusAtOpen, statusAtClose;
    int barAtOpen = -1, barAtClose = -1;
    std::size_t boxesAtClose = 99;
    RunDialog(dlg, [&] {
      SetText(dlg, IDC_SOURCE_FOLDER, Path("site"));
      SetText(dlg, IDC_OUTPUT_FILE, Path("book.txt"));
      auto* status = Control<QLineEdit>(dlg, IDC_STATUS);
      auto* bar = Control<QProgressBar>(dlg, IDC_PROGRESS);
      int turns = 0;
      Poller about([&] {
        QWidget* box = TopLevel("100");
        if (!box) return false;
        if (++turns == 1) {
          statusAtOpen = status->text();
          barAtOpen = bar->value();
          return false;
        }
        // Several turns of the About box's own loop: the run must not move meanwhile.
        if (turns < 10) return false;
        statusAtClose = status->text();
        barAtClose = bar->value();
        boxesAtClose = seam.boxes.size();
        box->findChild<QPushButton*>(QString::number(IDOK))->click();
        return true;
      });
      // The system menu's last item, chosen while the first chapter is written.
      CMenu* menu = dlg.GetSystemMenu(FALSE);
      const UINT item = menu->Items().back().id;
      ::PostMessage(dlg.m_hWnd, WM_SYSCOMMAND, item, 0);
      Click(dlg, IDC_GO);
      QVERIFY(about.Done());
      QCOMPARE(status->text(), QStringLiteral("Done (processed 3 files)"));
    });
    QCOMPARE(statusAtOpen, QStringLiteral("Processed 1/3 files"));
    QCOMPARE(barAtOpen, 33);
    QCOMPARE(statusAtClose, statusAtOpen);
    QCOMPARE(barAtClose, barAtOpen);
    QCOMPARE(boxesAtClose, std::size_t(0));
    QCOMPARE(ChapterHeaders(ReadFile(Path("book.txt"))).size(), 3);
    QCOMPARE(seam.boxes.size(), std::size_t(1));
  }

  void closeDuringRunLetsItFinish() {
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    bool visibleAtCompletion = true;
    QString statusAtCompletion;
    seam.onBox = [&](const MessageBoxRequest&) {
      visibleAtCompletion = dlg.Widget()->isVisible();
      statusAtCompletion = Text(dlg, IDC_STATUS);
    };
    bool stillRunning = false;
    const INT_PTR result = RunDialog(dlg, [&] {
      SetText(dlg, IDC_SOURCE_FOLDER, Path("site"));
      SetText(dlg, IDC_OUTPUT_FILE, Path("book.txt"));
      QMetaObject::invokeMethod(dlg.Widget(), "close", Qt::QueuedConnection);
      Click(dlg, IDC_GO);
      stillRunning = dlg.m_hWnd != nullptr;  // hidden, but not yet gone
    });
    QCOMPARE(result, INT_PTR(IDOK));
    QVERIFY(stillRunning);  // the loop ends only once the go command has returned
    QVERIFY(!visibleAtCompletion);
    QCOMPARE(statusAtCompletion, QStringLiteral("Done (processed 3 files)"));
    QCOMPARE(seam.boxes.size(), std::size_t(1));
    QVERIFY(ToQString(seam.boxes[0].text).startsWith("Processing complete - book.txt"));
    QCOMPARE(ChapterHeaders(ReadFile(Path("book.txt"))).size(), 3);
  }

  // The same folder and options through the dialog and through quillox-cli.
  void importFileMatchesTheConsoleTool_data() {
    QTest::addColumn<bool>("allOff");
    QTest::addColumn<bool>("startMode");
    QTest::addColumn<int>("charset");  // the combo's entry
    QTest::newRow("defaults") << false << false << 0;
    QTest::newRow("every option off") << true << false << 0;
    QTest::newRow("detected start file first") << false << true << 0;
    QTest::newRow("a book in UTF-8") << false << false << 1;
    QTest::newRow("a book in windows-1252, every option off") << true << false << 2;
  }

  void importFileMatchesTheConsoleTool() {
    QFETCH(bool, allOff);
    QFETCH(bool, startMode);
    QFETCH(int, charset);
    const QString cli = QStringLiteral(QUILLOX_CLI);
    QVERIFY2(QFile::exists(cli), "build quillox-cli first");
    // The bundled sample: several folders, links, entities, a signature.
    const QDir examples(QStringLiteral(QUILLOX_SOURCE_DIR "/examples"));
    QProcess copy;
    copy.start("cp", {"-R", examples.filePath("site"), examples.filePath("quillox.ini"),
                      examples.filePath("signature.txt"), dir_->path()});
    QVERIFY(copy.waitForFinished());
    QCOMPARE(copy.exitCode(), 0);
    const QString site = Path("site");

    Boxes seam;
    CPreprocessorDlg dlg;
    RunDialog(dlg, [&] {
      SetText(dlg, IDC_SOURCE_FOLDER, site);
      SetText(dlg, IDC_OUTPUT_FILE, Path("dialog.txt"));
      if (startMode) ChooseMode(dlg, 1);
      if (allOff)
        for (int id : {IDC_REFORMAT, IDC_RECURSE, IDC_SIGNATURE}) Uncheck(dlg, id);
      Control<QComboBox>(dlg, IDC_CHARSET)->setCurrentIndex(charset);
      Click(dlg, IDC_GO);
    });
    QCOMPARE(seam.boxes.size(), std::size_t(1));

    QStringList args;
    args << "--charset" << QStringList{"keep", "utf-8", "windows-1252"}[charset];
    if (allOff) args << "--no-reformat" << "--no-recurse" << "--no-signature";
    if (startMode) args << "--default-start";
    // The dialog runs on the default workers, the console tool on one thread.
    args << "--quiet" << "--jobs" << "1" << site << Path("cli.txt");
    QProcess run;
    run.setWorkingDirectory(dir_->path());
    run.start(cli, args);
    QVERIFY(run.waitForFinished());
    QCOMPARE(run.exitCode(), 0);

    const QByteArray fromDialog = ReadFile(Path("dialog.txt"));
    QVERIFY(!fromDialog.isEmpty());
    QCOMPARE(fromDialog, ReadFile(Path("cli.txt")));
  }

  // Alt+Space, and Shift+F10 where the window manager takes Alt+Space, open the system
  // menu wherever the focus is; a button or a check box never takes it for Space.
  void systemMenuKeysOpenItAndPressNothing_data() {
    QTest::addColumn<int>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    const int altSpace[] = {Qt::Key_Space, Qt::AltModifier};
    const int shiftF10[] = {Qt::Key_F10, Qt::ShiftModifier};
    for (const int* k : {altSpace, shiftF10}) {
      const char* name = k == altSpace ? "Alt+Space" : "Shift+F10";
      QTest::addRow("%s, folder button: no picker opens", name) << IDC_SET_DIRECTORY << k[0] << k[1];
      QTest::addRow("%s, go button: no run starts", name) << IDC_GO << k[0] << k[1];
      QTest::addRow("%s, check box: not toggled", name) << IDC_REFORMAT << k[0] << k[1];
      QTest::addRow("%s, text box", name) << IDC_SOURCE_FOLDER << k[0] << k[1];
      QTest::addRow("%s, character-set combo", name) << IDC_CHARSET << k[0] << k[1];
    }
  }

  void systemMenuKeysOpenItAndPressNothing() {
    QFETCH(int, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    QStringList menuItems;
    bool dialogOpened = false;
    QString status = "untouched";
    bool checked = false;
    RunDialog(dlg, [&] {
      // As for a person at the keyboard, the dialog is the active window.
      QApplication::setActiveWindow(dlg.Widget());
      QVERIFY(QTest::qWaitForWindowActive(dlg.Widget()));
      QWidget* control = dlg.GetDlgItem(focus)->Widget();
      control->setFocus();
      // Whatever opens is noted and closed, so that a fault shows and never hangs.
      Poller watch([&] {
        if (QWidget* d = DialogWithChild(edt1)) {
          dialogOpened = true;
          d->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
        }
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup || popup->objectName() != QLatin1String("systemMenu")) return false;
        for (const QAction* a : popup->actions()) menuItems << a->text();
        popup->close();
        return true;
      });
      QTest::keyClick(control, static_cast<Qt::Key>(key), static_cast<Qt::KeyboardModifiers>(modifiers));
      QVERIFY(watch.Done());
      status = Text(dlg, IDC_STATUS);
      checked = Control<QCheckBox>(dlg, IDC_REFORMAT)->isChecked();
    });
    QCOMPARE(menuItems.value(menuItems.size() - 1), QStringLiteral("&About Quillox..."));
    QVERIFY(!dialogOpened);
    QCOMPARE(status, QString());
    QVERIFY(checked);
    QVERIFY(seam.boxes.empty());
  }

  // The context-menu key in a text box opens its edit menu; its last entry leads on to
  // the system menu, and so to About.
  void theTextBoxesEditMenuLeadsToTheSystemMenu() {
    Boxes seam;
    CPreprocessorDlg dlg;
    QStringList editItems, systemItems;
    RunDialog(dlg, [&] {
      QWidget* box = dlg.GetDlgItem(IDC_OUTPUT_FILE)->Widget();
      Poller watch([&] {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) return false;
        auto* menu = qobject_cast<QMenu*>(popup);
        if (popup->objectName() == QLatin1String("editMenu") && editItems.isEmpty()) {
          for (const QAction* a : menu->actions()) editItems << a->text();
          menu->setActiveAction(menu->actions().last());
          QTest::keyClick(menu, Qt::Key_Return);
          return false;
        }
        if (popup->objectName() == QLatin1String("systemMenu"))
          for (const QAction* a : menu->actions()) systemItems << a->text();
        popup->close();  // whatever else opened ends the test, never waits
        return true;
      });
      QContextMenuEvent fromKey(QContextMenuEvent::Keyboard, QPoint(5, 5), box->mapToGlobal(QPoint(5, 5)));
      QApplication::sendEvent(box, &fromKey);
      QVERIFY(watch.Done());
    });
    QVERIFY2(editItems.size() > 3, qPrintable(editItems.join('|')));  // the edit entries come first
    QCOMPARE(editItems.value(editItems.size() - 1), QStringLiteral("System &Menu"));
    QCOMPARE(systemItems.value(systemItems.size() - 1), QStringLiteral("&About Quillox..."));
    QVERIFY(seam.boxes.empty());
  }

  // During a run the focus rests where no key changes an input (disabling the focused
  // go button would hand it to a text box, all selected); the end gives it back.
  void theFocusGoesBackAfterARun_data() {
    QTest::addColumn<bool>("startMode");
    QTest::newRow("file order: the source box would take it") << false;
    QTest::newRow("start file: the start-file box would take it") << true;
  }

  void theFocusGoesBackAfterARun() {
    QFETCH(bool, startMode);
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    QString focusAfter;
    bool inATextBoxDuring = true;
    QString folderAfterAKey;
    QStringList selected;
    RunDialog(dlg, [&] {
      QApplication::setActiveWindow(dlg.Widget());
      QVERIFY(QTest::qWaitForWindowActive(dlg.Widget()));
      SetText(dlg, IDC_SOURCE_FOLDER, Path("site"));
      SetText(dlg, IDC_OUTPUT_FILE, Path("book.txt"));
      if (startMode) ChooseMode(dlg, 1);
      QWidget* go = dlg.GetDlgItem(IDC_GO)->Widget();
      go->setFocus();
      // In the first pump, with every input disabled.
      QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        inATextBoxDuring = box && !box->isReadOnly();
        if (QWidget* w = QApplication::focusWidget()) QTest::keyClick(w, Qt::Key_X);
        folderAfterAKey = Text(dlg, IDC_SOURCE_FOLDER);
      });
      QTest::keyClick(go, Qt::Key_Space);
      if (QWidget* w = QApplication::focusWidget()) focusAfter = w->objectName();
      for (int id : {IDC_SOURCE_FOLDER, IDC_OUTPUT_FILE, IDC_START_FILE})
        if (Control<QLineEdit>(dlg, id)->hasSelectedText()) selected << QString::number(id);
    });
    QVERIFY(ChapterHeaders(ReadFile(Path("book.txt"))).size() == 3);  // the key did start the run
    QVERIFY(!inATextBoxDuring);
    QCOMPARE(folderAfterAKey, Path("site"));
    QCOMPARE(focusAfter, QString::number(IDC_GO));
    QCOMPARE(selected, QStringList());
  }

  // The picker and the save dialog share where the user was; the process's current
  // directory, where the signature is read, stays.
  void theSaveDialogOpensWhereThePickerWasLeft() {
    MakeSite();
    Boxes seam;
    CPreprocessorDlg dlg;
    QByteArray shownBySave;
    RunDialog(dlg, [&] {
      Poller pick([&] {
        QWidget* d = DialogWithChild(CFolderDialog::kAccept);
        if (!d) return false;
        TypeAndEnterPath(d, Path("site/sub"));
        d->findChild<QPushButton*>(QString::number(CFolderDialog::kAccept))->click();
        return true;
      });
      Click(dlg, IDC_SET_DIRECTORY);
      QVERIFY(pick.Done());
      Poller look([&] {
        QWidget* d = DialogWithChild(edt1);
        if (!d) return false;
        shownBySave = d->findChild<QComboBox*>(QString::number(cmb2))->currentData().toByteArray();
        d->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
        return true;
      });
      Click(dlg, IDC_SET_OUTPUT_FILE);
      QVERIFY(look.Done());
    });
    QCOMPARE(shownBySave, Path("site/sub").toLocal8Bit());
    QCOMPARE(QDir::currentPath(), dir_->path());
  }

  // A folder whose name holds the byte 0xE9 (Latin-1 e acute, not UTF-8): listed in the
  // picker, picked, and converted to the very import file quillox-cli makes of it.
  void aFolderNameThatIsNotUtf8ConvertsAsFromTheConsoleTool() {
    const std::string folder = ToBytes(dir_->path()) + "/caf\xE9";
    QVERIFY(std::filesystem::create_directory(folder));
    std::ofstream(folder + "/a.html") << "<p>Alpha</p>\n";
    std::ofstream(folder + "/b.html") << "<a href=\"a.html\">to a</a>\n";
    Boxes seam;
    CPreprocessorDlg dlg;
    std::string picked;
    int listed = 0;
    RunDialog(dlg, [&] {
      Poller pick([&] {
        QWidget* d = DialogWithChild(CFolderDialog::kAccept);
        if (!d) return false;
        auto* view = d->findChild<QListWidget*>(QString::number(lst1));
        const QList<QListWidgetItem*> found = view->findItems(QStringLiteral("caf\uFFFD"), Qt::MatchExactly);
        listed = static_cast<int>(found.size());
        if (listed != 1) {
          d->findChild<QPushButton*>(QString::number(IDCANCEL))->click();
          return true;
        }
        view->setCurrentItem(found[0]);
        QTest::keyClick(view, Qt::Key_Return);
        d->findChild<QPushButton*>(QString::number(CFolderDialog::kAccept))->click();
        return true;
      });
      Click(dlg, IDC_SET_DIRECTORY);
      QVERIFY(pick.Done());
      picked = dlg.GetDlgItemText(IDC_SOURCE_FOLDER);
      SetText(dlg, IDC_OUTPUT_FILE, Path("dialog.txt"));
      Click(dlg, IDC_GO);
    });
    QCOMPARE(listed, 1);
    QCOMPARE(picked, folder);
    QCOMPARE(seam.boxes.size(), std::size_t(1));
    QCOMPARE(RunConsoleTool({"--quiet", folder, ToBytes(Path("cli.txt"))}), 0);
    const QByteArray fromDialog = ReadFile(Path("dialog.txt"));
    QVERIFY(fromDialog.contains("caf\xE9/a.html"));
    QCOMPARE(fromDialog, ReadFile(Path("cli.txt")));
  }

  // A missing or empty quillox.ini: the message, then the program ends without
  // the dialog ever waiting for input.
  void configurationFailuresEndTheProgram_data() {
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << false << "Quillox.ini file not found";
    QTest::newRow("empty") << true << "No file extensions found in quillox.ini file";
  }

  void configurationFailuresEndTheProgram() {
    QFETCH(bool, present);
    QFETCH(QString, message);
    if (!present && QFile::exists(QString(quillox::kInstalledConfigFolder) + "/quillox.ini"))
      QSKIP("this machine has an installed quillox.ini");
    QFile::remove(Path("quillox.ini"));
    if (present) WriteFile(Path("quillox.ini"), "");
    Boxes seam;
    bool waited = false;
    // Fires inside the dialog's loop only if it ever runs; ends it so nothing hangs.
    QTimer::singleShot(0, [&] {
      QWidget* open = QApplication::activeModalWidget();
      if (!open) return;
      waited = true;
      if (auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandle(open))) dialog->EndDialog(IDCANCEL);
    });
    QCOMPARE(theApp.InitInstance(), FALSE);
    QCoreApplication::processEvents();
    QVERIFY(!waited);
    QCOMPARE(seam.Texts(), QStringList{message});
    QCOMPARE(ToQString(seam.boxes[0].caption), QString(kErrorTitle));
    QCOMPARE(seam.boxes[0].type, UINT(MB_OK | MB_SYSTEMMODAL | MB_ICONSTOP));
    QCOMPARE(quillox::ProcessExtensionList().Count(), std::size_t(0));
    QVERIFY(!AfxGetMainWnd());
  }

  // Started from the desktop menu, in a folder without quillox.ini: the window opens
  // with the list of ~/.config/quillox, and the run signs with the signature beside it.
  void opensWithTheListOfTheUsersConfigFolder() {
    QFile::remove(Path("quillox.ini"));
    QFile::remove(Path("signature.txt"));
    WriteFile(Path("home/.config/quillox/quillox.ini"), "html\n");
    WriteFile(Path("home/.config/quillox/signature.txt"), "From home\n");
    MakeSite();
    struct Variables {
      QByteArray home = qgetenv("HOME"), configHome = qgetenv("XDG_CONFIG_HOME");
      ~Variables() {
        qputenv("HOME", home);
        qputenv("XDG_CONFIG_HOME", configHome);
      }
    } restore;
    qputenv("HOME", Path("home").toLocal8Bit());
    qunsetenv("XDG_CONFIG_HOME");

    Boxes seam;
    CPreprocessorDlg dlg;
    bool opened = false;
    RunDialog(dlg, [&] {
      opened = dlg.Widget()->isVisible();
      SetText(dlg, IDC_SOURCE_FOLDER, Path("site"));
      SetText(dlg, IDC_OUTPUT_FILE, Path("book.txt"));
      Click(dlg, IDC_GO);
    });
    QVERIFY(opened);
    QCOMPARE(seam.boxes.size(), std::size_t(1));
    QVERIFY(ToQString(seam.boxes[0].text).startsWith("Processing complete - book.txt"));
    const QByteArray book = ReadFile(Path("book.txt"));
    QCOMPARE(ChapterHeaders(book).size(), 2);  // html only: that list was read
    QCOMPARE(book.count("From home"), 2);
  }
};

QUILLOX_QTEST_MAIN(PreprocessorDlgTest)
#include "preprocessor_dlg_test.moc"
