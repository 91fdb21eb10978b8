#pragma once
// The layer's tests build their dialogs from templates of their own, so they pin what
// the layer does with a template, not how the program lays out its windows: a form
// with one control of each kind (and one disabled), and a small box with an icon, a
// default OK button and a text that may be attached.

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include "platform/resources.h"

namespace quillox::testing {

constexpr UINT kBoxTemplate = 900;
constexpr UINT kBoxIcon = 901;
constexpr UINT kFormTemplate = 902;

// Form controls
constexpr int kPathBox = 1002;
constexpr int kBrowseButton = 1000;
constexpr int kModeCombo = 1023;
constexpr int kGoButton = 1004;
constexpr int kStripCheck = 1011;
constexpr int kProgress = 1005;
constexpr int kStatusLine = 1010;
constexpr int kDisabledBox = 1006;

// Box controls
constexpr int kBoxText = 1007;

inline const DialogItemTemplate kFormItems[] = {
    {ControlClass::Edit, kPathBox, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, 8, 8, 80, 14},
    {ControlClass::Button, kBrowseButton, "Browse", BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP, 0, 92, 7, 19, 17},
    {ControlClass::ComboBox, kModeCombo, "", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 8, 26, 80, 42},
    {ControlClass::Button, kGoButton, "Go", BS_PUSHBUTTON | WS_TABSTOP, 0, 92, 26, 20, 14},
    {ControlClass::Button, kStripCheck, "Strip", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 8, 44, 50, 12},
    {ControlClass::ProgressBar, kProgress, "", WS_BORDER, 0, 8, 60, 60, 10},
    {ControlClass::Button, -1, "Group", BS_GROUPBOX, 0, 4, 2, 112, 56},
    {ControlClass::Edit, kStatusLine, "", ES_READONLY, 0, 8, 72, 60, 8},
    {ControlClass::Edit, kDisabledBox, "", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | WS_DISABLED, 0, 70, 60, 42, 14},
};

inline const DialogTemplate kForm{kFormTemplate,
                                  WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX |
                                      DS_MODALFRAME | DS_SETFONT,
                                  WS_EX_APPWINDOW,
                                  120,
                                  84,
                                  "Form",
                                  "MS Sans Serif",
                                  8,
                                  kFormItems};

inline const DialogItemTemplate kBoxItems[] = {
    {ControlClass::Static, -1, "", SS_ICON, 0, 6, 6, 20, 20, kBoxIcon},
    {ControlClass::Static, -1, "Version line", SS_LEFT | SS_NOPREFIX, 0, 30, 6, 60, 8},
    {ControlClass::Button, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 44, 24, 50, 14},
    {ControlClass::Static, kBoxText, "link.example", SS_LEFT | WS_GROUP, 0, 30, 15, 60, 8},
};

inline const DialogTemplate kBox{kBoxTemplate,
                                 WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                                 0,
                                 100,
                                 40,
                                 "Box",
                                 "MS Sans Serif",
                                 8,
                                 kBoxItems};

// Registers both templates and the box's icon, a plain 32 by 32 square written to a
// folder that lasts as long as the test process.
inline void RegisterTestDialogs() {
  static QTemporaryDir folder;
  static const QByteArray iconPath = (folder.path() + QStringLiteral("/icon.png")).toUtf8();
  QImage icon(32, 32, QImage::Format_RGB32);
  icon.fill(QColor(0, 0, 128));
  icon.save(QString::fromUtf8(iconPath));
  RegisterImage({ImageKind::Icon, kBoxIcon, iconPath.constData()});
  RegisterDialogTemplate(kForm);
  RegisterDialogTemplate(kBox);
}

}  // namespace quillox::testing
