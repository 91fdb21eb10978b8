/*
 * Runs the Open and Save dialogs on a window built from the template below. CFileDialog::DoModal
 * makes a FileDialogWindow on the stack, and that window does the work: commands arrive in
 * OnCommand, Browse changes the folder and refills the lists, OnOK decides what the typed text
 * means, and AcceptFile checks a file name and ends the loop. The two objects share the options in
 * m_ofn and the candidate path in pathName_. The window calls its owner back through
 * OnFolderChange and OnFileNameOK, so the owner must be attached to the hidden child before the
 * first Browse.
 */
#include "platform/file_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/interaction.h"

namespace {

constexpr DWORD kTab = WS_TABSTOP;

// The dialog window's layout, in dialog units: the buttons at the right, level
// with the folder view's right edge.
const DialogItemTemplate kItems[] = {
    {ControlClass::Static, stc4, "Look &in:", SS_LEFT, 0, 7, 7, 34, 8},
    {ControlClass::ComboBox, cmb2, "", CBS_DROPDOWNLIST | WS_VSCROLL | kTab, 0, 44, 5, 166, 150},
    {ControlClass::Button, kFileDialogUpButton, "&Up", BS_PUSHBUTTON | kTab, 0, 228, 4, 42, 14},
    {ControlClass::ListBox, lst1, "", LBS_NOTIFY | WS_BORDER | WS_VSCROLL | kTab, 0, 7, 22, 263, 100},
    {ControlClass::Static, stc3, "File &name:", SS_LEFT, 0, 7, 131, 44, 8},
    {ControlClass::Edit, edt1, "", WS_BORDER | ES_AUTOHSCROLL | kTab, 0, 60, 129, 162, 12},
    {ControlClass::Button, IDOK, "&Open", BS_DEFPUSHBUTTON | kTab, 0, 228, 128, 42, 14},
    {ControlClass::Static, stc2, "Files of &type:", SS_LEFT, 0, 7, 149, 44, 8},
    {ControlClass::ComboBox, cmb1, "", CBS_DROPDOWNLIST | WS_VSCROLL | kTab, 0, 60, 147, 162, 60},
    {ControlClass::Button, IDCANCEL, "Cancel", BS_PUSHBUTTON | kTab, 0, 228, 146, 42, 14},
};

// The folder view ends at 7 + 263 = 270 and the buttons at 228 + 42 = 270, so a width of 277
// leaves the same margin of 7 on the right as on the left.
const DialogTemplate kTemplate{0, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 277, 168, "Open",
                               "MS Sans Serif", 8, kItems};

struct Filter {
  QString name;
  QStringList patterns;  // empty: every name
};

// Splits at every bar and reads the parts in pairs. "Text|*.txt;*.md|All|*.*||" gives Text with
// two patterns and All with none, then stops at the pair of empty parts. A last name without a
// pattern part is dropped, because i + 1 must still be a valid index.
std::vector<Filter> ParseFilter(const CString& text) {
  std::vector<Filter> filters;
  const QStringList parts = ToQString(text).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;  // the "||" that ends the list
    Filter f{parts[i], {}};
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString pattern = p.trimmed();
      if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
        // One match-all pattern makes the others pointless, so "*.txt;*.*" also ends up with an
        // empty list.
        f.patterns.clear();
        break;
      }
      f.patterns << pattern;
    }
    filters.push_back(f);
  }
  // The result is never empty: OnInitDialog selects entry 0 and calls front() without a test.
  if (filters.empty()) filters.push_back({QStringLiteral("All Files"), {}});
  return filters;
}

