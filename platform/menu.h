#pragma once
// Menus, and the system menu that every dialog with WS_SYSMENU has.
//
// Usage:
//   if (CMenu* menu = GetSystemMenu(FALSE)) {
//     menu->AppendMenu(MF_SEPARATOR);
//     menu->AppendMenu(MF_STRING, 0x0010, "&About...");
//   }
//   // the chosen item arrives as WM_SYSCOMMAND with wParam 0x0010
//
// Window managers here do not let a program add to their window menu, so the layer
// gives each dialog a menu of its own: Restore, Move, Minimize (with WS_MINIMIZEBOX),
// a separator and Close, then whatever the program appends. A right click on the
// dialog's background, the context-menu key and Alt+Space open it.

#include <QPoint>

#include <memory>
#include <vector>

#include "platform/win_types.h"

class CMenu {
 public:
  struct Item {
    UINT flags;
    UINT id;
    CString text;  // empty for a separator
  };

  BOOL AppendMenu(UINT flags, UINT_PTR id = 0, const char* text = nullptr);
  // Grays or enables the item with command id `id`; returns its previous flags or -1.
  UINT EnableMenuItem(UINT id, UINT enable);
  const std::vector<Item>& Items() const { return items_; }

 private:
  std::vector<Item> items_;
};

// The standard system menu for a window of the given style.
std::unique_ptr<CMenu> MakeSystemMenu(DWORD style);

// Shows the window's system menu at a screen position and sends the chosen
// command to the window as WM_SYSCOMMAND. Nothing happens for a window without one.
void TrackSystemMenu(HWND hwnd, QPoint globalPos);
