/*
 * Keeps a menu as a plain list of items and builds a Qt popup from it each time it is shown.
 * Changes made to the list therefore appear at the next opening. The popup runs modally, and the
 * id stored in the chosen action goes back to the window as a command.
 */
#include "platform/menu.h"

#include <QAction>
#include <QMenu>
#include <QPointer>
#include <QWidget>

#include "platform/wnd.h"

BOOL CMenu::AppendMenu(UINT flags, UINT_PTR id, const char* text) {
  if (flags & MF_SEPARATOR)
    items_.push_back({flags, 0, {}});
  else
    items_.push_back({flags, static_cast<UINT>(id), text ? text : ""});
  return TRUE;
}

// Only the gray bit changes, and only on the first match. Enabling a grayed item returns
// MF_GRAYED, and enabling it again returns 0. Separators are stored with id 0, so they are skipped
// lest a search for 0 hit one.
UINT CMenu::EnableMenuItem(UINT id, UINT enable) {
  for (Item& item : items_) {
    if (item.id != id || (item.flags & MF_SEPARATOR)) continue;
    const UINT old = item.flags & MF_GRAYED;
    item.flags = (item.flags & ~MF_GRAYED) | (enable & MF_GRAYED);
    return old;
  }
  return static_cast<UINT>(-1);
}

std::unique_ptr<CMenu> MakeSystemMenu(DWORD style) {
  auto menu = std::make_unique<CMenu>();
  menu->AppendMenu(MF_STRING | MF_GRAYED, SC_RESTORE, "&Restore");
  menu->AppendMenu(MF_STRING, SC_MOVE, "&Move");
  if (style & WS_MINIMIZEBOX) menu->AppendMenu(MF_STRING, SC_MINIMIZE, "Mi&nimize");
  menu->AppendMenu(MF_SEPARATOR);
  menu->AppendMenu(MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  return menu;
}

void TrackSystemMenu(HWND hwnd, QPoint globalPos) {
  CWnd* wnd = CWnd::FromHandle(hwnd);
  CMenu* menu = wnd ? wnd->GetSystemMenu(FALSE) : nullptr;
  // A menu found here implies a non-null wnd, which the next call relies on.
  if (!menu) return;
  // Restore means something only for a minimised window.
  menu->EnableMenuItem(SC_RESTORE, wnd->IsIconic() ? MF_STRING : MF_GRAYED);
  QMenu popup(hwnd);
  popup.setObjectName(QStringLiteral("systemMenu"));
  for (const CMenu::Item& item : menu->Items()) {
    if (item.flags & MF_SEPARATOR) {
      popup.addSeparator();
      continue;
    }
    QAction* action = popup.addAction(ToQString(item.text));
    action->setData(item.id);
    action->setEnabled(!(item.flags & MF_GRAYED));
  }
  QPointer<QWidget> target = hwnd;
  QAction* chosen = popup.exec(globalPos);
  if (chosen && target) ::SendMessage(target, WM_SYSCOMMAND, chosen->data().toUInt(), 0);
}