bool HasWildcard(const QString& s) { return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?')); }

namespace fs = std::filesystem;

// Folders and names are bytes: a name that is not valid UTF-8 is listed, shown with
// replacement characters, and handed on as it is.
QByteArray Bytes(const std::string& s) { return QByteArray(s.data(), static_cast<qsizetype>(s.size())); }
// Turns item data back into the exact bytes of a path. Going through the displayed text instead
// would lose any byte that is not valid UTF-8.
std::string Bytes(const QVariant& v) {
  const QByteArray b = v.toByteArray();
  return std::string(b.constData(), static_cast<std::size_t>(b.size()));
}

// The error_code overload makes a missing or unreadable path answer false instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// An absolute path without ".", ".." or a separator at the end, as the folder view
// names the folder it shows.
std::string CleanFolder(const std::string& path) {
  std::error_code error;
  // Normalising works on the text alone: "/home/a/../b/" becomes "/home/b", and a symbolic link
  // before ".." is not followed. The loop then removes the separator that normalising keeps at the
  // end, but leaves "/" whole.
  std::string clean = fs::absolute(fs::path(path), error).lexically_normal().string();
  while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
  return clean;
}

// An absolute name replaces the folder. Otherwise one separator goes between the two: "/home" and
// "a" give "/home/a", while "/" and "etc" give "/etc", not "//etc".
std::string Join(const std::string& folder, const std::string& name) {
  if (!name.empty() && name.front() == '/') return name;
  std::string path = folder;
  if (path.empty() || path.back() != '/') path += '/';
  return path.append(name);
}

// "/home/a" gives "/home", and "/home" gives "/". The root is its own parent, so a loop that
// climbs with this function needs its own stop at "/".
std::string ParentOf(const std::string& path) {
  const std::size_t cut = path.find_last_of('/');
  if (cut == std::string::npos) return {};
  return cut == 0 ? std::string("/") : path.substr(0, cut);
}

// Where the last file dialog of the process was left with OK: the next one opens
// there. Empty until then, which means the current directory, the start-up folder.
std::string& LastFolder() {
  static std::string folder;
  return folder;
}

}  // namespace

// The dialog window: it shows a folder, takes the commands of its children and
// decides what the IDOK command means.
class FileDialogWindow : public CDialog {
 public:
  // The filters are parsed here, when DoModal creates the window, so a change to m_ofn.filter
  // counts only if it is made before DoModal.
  explicit FileDialogWindow(CFileDialog& owner) : CDialog(0), owner_(owner), filters_(ParseFilter(owner.m_ofn.filter)) {}

  INT_PTR Run(QWidget* parent) {
    QDialog* window = CreateDialogFromTemplate(kTemplate, parent);
    window->setWindowTitle(ToQString(!owner_.m_ofn.title.empty() ? owner_.m_ofn.title
                                     : owner_.m_ofn.open         ? CString("Open")
                                                                 : CString("Save As")));
    // The button is looked up by object name, which holds the control's id in decimal.
    if (!owner_.m_ofn.open) static_cast<QPushButton*>(window->findChild<QWidget*>(QString::number(IDOK)))->setText(QStringLiteral("&Save"));
    return RunModal(window);
  }

  const std::string& Folder() const { return folder_; }
  // The folder to open in next time: the accepted file's, else the one shown.
  std::string LeftIn() const { return accepted_.empty() ? folder_ : ParentOf(accepted_); }

  // The order matters. view_ and patterns_ must be set before Browse, which fills the view through
  // them. The owner must be attached and have had WM_INITDIALOG before Browse too, because Browse
  // ends by calling its OnFolderChange.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    view_ = qobject_cast<QListWidget*>(GetDlgItem(lst1)->m_hWnd);
    view_->installEventFilter(&keys_);
    keys_.window = this;
    auto* types = static_cast<CComboBox*>(GetDlgItem(cmb1));
    for (const Filter& f : filters_) types->AddString(ToBytes(f.name).c_str());
    types->SetCurSel(0);
    patterns_ = filters_.front().patterns;
    SetDlgItemText(edt1, owner_.m_ofn.fileName);

    // The customisation's own window: an invisible child of the dialog window.
    auto* hook = new QWidget(m_hWnd);
    hook->hide();
    InitControlWindow(hook, 0, WS_CHILD, 0);
    owner_.SubclassWindow(hook);
    ::SendMessage(hook, WM_INITDIALOG);

