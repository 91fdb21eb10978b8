#pragma once
// Ids of the program's resources and of the controls its dialogs address.

#include "platform/win_types.h"

constexpr UINT IDD_ABOUTBOX = 100;
constexpr UINT IDS_ABOUTBOX = 101;  // the system-menu item that opens the About box
constexpr UINT IDD_PREPROCESSOR_DIALOG = 102;
constexpr UINT IDR_MAINFRAME = 128;  // the application icon
constexpr UINT IDC_HAND = 130;       // the pointing-hand cursor
constexpr UINT IDB_BROWSE = 150;     // the browse buttons' folder

// Main dialog
constexpr int IDC_SET_DIRECTORY = 1000;
constexpr int IDC_SET_OUTPUT_FILE = 1001;
constexpr int IDC_SOURCE_FOLDER = 1002;
constexpr int IDC_OUTPUT_FILE = 1003;
constexpr int IDC_GO = 1004;
constexpr int IDC_PROGRESS = 1005;
constexpr int IDC_START_FILE = 1006;
constexpr int IDC_SET_START_FILE = 1007;
constexpr int IDC_STATUS = 1010;
constexpr int IDC_REFORMAT = 1011;
constexpr int IDC_RECURSE = 1012;
constexpr int IDC_MODE = 1023;
constexpr int IDC_SIGNATURE = 1024;
constexpr int IDC_CHARSET = 1025;

// About box
constexpr int IDC_LINK = 1007;
