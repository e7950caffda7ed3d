#pragma once
// Resource and command ids of the Windows panel, shared by res/panel.rc and the code.

#define IDC_STATIC (-1)

#define IDR_MAINFRAME 128
#define IDD_ABOUTBOX 100
#define IDB_ROBOT 134
#define IDD_COM_PORTS 138
#define IDC_PORT_LIST 1000

#define ID_SELECT_COM_PORT 32771
#define ID_OPEN_WEB_PAGE 32772
#define ID_HOLD_TO_DRIVE 32773
#define ID_USE_GAMEPAD 32774
#define ID_APP_ABOUT 57664
#define ID_APP_EXIT 57665

// The application name: the profile's key and the caption of the panel's message boxes.
#define IDS_APP_NAME 57344

// The child id of the view that fills the frame.
#define AFX_IDW_PANE_FIRST 0xE900
