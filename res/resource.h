// Identifiers of the driver's resources and controls: dialog templates, the
// tray menu, icons, controls and menu commands. Plain macros, so that both
// the resource script and the code (core included) use the same numbers.
#pragma once

// Icons
#define IDR_MAINFRAME 128  // the driver's own icon; also the tray icon's id

// Dialog templates
#define IDD_QXHOTKEY_DIALOG 102    // the hidden main window
#define IDD_CALIBRATION_DIALOG 129 // the full-screen calibration window
#define IDD_SELECT_PROFILE_DIALOG 132  // the profile list
#define IDD_INPUT_PROFILE_NAME_DIALOG 133  // the profile name
#define IDD_SETTING_DIALOG 135     // the settings dialog

// Sounds
#define IDR_CALIBRATION_SOUND 131  // WAVE: a calibration point was taken

// Menus
#define IDR_TRAY_MENU 134  // the tray popup menu (its first submenu)

// Main window controls
#define IDC_DEVICE_STATUS 1000
#define IDC_NEW_CALIBRATION 1001
#define IDC_OPEN_PROFILE 1002

// Settings dialog controls
#define IDC_DEVICE_INFO_GROUP 1006
#define IDC_DEVICE_STATUS_TEXT 1007
#define IDC_LANGUAGE_LIST 1008
#define IDC_SELECT_LANGUAGE_LABEL 1009
#define IDC_AUTO_RUN 1011
#define IDC_ENABLE_HOTKEY 1027

// Profile dialog controls
#define IDC_PROFILE_LIST 1003
#define IDC_PROFILE_NAME 1004
#define IDC_DELETE_PROFILE 1005
#define IDC_PROFILE_NAME_LABEL 1012

// Tray menu commands
#define ID_MENU_DRIVER_NAME 32771
#define ID_MENU_EXIT 32778
#define ID_MENU_HOTKEY_SETTINGS 32779
#define ID_MENU_WIRELESS_SETTINGS 32780
#define ID_MENU_CALIBRATION 32781
#define ID_MENU_SETTINGS 32782
#define ID_MENU_USER_PROFILE 32783

// Commands that other programs send to the main window to start a calibration
#define ID_OUTSIDE_CALIBRATION_FIRST 50001
#define ID_OUTSIDE_CALIBRATION_LAST 50003
