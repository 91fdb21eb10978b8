/*
 * Routes message boxes, beeps and opens through one process-wide pointer, so that the free
 * functions at the end of the chain never choose an implementation themselves. While the pointer
 * is null, calls reach the screen implementation; a recorder puts itself there on construction and
 * restores its predecessor on destruction. Opening an address continues after the call returns: a
 * QProcess reports through its signals whether it failed, then deletes itself.
 */
#include "platform/interaction.h"

#include <QApplication>
#include <QProcess>
#include <QUrl>
#include <QWidget>

#include "platform/message_box.h"
#include "platform/wnd.h"

namespace {

class ScreenInteraction : public Interaction {
 public:
  int MessageBox(const MessageBoxRequest& r) override { return RunMessageBox(r); }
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

// Recorders can nest, but must be destroyed in reverse order of construction, since each one
// reinstates the pointer it found.
RecordedInteraction::RecordedInteraction() : previous_(SetInteraction(this)) {}

RecordedInteraction::~RecordedInteraction() { SetInteraction(previous_); }

int RecordedInteraction::MessageBox(const MessageBoxRequest& request) {
  boxes.push_back(request);
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  // The type mask strips icon and other flags first, so a Yes/No box with an icon still gets
  // IDYES.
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
  // An empty std::function throws when called, so a no-op stands in and the paths below can call
  // it unconditionally.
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
  // Both handlers are connected before start(), so an early failure is not missed. A process that
  // never started emits no finished(), hence the cleanup here; a crash emits both signals, and
  // reporting it here too would run the callback twice.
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
