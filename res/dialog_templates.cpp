/*
 * Lays out the program's two dialogs as constant data. For each dialog, an array of controls is
 * paired with a template that adds the window styles, size, title and font. The two functions at
 * the end hand out references to the templates, which RegisterResources passes to the window
 * layer. Frames, fixed labels and the icon carry the id -1. Other ids have to be unique only
 * within one dialog: IDC_LINK here and IDC_SET_START_FILE in the main dialog are both 1007.
 */
#include "res/dialog_templates.h"

#include "quillox_version.h"
#include "res/resource_ids.h"

namespace {

// Shared by the three browse buttons. BS_BITMAP makes each show an image, so the text in its row
// is not what is drawn on its face.
constexpr DWORD kBrowseButton = BS_PUSHBUTTON | BS_BITMAP | WS_TABSTOP;
// ES_AUTOHSCROLL lets a path longer than the box scroll; without it, typing stops at the right
// edge.
constexpr DWORD kPathBox = WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL;

// Template order is tab order.
const DialogItemTemplate kMainItems[] = {
    {ControlClass::Edit, IDC_SOURCE_FOLDER, "", kPathBox, 0, 39, 25, 162, 14},
    {ControlClass::Button, IDC_SET_DIRECTORY, "Set Directory", kBrowseButton, 0, 207, 23, 19, 18},
    {ControlClass::Edit, IDC_OUTPUT_FILE, "", kPathBox, 0, 40, 69, 162, 14},
    {ControlClass::Button, IDC_SET_OUTPUT_FILE, "Set File Name", kBrowseButton, 0, 207, 67, 19, 17},
    {ControlClass::ComboBox, IDC_MODE, "", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP, 0, 40, 111, 163, 42},
    {ControlClass::Button, IDC_GO, "Quillox!", BS_PUSHBUTTON | WS_TABSTOP, 0, 171, 188, 65, 19},
    // The three options' boxes each end where the next begins; a unit of overlap
    // would let a click on one's edge toggle the other.
    {ControlClass::Button, IDC_REFORMAT, "Reformat and Strip HTML Tags", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 3, 213, 113, 12},
    {ControlClass::ProgressBar, IDC_PROGRESS, "", WS_BORDER, 0, 31, 193, 134, 13},
    {ControlClass::Button, -1, "Processing Mode", BS_GROUPBOX, 0, 31, 97, 203, 35},
    {ControlClass::Button, -1, "Select Output File Name", BS_GROUPBOX, 0, 31, 55, 203, 37},
    {ControlClass::Button, -1, "Select Directory to Quillox", BS_GROUPBOX, 0, 31, 10, 203, 39},
    {ControlClass::Edit, IDC_STATUS, "", ES_READONLY, 0, 31, 181, 106, 11},
    {ControlClass::Edit, IDC_START_FILE, "", kPathBox | WS_DISABLED, 0, 40, 151, 162, 14},
    {ControlClass::Button, IDC_SET_START_FILE, "Set File Name", kBrowseButton | WS_DISABLED, 0, 207, 150, 19, 17},
    {ControlClass::Button, -1, "Specify Start File", BS_GROUPBOX, 0, 31, 137, 203, 37},
    {ControlClass::Button, IDC_SIGNATURE, "Include Signature", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 193, 212, 69, 14},
    {ControlClass::Button, IDC_RECURSE, "Recurse Subfolders", BS_AUTOCHECKBOX | WS_TABSTOP, 0, 116, 213, 77, 12},
    // The book's character set, on a row of its own under the three options; the
    // label's mnemonic leads to the combo after it.
    {ControlClass::Static, -1, "&Character set:", SS_LEFT, 0, 5, 234, 54, 8},
    {ControlClass::ComboBox, IDC_CHARSET, "", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, 60, 232, 90, 48},
};

// Controls have to fit in 266 by 250 units: the signature box, the rightmost, ends at 193 + 69 =
// 262. DS_SETFONT puts the face and size below into effect, and dialog units scale with the font,
// so changing either resizes every control.
const DialogTemplate kMain{IDD_PREPROCESSOR_DIALOG,
                           WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | DS_MODALFRAME |
                               DS_SETFONT,
                           WS_EX_APPWINDOW,
                           266,
                           250,
                           "Quillox",
                           "MS Sans Serif",
                           8,
                           kMainItems};

// "Visit", the link and the text after it are three controls that read as one sentence: they span
// 39 to 53, 54 to 118 and 119 to 195, so a longer link text needs the third moved. The version is
// joined to its label by literal concatenation, so QUILLOX_VERSION must be a string literal.
const DialogItemTemplate kAboutItems[] = {
    {ControlClass::Static, -1, "", SS_ICON, 0, 11, 17, 20, 20, IDR_MAINFRAME},
    {ControlClass::Static, -1, "Quillox Version " QUILLOX_VERSION, SS_LEFT | SS_NOPREFIX, 0, 40, 10, 119, 8},
    {ControlClass::Button, IDOK, "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 0, 178, 7, 50, 14},
    {ControlClass::Static, IDC_LINK, "quillox.example", SS_LEFT | WS_GROUP, 0, 54, 65, 64, 10},
    {ControlClass::Static, -1, "Visit", SS_LEFT, 0, 39, 65, 14, 8},
    {ControlClass::Static, -1, "for FAQ and instructions", SS_LEFT, 0, 119, 65, 76, 8},
    // Credits, in the band between the version line and the link.
    {ControlClass::Static, -1, "Copyright (C) 2026 the Quillox developers", SS_LEFT | SS_NOPREFIX, 0, 40, 24, 180, 8},
    {ControlClass::Static, -1, "Converts HTML pages into import files", SS_LEFT | SS_NOPREFIX, 0, 40, 36, 180, 8},
    {ControlClass::Static, -1, "for the Lectorix e-book reader, one chapter per page.", SS_LEFT | SS_NOPREFIX, 0, 40, 46,
     180, 8},
};

const DialogTemplate kAbout{IDD_ABOUTBOX,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT,
                            0,
                            235,
                            85,
                            "About Quillox",
                            "MS Sans Serif",
                            8,
                            kAboutItems};

}  // namespace

// The reference is to a constant that lasts as long as the program, so callers may keep it.
const DialogTemplate& MainDialogTemplate() { return kMain; }
const DialogTemplate& AboutDialogTemplate() { return kAbout; }
