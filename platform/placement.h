#pragma once
// Where a top-level window opens: centred on its owner, or on the owner's screen (the
// primary one without an owner), and moved so that its frame lies on that screen's
// available area whenever it fits; a window too large for it keeps its title bar on
// the screen. Without this a box shown before its owner window is visible, or a
// dialog under a large scale factor, can open with its title bar off the screen.
//
// Usage:  PlaceTopLevel(window, ownerOrNull);   // before the window is shown
//
// The window manager's frame is known only once the window is on the screen, so until
// then the frame of another window of the program stands in for it; when the real one
// differs, the window is placed once more as soon as the frame is reported.

class QWidget;

void PlaceTopLevel(QWidget* window, QWidget* owner);
