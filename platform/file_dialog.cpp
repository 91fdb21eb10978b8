#include "platform/file_dialog.h"

#include <QComboBox>
#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <utility>
#include <vector>

#include "platform/app.h"
#include "platform/interaction.h"

namespace {

constexpr DWORD kTab = WS_TABSTOP;

// The dialog window's layout, in dialog units. The buttons stand at the right
// edge of the folder view, so that a customisation that packs two buttons into
// the last 131 pixels of the view still fits.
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

const DialogTemplate kTemplate{0, WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME, 0, 277, 168, "Open",
                               "MS Sans Serif", 8, kItems};

struct Filter {
  QString name;
  QStringList patterns;  // empty: every name
};

std::vector<Filter> ParseFilter(const CString& text) {
  std::vector<Filter> filters;
  const QStringList parts = ToQString(text).split(QLatin1Char('|'));
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    if (parts[i].isEmpty() && parts[i + 1].isEmpty()) break;  // the "||" that ends the list
    Filter f{parts[i], {}};
    for (const QString& p : parts[i + 1].split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
      const QString pattern = p.trimmed();
      if (pattern == QLatin1String("*.*") || pattern == QLatin1String("*")) {
        f.patterns.clear();
        break;
      }
      f.patterns << pattern;
    }
    filters.push_back(f);
  }
  if (filters.empty()) filters.push_back({QStringLiteral("All Files"), {}});
  return filters;
}

bool HasWildcard(const QString& s) { return s.contains(QLatin1Char('*')) || s.contains(QLatin1Char('?')); }

}  // namespace

// The dialog window: it shows a folder, takes the commands of its children and
// decides what the IDOK command means.
class FileDialogWindow : public CDialog {
 public:
  explicit FileDialogWindow(CFileDialog& owner) : CDialog(0), owner_(owner), filters_(ParseFilter(owner.m_ofn.filter)) {}

  INT_PTR Run(QWidget* parent) {
    QDialog* window = CreateDialogFromTemplate(kTemplate, parent);
    window->setWindowTitle(ToQString(!owner_.m_ofn.title.empty() ? owner_.m_ofn.title
                                     : owner_.m_ofn.open         ? CString("Open")
                                                                 : CString("Save As")));
    if (!owner_.m_ofn.open) static_cast<QPushButton*>(window->findChild<QWidget*>(QString::number(IDOK)))->setText(QStringLiteral("&Save"));
    return RunModal(window);
  }

  const QString& Folder() const { return folder_; }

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

