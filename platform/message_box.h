#pragma once
// The message box the layer shows on the screen: the icon, the text in the dialogs'
// own font, and OK (or Yes and No). It takes its final size before it is placed, so
// that it opens centred; and it never grows past the screen: a text too long for it
// scrolls inside the box, whose buttons stay in view.
//
// Usage:  const int answer = RunMessageBox(request);   // IDOK, IDYES or IDNO
//
// The window's objectName is "messageBox", its text label's "text", and each button's
// its id ("1" OK, "6" Yes, "7" No), so a test can find them as it finds controls.

struct MessageBoxRequest;

int RunMessageBox(const MessageBoxRequest& request);
