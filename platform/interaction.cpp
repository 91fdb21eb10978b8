#include "platform/interaction.h"

#include <QApplication>
#include <QProcess>
#include <QMessageBox>
#include <QUrl>
#include <QWidget>

#include "platform/placement.h"
#include "platform/wnd.h"

namespace {

class ScreenInteraction : public Interaction {
 public:
  int MessageBox(const MessageBoxRequest& r) override {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    switch (r.type & MB_ICONMASK) {
      case MB_ICONHAND: icon = QMessageBox::Critical; break;
      case MB_ICONQUESTION: icon = QMessageBox::Question; break;
      case MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
      case MB_ICONINFORMATION: icon = QMessageBox::Information; break;
      default: break;
    }
    const bool yesNo = (r.type & MB_TYPEMASK) == MB_YESNO;
    QMessageBox box(icon, ToQString(r.caption), ToQString(r.text),
                    yesNo ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok,
                    r.owner ? r.owner->window() : nullptr);
    // "System-modal" has no meaning here; the nearest is a box that blocks the whole
    // program and stays above its windows.
    box.setWindowModality(Qt::ApplicationModal);
    if (r.type & MB_SYSTEMMODAL) box.setWindowFlag(Qt::WindowStaysOnTopHint);
    // Laid out first, so that it is placed at the size it will show.
    box.adjustSize();
    PlaceTopLevel(&box, box.parentWidget());
    const int answer = box.exec();
    if (!yesNo) return IDOK;
    return answer == QMessageBox::Yes ? IDYES : IDNO;
  }
  void Beep(UINT) override { QApplication::beep(); }
  void Open(const CString& target, std::function<void()> failed) override {
    OpenWithDesktopOpener(target, std::move(failed));
  }
};

ScreenInteraction g_screen;
Interaction* g_current = nullptr;

}  // namespace

Interaction& CurrentInteraction() { return g_current ? *g_current : g_screen; }

Interaction* SetInteraction(Interaction* interaction) {
  Interaction* old = g_current;
  g_current = interaction;
  return old;
}

RecordedInteraction::RecordedInteraction() : previous_(SetInteraction(this)) {}

RecordedInteraction::~RecordedInteraction() { SetInteraction(previous_); }

int RecordedInteraction::MessageBox(const MessageBoxRequest& request) {
  boxes.push_back(request);
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (request.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

void RecordedInteraction::Beep(UINT type) { beeps.push_back(type); }

void RecordedInteraction::Open(const CString& target, std::function<void()> failed) {
  opens.push_back(target);
  if (!openSucceeds && failed) failed();
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return CurrentInteraction().MessageBox({owner, text ? text : "", caption ? caption : "Error", type});
}

BOOL MessageBeep(UINT type) {
  CurrentInteraction().Beep(type);
  return TRUE;
}

void ShellOpen(const CString& target, std::function<void()> failed) {
  if (target.empty()) {
    if (failed) failed();
    return;
  }
  CurrentInteraction().Open(target, std::move(failed));
}

void OpenWithDesktopOpener(const CString& target, std::function<void()> failed) {
  const QUrl url = QUrl::fromUserInput(ToQString(target));
  if (!failed) failed = [] {};
  if (!url.isValid()) {
    failed();
    return;
  }
  // Owned by the application, so it outlives the window that asked; it goes when the
  // opener ends. A browser the opener runs in the foreground simply keeps it.
  auto* opener = new QProcess(QCoreApplication::instance());
  opener->setProcessChannelMode(QProcess::ForwardedChannels);
  opener->setStandardInputFile(QProcess::nullDevice());
  QObject::connect(opener, &QProcess::errorOccurred, opener, [opener, failed](QProcess::ProcessError error) {
    if (error != QProcess::FailedToStart) return;  // the others end in finished()
    failed();
    opener->deleteLater();
  });
  QObject::connect(opener, &QProcess::finished, opener, [opener, failed](int code, QProcess::ExitStatus status) {
    if (status != QProcess::NormalExit || code != 0) failed();
    opener->deleteLater();
  });
  opener->start(QStringLiteral("xdg-open"), {url.toString(QUrl::FullyEncoded)});
}
