/*
 * Routes message boxes, beeps and opens from the free functions to the Interaction in force at
 * that moment: the one last given to SetInteraction, or the static screen one while that pointer
 * is null. The recording version installs itself on construction and puts its predecessor back on
 * destruction, so nested ones must end in reverse order. The pointer is a plain global: it owns
 * nothing and has no lock.
 */
#include "platform/interaction.h"

#include <QApplication>
#include <QDesktopServices>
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
    // Buttons and icon sit in separate hex digits of the type: 0x24 is MB_YESNO (0x04) with
    // MB_ICONQUESTION (0x20). A type other than MB_YESNO gets a lone OK button.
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
    // Whatever closes the box other than Yes counts as No.
    return answer == QMessageBox::Yes ? IDYES : IDNO;
  }
  void Beep(UINT) override { QApplication::beep(); }
  bool Open(const CString& target) override {
    // Text without a scheme is accepted: a bare host name gets http, an absolute path becomes a
    // file URL.
    const QUrl url = QUrl::fromUserInput(ToQString(target));
    return url.isValid() && QDesktopServices::openUrl(url);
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
  // Queued answers go out in order and unchecked against the box's type: a queued IDNO is returned
  // even for an OK box.
  if (!answers.empty()) {
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  return (request.type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
}

void RecordedInteraction::Beep(UINT type) { beeps.push_back(type); }

bool RecordedInteraction::Open(const CString& target) {
  opens.push_back(target);
  return openSucceeds;
}

int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
  return CurrentInteraction().MessageBox({owner, text ? text : "", caption ? caption : "Error", type});
}

BOOL MessageBeep(UINT type) {
  CurrentInteraction().Beep(type);
  return TRUE;
}

INT_PTR ShellExecute(HWND, const char* verb, const char* file, const char*, const char*, int) {
  constexpr INT_PTR kNoAssociation = 31;
  constexpr INT_PTR kNotFound = 2;
  if (verb && std::string_view(verb) != "open") return kNoAssociation;
  // Refused before the interaction is asked, so a recording one logs no open for an empty name.
  if (!file || !*file) return kNotFound;
  return CurrentInteraction().Open(file) ? 42 : kNoAssociation;
}