    QString start = ToQString(owner_.m_ofn.initialFolder);
    if (start.isEmpty() || !QFileInfo(start).isDir()) start = QDir::currentPath();
    Browse(start);
    GetDlgItem(edt1)->SetFocus();
    return FALSE;
  }

  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    const int id = LOWORD(wParam);
    const UINT code = HIWORD(wParam);
    if (id == cmb1 && code == CBN_SELCHANGE) {
      const int i = static_cast<CComboBox*>(GetDlgItem(cmb1))->GetCurSel();
      if (i >= 0 && i < static_cast<int>(filters_.size())) patterns_ = filters_[static_cast<std::size_t>(i)].patterns;
      Fill();
      return TRUE;
    }
    if (id == cmb2 && code == CBN_SELCHANGE) {
      auto* look = qobject_cast<QComboBox*>(GetDlgItem(cmb2)->m_hWnd);
      Browse(look->currentData().toString());
      return TRUE;
    }
    if (id == kFileDialogUpButton && code == BN_CLICKED) {
      QDir up(folder_);
      if (up.cdUp()) Browse(up.absolutePath());
      return TRUE;
    }
    if (id == lst1 && code == LBN_SELCHANGE) {
      const QListWidgetItem* item = view_->currentItem();
      if (item && !item->data(kIsFolder).toBool()) SetDlgItemText(edt1, ToBytes(item->text()));
      return TRUE;
    }
    if (id == lst1 && code == LBN_DBLCLK) {
      Activate();
      return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
  }

  void OnOK() override {
    const QString text = ToQString(GetDlgItemText(edt1));
    if (text.isEmpty()) {
      const QListWidgetItem* item = view_->currentItem();
      if (item && item->data(kIsFolder).toBool()) Browse(item->data(kPath).toString());
      return;
    }
    if (HasWildcard(text) && !text.contains(QLatin1Char('/'))) {
      patterns_ = text.split(QLatin1Char(';'), Qt::SkipEmptyParts);
      for (const QString& p : std::as_const(patterns_))
        if (p == QLatin1String("*.*") || p == QLatin1String("*")) patterns_.clear();
      Fill();
      return;
    }
    QString path = QDir(folder_).absoluteFilePath(text);
    if (QFileInfo(path).isDir()) {
      Browse(path);
      SetDlgItemText(edt1, "");
      return;
    }
    AcceptFile(path);
  }

  // The dialog was asked to open the view's current item.
  void Activate() {
    const QListWidgetItem* item = view_->currentItem();
    if (!item) return;
    if (item->data(kIsFolder).toBool()) {
      Browse(item->data(kPath).toString());
      return;
    }
    SetDlgItemText(edt1, ToBytes(item->text()));
    ::SendMessage(m_hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(IDOK)->m_hWnd));
  }

 private:
  static constexpr int kPath = Qt::UserRole;
  static constexpr int kIsFolder = Qt::UserRole + 1;

  // Enter in the folder view opens its item instead of reaching the dialog.
  struct ViewKeys : QObject {
    FileDialogWindow* window = nullptr;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() != QEvent::KeyPress) return false;
      const int key = static_cast<QKeyEvent*>(e)->key();
      if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
      if (!window->view_->currentItem()) return false;
      window->Activate();
      return true;
    }
  } keys_;

  void Browse(const QString& path) {
    const QFileInfo info(path);
    if (!info.isDir()) {
      MessageBeep(MB_ICONHAND);
      return;
    }
    folder_ = QDir::cleanPath(info.absoluteFilePath());
    FillLookIn();
    Fill();
    owner_.OnFolderChange();
  }

  void FillLookIn() {
    auto* look = qobject_cast<QComboBox*>(GetDlgItem(cmb2)->m_hWnd);
    look->clear();
    QStringList chain;
    for (QDir d(folder_);; ) {
      chain.prepend(d.absolutePath());
      if (!d.cdUp()) break;
    }
    for (qsizetype i = 0; i < chain.size(); ++i) {
      const QString name = i == 0 ? chain[i] : QFileInfo(chain[i]).fileName();
      look->addItem(QString(static_cast<int>(i) * 2, QLatin1Char(' ')) + name, chain[i]);
    }
    look->setCurrentIndex(look->count() - 1);
  }

  void Fill() {
    view_->clear();
    QDir dir(folder_);
    const QFileInfoList entries =
        dir.entryInfoList(patterns_, QDir::AllDirs | QDir::Files | QDir::NoDotAndDotDot,
                          QDir::Name | QDir::IgnoreCase | QDir::DirsFirst);
    QFileIconProvider icons;
    for (const QFileInfo& e : entries) {
      auto* item = new QListWidgetItem(icons.icon(e), e.fileName(), view_);
      item->setData(kPath, e.absoluteFilePath());
      item->setData(kIsFolder, e.isDir());
    }
  }

  void AcceptFile(QString path) {
    const DWORD flags = owner_.m_ofn.flags;
    const QString ext = ToQString(owner_.m_ofn.defaultExtension);
    QFileInfo info(path);
    if (!ext.isEmpty() && !HasWildcard(ext) && info.suffix().isEmpty() && !info.exists())
      path += QLatin1Char('.') + (ext.startsWith(QLatin1Char('.')) ? ext.mid(1) : ext);
    info = QFileInfo(path);
    const CString shown = ToBytes(QDir::toNativeSeparators(path));
    const CString title = GetWindowText();
    if ((flags & OFN_PATHMUSTEXIST) && !info.absoluteDir().exists()) {
      ShowMessageBox(m_hWnd, (shown + "\nThe folder does not exist.\nCheck the path and try again.").c_str(),
                     title.c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    if ((flags & OFN_FILEMUSTEXIST) && !info.exists()) {
      ShowMessageBox(m_hWnd, (shown + "\nFile not found.\nCheck the file name and try again.").c_str(),
                     title.c_str(), MB_OK | MB_ICONEXCLAMATION);
      return;
    }
    const CString previous = owner_.path_name_;
    owner_.path_name_ = ToBytes(path);
    if (owner_.OnFileNameOK()) {
      owner_.path_name_ = previous;
      return;
    }
    if (!owner_.m_ofn.open && (flags & OFN_OVERWRITEPROMPT) && info.exists() &&
        ShowMessageBox(m_hWnd, (shown + " already exists.\nDo you want to replace it?").c_str(), title.c_str(),
                       MB_YESNO | MB_ICONEXCLAMATION) != IDYES) {
      owner_.path_name_ = previous;
      return;
    }
    EndDialog(IDOK);
  }

  CFileDialog& owner_;
  std::vector<Filter> filters_;
  QStringList patterns_;
  QString folder_;
  QListWidget* view_ = nullptr;
};

CFileDialog::CFileDialog(BOOL openFileDialog, const char* defaultExtension, const char* fileName, DWORD flags,
                         const char* filter, CWnd* parent)
    : CDialog(0, parent),
      m_ofn{openFileDialog != FALSE,
            defaultExtension ? defaultExtension : "",
            fileName ? fileName : "",
            {},
            {},
            flags | OFN_EXPLORER | OFN_ENABLEHOOK,
            filter ? filter : ""},
      path_name_(fileName ? fileName : "") {}

CFileDialog::~CFileDialog() = default;

INT_PTR CFileDialog::DoModal() {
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
  if (m_hWnd) Detach();
  return result == IDOK ? IDOK : IDCANCEL;
}

void CFileDialog::EndDialog(int result) {
  // This object's window is the hidden child; the dialog is its parent.
  if (window_) window_->EndDialog(result);
}

CString CFileDialog::GetFileName() const {
  return ToBytes(QFileInfo(ToQString(path_name_)).fileName());
}

CString CFileDialog::GetFolderPath() const { return window_ ? ToBytes(window_->Folder()) : CString(); }

void CFileDialog::OnFolderChange() {}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }
