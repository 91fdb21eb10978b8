#pragma once
// The one seam between the program and the person in front of it: message boxes,
// beeps and shell opens all pass through the current Interaction, so a test can
// answer boxes in advance and see every beep and open while nobody is there.
//
// Usage (program):  wnd->MessageBox("Done", "Quillox", MB_ICONINFORMATION);  MessageBeep(MB_ICONHAND);
//                   ShellOpen("https://example.org/", [] { /* say that it could not be opened */ });
// Usage (test):     RecordedInteraction seam;          // installed until it goes out of scope
//                   seam.answers.push_back(IDNO);      // the next box is answered "No"
//                   ... drive the dialog ...
//                   QCOMPARE(seam.beeps.size(), 1u);
//
// The real interaction shows its own message box (application-modal, on top, the icon
// the type asks for), beeps with QApplication::beep() and opens with the desktop's
// opener, xdg-open, started directly with the address as its one argument: no shell
// and no command line are ever involved. Qt's own way of opening reports only that
// the opener started, and with no browser set up xdg-open starts and then fails.

#include <deque>
#include <functional>
#include <vector>

#include "platform/win_types.h"

struct MessageBoxRequest {
  HWND owner;
  CString text;
  CString caption;
  UINT type;
};

class Interaction {
 public:
  virtual ~Interaction() = default;
  // Returns IDOK, IDYES or IDNO.
  virtual int MessageBox(const MessageBoxRequest& request) = 0;
  virtual void Beep(UINT type) = 0;
  // Hands the text to be opened; `failed` runs when nothing opened it, at once or
  // once the opener has ended, which may be after this returns.
  virtual void Open(const CString& target, std::function<void()> failed) = 0;
};

// The interaction in force: the real one unless a test installed its own.
Interaction& CurrentInteraction();
// Installs `interaction` (null: the real one); returns the one it replaces.
Interaction* SetInteraction(Interaction* interaction);

// A test's interaction: records everything and answers boxes from `answers`
// (IDOK, or IDYES for a Yes/No box, once they run out). Installed for its lifetime.
class RecordedInteraction : public Interaction {
 public:
  RecordedInteraction();
  ~RecordedInteraction() override;
  RecordedInteraction(const RecordedInteraction&) = delete;
  RecordedInteraction& operator=(const RecordedInteraction&) = delete;

  int MessageBox(const MessageBoxRequest& request) override;
  void Beep(UINT type) override;
  void Open(const CString& target, std::function<void()> failed) override;

  std::deque<int> answers;
  bool openSucceeds = true;
  std::vector<MessageBoxRequest> boxes;
  std::vector<UINT> beeps;
  std::vector<CString> opens;

 private:
  Interaction* previous_;
};

// A box owned by `owner` (may be null); the caption defaults to "Error".
int ShowMessageBox(HWND owner, const char* text, const char* caption, UINT type);
BOOL MessageBeep(UINT type);
// Opens a text (a web address) with the desktop's opener; `failed` as above. An empty
// text fails at once.
void ShellOpen(const CString& target, std::function<void()> failed);
// The real opener, whatever interaction is in force: for a test that checks it.
void OpenWithDesktopOpener(const CString& target, std::function<void()> failed);