    // A folder that has gone since leaves the dialog in the current directory.
    const std::string& given = owner_.m_ofn.initialFolder;
    Browse(!given.empty() && IsFolder(given)               ? given
           : !LastFolder().empty() && IsFolder(LastFolder()) ? LastFolder()
                                                             : std::string("."));
    // A customisation may have placed its controls beyond the window's edges.
    FitToControls();
    GetDlgItem(edt1)->SetFocus();
    // FALSE says that the focus has already been placed, here in the file-name box.
    return FALSE;
  }

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == cmb1 && code == CBN_SELCHANGE) {
      const int i = static_cast<CComboBox*>(GetDlgItem(cmb1))->GetCurSel();
      // The chosen type's patterns replace whatever was in force, including a pattern typed into
      // the name box.
      if (i >= 0 && i < static_cast<int>(filters_.size())) patterns_ = filters_[static_cast<std::size_t>(i)].patterns;
      Fill();
      return TRUE;
    }
    if (id == cmb2 && code == CBN_SELCHANGE) {
      auto* look = qobject_cast<QComboBox*>(GetDlgItem(cmb2)->m_hWnd);
      // The entry's data holds the full path; its text is only an indented last name.
      Browse(Bytes(look->currentData()));
      return TRUE;
    }
    if (id == kFileDialogUpButton && code == BN_CLICKED) {
      if (folder_ != "/") Browse(ParentOf(folder_));
      return TRUE;
    }
    if (id == lst1 && code == LBN_SELCHANGE) {
      const QListWidgetItem* item = view_->currentItem();
      // Selecting a folder leaves the name box alone, so a name already typed for saving survives
      // while the user looks for a place.
      if (item && !item->data(kIsFolder).toBool()) {
        const std::string path = Bytes(item->data(kPath));
        SetDlgItemText(edt1, path.substr(path.find_last_of('/') + 1));
      }
      return TRUE;
    }
    if (id == lst1 && code == LBN_DBLCLK) {
      Activate();
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    const std::string typed = GetDlgItemText(edt1);
    const QString text = ToQString(typed);
    if (text.isEmpty()) {
      const QListWidgetItem* item = view_->currentItem();
      if (item && item->data(kIsFolder).toBool()) Browse(Bytes(item->data(kPath)));
      return;
    }
    if (HasWildcard(text) && !text.contains(QLatin1Char('/'))) {
      patterns_ = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
      for (const QString& p : std::as_const(patterns_))
        if (p == QLatin1String("*.*") || p == QLatin1String("*")) patterns_.clear();
      Fill();
      return;
    }
    // Joins the typed bytes, not the QString, so that a name which is not valid UTF-8 still
    // reaches the file system unchanged.
    const std::string path = Join(folder_, typed);
    if (IsFolder(path)) {
      Browse(path);
      // The text was relative to the previous folder. Left in the box, "docs" would next be looked
      // up inside docs itself.
      SetDlgItemText(edt1, "");
      return;
    }
    AcceptFile(path);
  }

  // The dialog was asked to open the view's current item.
  void Activate() {
    const QListWidgetItem* item = view_->currentItem();
    if (!item) return;
    const std::string path = Bytes(item->data(kPath));
    if (item->data(kIsFolder).toBool()) {
      Browse(path);
      return;
    }
    // The name goes into the box first, because OnOK reads it from there. IDOK is then sent as a
    // message rather than called, so a procedure installed with SetWindowProc sees a double-click
    // just as it sees Enter.
    SetDlgItemText(edt1, path.substr(path.find_last_of('/') + 1));
    ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDOK)->m_hWnd));
  }

 private:
  // Each view item carries its full path as bytes under this role and, under the next, whether it
  // is a folder. The visible text is for display and is not turned back into a path.
  static constexpr int kPath = Qt::UserRole;
  static constexpr int kIsFolder = Qt::UserRole + 1;

  // Enter in the folder view opens its item instead of reaching the dialog.
  struct ViewKeys : QObject {
    FileDialogWindow* window = nullptr;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::KeyPress) return false;
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
      // With no current item the key passes on, and the dialog handles Enter in its usual way.
      if (!window->view_->currentItem()) return false;
      window->Activate();
      return true;
    }
  } keys_;

  // The single way to change folder_. A path that is not a folder beeps and changes nothing.
  // OnFolderChange comes last, so a subclass finds GetFolderPath and both lists already up to
  // date.
  void Browse(const std::string& path) {
    if (!IsFolder(path)) {
      MessageBeep(MB_ICONHAND);
      return;
    }
    folder_ = CleanFolder(path);
    FillLookIn();
    Fill();
    owner_.OnFolderChange();
  }

  void FillLookIn() {
    auto* look = qobject_cast<QComboBox*>(GetDlgItem(cmb2)->m_hWnd);
    look->clear();
    std::vector<std::string> chain;
    // Climbs from the folder to the root, inserting at the front: "/home/a" gives "/", "/home",
    // "/home/a". The root has to end the loop explicitly, since ParentOf("/") is "/" again.
    for (std::string d = folder_; !d.empty(); d = d == "/" ? std::string() : ParentOf(d))
      chain.insert(chain.begin(), d);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      const std::string name = i == 0 ? chain[i] : chain[i].substr(chain[i].find_last_of('/') + 1);
      // Each level is indented by two more spaces: none for "/", two for "home", four for "a".
      look->addItem(QString(static_cast<int>(i) * 2, QLatin1Char(' ')) + ToQString(name), Bytes(chain[i]));
    }
    look->setCurrentIndex(look->count() - 1);
  }

  void Fill() {
    // Clearing deletes the items, so a QListWidgetItem pointer must not be kept across a call to
    // Fill.
    view_->clear();
    struct Entry {
      QString shown;
      std::string path;
      bool folder;
    };
    std::vector<Entry> entries;
    std::error_code error;
    // A folder that cannot be opened yields no entries, which leaves the view empty.
    for (const fs::directory_entry& e : fs::directory_iterator(folder_, error)) {
      const std::string name = e.path().filename().string();
      if (name.empty() || name.front() == '.') continue;  // hidden, as the platform's dialog has them
      const QString shown = ToQString(name);
      std::error_code kind;
      const bool folder = e.is_directory(kind);
      // Folders skip the patterns so that the user can always move on. Anything that is neither
      // folder nor regular file, such as a socket or a dangling link, is left out. QDir::match
      // ignores case, so "*.txt" also finds "A.TXT".
      if (!folder && (!e.is_regular_file(kind) || (!patterns_.isEmpty() && !QDir::match(patterns_, shown)))) continue;
      entries.push_back({shown, e.path().string(), folder});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
      if (a.folder != b.folder) return a.folder;
      const int c = QString::compare(a.shown, b.shown, Qt::CaseInsensitive);
      // Names that differ only in case compare equal above, so the path settles their order and
      // keeps it the same on each refill.
      return c != 0 ? c < 0 : a.path < b.path;
    });
    QFileIconProvider icons;
    for (const Entry& e : entries) {
      // Passing view_ to the constructor both appends the item and hands it to the view to own.
      auto* item = new QListWidgetItem(icons.icon(e.folder ? QAbstractFileIconProvider::Folder
                                                           : QAbstractFileIconProvider::File),
                                       e.shown, view_);
      item->setData(kPath, Bytes(e.path));
      item->setData(kIsFolder, e.folder);
    }
  }

  // Grows the window to hold every visible control, with the margin the template
  // keeps on its left.
  void FitToControls() {
    QRect used;
    for (QObject* o : m_hWnd->children())
      if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow() && !w->isHidden()) used |= w->geometry();
    const int margin = GetDlgItem(lst1)->m_hWnd->x();
    // QRect::right() is the last pixel inside, hence the + 1: a control at x 400 and 100 wide has
    // right() 499, and with a margin of 10 needs 510.
    const QSize needed(used.right() + 1 + margin, used.bottom() + 1 + margin);
    // expandedTo takes the larger value in each direction, so the window never shrinks.
    const QSize size = m_hWnd->size().expandedTo(needed);
    if (size != m_hWnd->size()) m_hWnd->setFixedSize(size);
  }

  void AcceptFile(std::string path) {
    // The path the caller gets names the file once, without "." or "..".
    path = fs::path(path).lexically_normal().string();
    const DWORD flags = owner_.m_ofn.flags;
    std::string ext = owner_.m_ofn.defaultExtension;
    if (!ext.empty() && ext.front() == '.') ext.erase(0, 1);
    // A name typed without an extension always gets the default one, whatever
    // files of either name exist.
    const std::string name = path.substr(path.find_last_of('/') + 1);
    // With "txt" as default, "notes" becomes "notes.txt", while "notes.md" stays as it is. The dot
    // is sought in the last name only, so one in a folder's name does not count.
    if (!ext.empty() && !HasWildcard(ToQString(ext)) && name.find('.') == std::string::npos)
      path.append(".").append(ext);
    std::error_code error;
    // Asked after the extension is added, so the checks below concern the file that would really
    // be used.
    const bool exists = fs::exists(path, error);
    const CString& shown = path;
    const CString title = GetWindowText();
    if ((flags & OFN_PATHMUSTEXIST) && !IsFolder(ParentOf(path))) {
      ShowMessageBox(m_hWnd, (shown + "\nThe folder does not exist.\nCheck the path and try again.").c_str(),
                     title.c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !exists) {
      ShowMessageBox(m_hWnd, (shown + "\nFile not found.\nCheck the file name and try again.").c_str(),
                     title.c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    // The candidate must be in pathName_ during OnFileNameOK, where a subclass reads it with
    // GetPathName. Each refusal from here on puts the former value back.
    const CString previous = owner_.pathName_;
    owner_.pathName_ = path;
    if (owner_.OnFileNameOK()) {
      owner_.pathName_ = previous;
      return;
    }
    if (!owner_.m_ofn.open && (flags & OFN_OVERWRITEPROMPT) && exists &&
        ShowMessageBox(m_hWnd, (shown + " already exists.\nDo you want to replace it?").c_str(), title.c_str(),
                       MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      owner_.pathName_ = previous;
      return;
    }
    accepted_ = path;
    EndDialog(IDOK);
  }

  CFileDialog& owner_;
  std::vector<Filter> filters_;
  QStringList patterns_;
  std::string folder_;
  // Stays empty until AcceptFile succeeds; LeftIn relies on that to choose between the file's
  // folder and the one shown.
  std::string accepted_;
  QListWidget* view_ = nullptr;
};

// Null pointers become empty strings in the options. The template id is 0 because DoModal builds
// its window from kTemplate instead.
CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : CDialog(0, parent),
      m_ofn{openFileDialog != FALSE,
            defaultExtension ? defaultExtension : "",
            fileName ? fileName : "",
            {},
            {},
            flags,
            filter ? filter : ""},
      pathName_(fileName ? fileName : "") {}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
  // window_ is set only while the dialog runs, so a nested call on the same object fails with -1.
  if (window_) return -1;
  QWidget* owner = m_pParentWnd ? m_pParentWnd->m_hWnd : nullptr;
  if (!owner) {
    CWnd* main = AfxGetMainWnd();
    if (main) owner = main->m_hWnd;
  }
  FileDialogWindow window(*this);
  window_ = &window;
  const INT_PTR result = window.Run(owner);
  window_ = nullptr;
  // Cancelling leaves the remembered folder as it was. LeftIn also covers an IDOK that came
  // through EndDialog without an accepted file.
  if (result == IDOK) LastFolder() = window.LeftIn();
  if (m_hWnd) Detach();
  // Any result other than IDOK, whatever a subclass passed to EndDialog, reaches the caller as
  // IDCANCEL.
  return result == IDOK ? IDOK : IDCANCEL;
}

void CFileDialog::EndDialog(int result) {
  // This object's window is the hidden child; the dialog is its parent.
  if (window_) window_->EndDialog(result);
}


CString CFileDialog::GetFolderPath() const { return window_ ? window_->Folder() : CString(); }

void CFileDialog::OnFolderChange() {}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }
