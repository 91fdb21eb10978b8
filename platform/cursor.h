#pragma once
// Cursors: the program's cursor resources as Qt cursors, and the cursor a window shows
// while the mouse is over it.
//
// Usage, in a WM_SETCURSOR handler:
//   static HCURSOR hand = LoadCursorResource(130);
//   if (hand) { SetCursor(hand); return TRUE; }

#include "platform/win_types.h"

// The cursor made from cursor resource `id` with its hot spot, kept for the life of
// the process; null when there is no such resource or its image cannot be read.
HCURSOR LoadCursorResource(UINT id);

// Shows `cursor` over the window that the current WM_SETCURSOR is about (outside one,
// nothing changes); null gives that window back its parent's cursor. Returns the
// cursor set by the previous call.
HCURSOR SetCursor(HCURSOR cursor);
