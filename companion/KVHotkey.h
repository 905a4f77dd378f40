// KVHotkey.dll: the driver's settings in the registry, and the hotkey-size
// settings dialog with its hotkey-position capture.
//
// Windows only: this header is the DLL boundary, included by the Windows
// shell and by the DLL itself, never by core code. The DLL is built with
// KVHOTKEY_BUILD defined (exports); everyone else imports.
//
// Settings are REG_SZ text values in HKEY_CURRENT_USER\<main key>\<section>
// (docs/companion.md).
#pragma once

#ifndef _WIN32
#error "KVHotkey.h is the Windows DLL interface; core code reaches it through an interface of its own"
#endif

#include <windows.h>

#include "hotkeys/HotkeyLayout.h"

#if defined(KVHOTKEY_BUILD)
#define KVHOTKEY_API __declspec(dllexport)
#else
#define KVHOTKEY_API __declspec(dllimport)
#endif

extern "C" {

// Sets the registry key, below HKEY_CURRENT_USER, under which every later
// value lives (for example L"Software\\Korvel\\"; leading and trailing
// backslashes do not matter). Called once, before any other call; until
// then the key is L"Software\\Korvel\\". Null or empty keeps the current
// key. Any thread.
KVHOTKEY_API void SetMainRegKey(const wchar_t* mainKey);

// Reads value `name` of `section` into `buffer`, whose room is 1024 wide
// characters, or 2048 when `name` is L"LanguageFilePath" (any case).
// Returns nonzero when the value exists as text (REG_SZ, REG_EXPAND_SZ
// unexpanded, or a REG_DWORD as decimal text) and was copied with its
// terminating null. Returns 0, and leaves the buffer untouched, when the
// value, the section or the key is missing, when the value is of another
// type, when it does not fit into the room (a cut value would be a wrong
// value), or when an argument is null. `family` (0, 1 or 2) does not change
// where a value is looked up. Any thread.
KVHOTKEY_API BOOL QueryRegKey(const wchar_t* name, wchar_t* buffer, const wchar_t* section, int family);

// Stores `value` as REG_SZ text under `name` in `section`, creating the
// keys as needed. Returns nonzero when stored, 0 on failure or a null
// argument (the driver ignores it). Any thread.
KVHOTKEY_API BOOL WriteRegKey(const wchar_t* name, const wchar_t* value, const wchar_t* section);

// Copies the hotkey layout record into the library. Null is ignored. Any
// thread.
KVHOTKEY_API void SetHotkeSizeInfo(const qx::hotkeys::CHotkeyLayout* layout);

// Copies the library's current layout record (the one last set, with the
// values the user confirmed in the settings dialog) into `layout`. Null is
// ignored. Any thread, notably the report readers during capture and the
// driver's UI thread after ShowSettingDlg returned 1.
KVHOTKEY_API void GetHotkeSizeInfo(qx::hotkeys::CHotkeyLayout* layout);

// Shows the hotkey-size settings dialog, modal, with its texts from the
// language file `languageFile` (section "HotkeyDlg", English defaults;
// null or a missing file gives the defaults) for a board of `family`
// (nonzero: YL, 10 hotkeys; 0: ZN, 20 hotkeys). Returns when the dialog
// closes: 1 after OK, 0 after Cancel, -1 when it could not be shown. OK
// takes the edited values into the library's layout (GetHotkeSizeInfo) and
// stores a changed button size as "HotkeyButtonSize" (size / 10) in section
// "Hotkey", which the driver reads at start; Cancel stores nothing. While
// it is already open, a second call brings it to the front and returns 0.
// Closing the dialog ends a running capture. UI thread (it runs its own
// message loop; the caller's windows keep receiving their messages).
KVHOTKEY_API int ShowSettingDlg(const wchar_t* languageFile, int family);

// Nonzero while the settings dialog is open (from the start of
// ShowSettingDlg until it returns). Lets the driver tell a second opening
// from a first one before it touches its capture state. Any thread.
KVHOTKEY_API BOOL IsSettingDlgOpen(void);

// Brings the open settings dialog to the front (restoring it when it was
// minimised). Does nothing while none is open. Any thread.
KVHOTKEY_API void BringSettingDlgToFront(void);

// Nonzero while the dialog's hotkey-position capture runs: pen contacts
// then go to the sample collector instead of firing hotkeys. Lock-free; any
// thread (the report readers ask it for every report).
KVHOTKEY_API BOOL IsCalibrationingHotkey(void);

// Tells the library that hotkey `index` (0-based) has just been captured;
// 22 means that all hotkeys are captured and ends the capture. Other
// values outside 0..19 are ignored. Never blocks; any thread (the report
// readers call it).
KVHOTKEY_API void CalibrationHotkeyIndex(int index);

}  // extern "C"
