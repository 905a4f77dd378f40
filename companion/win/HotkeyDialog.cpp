// KVHotkey.dll, the hotkey layout record, the hotkey-size settings dialog and
// the hotkey-position capture it starts.
//
// The capture itself happens in the driver: while IsCalibrationingHotkey is
// nonzero its report readers turn pen contacts into hotkey positions and
// report each one through CalibrationHotkeyIndex. Those calls come from the
// readers' threads, so the capture state is atomic and progress reaches the
// dialog as a posted message.
#include <windows.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cwchar>
#include <mutex>
#include <string>
#include <string_view>

#include "companion/KVHotkey.h"
#include "companion/win/KVHotkeyResource.h"
#include "platform/win/WideText.h"
#include "lang/LanguageTable.h"

namespace {

using qx::hotkeys::CHotkeyLayout;
using qx::platform::win::AsU16;
using qx::platform::win::Wide;

constexpr int kCaptureComplete = 22;  // CalibrationHotkeyIndex: all hotkeys taken
constexpr int kMaxHotkeyIndex = 19;   // a ZN board has 20 hotkeys
constexpr int kMaxButtonCount = 10;
// The driver reads the button size at start from this setting: n means a
// size of n x 10, so only whole tens can be kept.
constexpr const wchar_t* kButtonSizeValue = L"HotkeyButtonSize";
constexpr const wchar_t* kButtonSizeSection = L"Hotkey";
constexpr std::int32_t kButtonSizeStep = 10;

HINSTANCE g_hInstance = nullptr;

std::mutex g_layoutMutex;
CHotkeyLayout g_layout;

std::atomic<bool> g_bCapturing{false};
std::atomic<HWND> g_hDialog{nullptr};
std::atomic<bool> g_bDialogOpen{false};

// Posted to the dialog with the index given to CalibrationHotkeyIndex.
UINT ProgressMessage() {
    static const UINT message = RegisterWindowMessageW(L"KVHotkey.CaptureProgress");
    return message;
}

void ReplaceAll(std::wstring& text, std::wstring_view from, std::wstring_view to) {
    for (std::size_t at = text.find(from); at != std::wstring::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

CHotkeyLayout CurrentLayout() {
    std::lock_guard lock(g_layoutMutex);
    return g_layout;
}

void StoreLayout(const CHotkeyLayout& layout) {
    std::lock_guard lock(g_layoutMutex);
    g_layout = layout;
}

struct LayoutField {
    int editId;
    int labelId;
    const wchar_t* key;  // in section "HotkeyDlg"
    const wchar_t* defaultText;
    std::int32_t CHotkeyLayout::*member;
    std::int32_t minimum;
    std::int32_t maximum;
    std::int32_t step;  // a value must be a multiple of it
};

constexpr LayoutField kLayoutFields[] = {
    {IDC_HK_TOP, IDC_HK_TOP_LABEL, L"Top", L"Top gap", &CHotkeyLayout::Top, INT32_MIN, INT32_MAX, 1},
    {IDC_HK_RIGHT, IDC_HK_RIGHT_LABEL, L"Right", L"Right gap", &CHotkeyLayout::Right, INT32_MIN, INT32_MAX, 1},
    {IDC_HK_BUTTON, IDC_HK_BUTTON_LABEL, L"Button", L"Button gap", &CHotkeyLayout::Button, INT32_MIN, INT32_MAX, 1},
    {IDC_HK_LEFT, IDC_HK_LEFT_LABEL, L"Left", L"Left gap", &CHotkeyLayout::Left, INT32_MIN, INT32_MAX, 1},
    {IDC_HK_BOTTOM, IDC_HK_BOTTOM_LABEL, L"Bottom", L"Bottom gap", &CHotkeyLayout::Bottom, INT32_MIN, INT32_MAX, 1},
    {IDC_HK_SIZE, IDC_HK_SIZE_LABEL, L"Size", L"Button size", &CHotkeyLayout::Size, kButtonSizeStep, INT32_MAX,
     kButtonSizeStep},
    {IDC_HK_COUNT, IDC_HK_COUNT_LABEL, L"Count", L"Button count", &CHotkeyLayout::Count, 0, kMaxButtonCount, 1},
    {IDC_HK_CODE, IDC_HK_CODE_LABEL, L"Code", L"Layout code", &CHotkeyLayout::Code, INT32_MIN, INT32_MAX, 1},
};

// Keeps a button size confirmed with OK for the driver's next start. A size
// the dialog was opened with is not written: it came from the layout file,
// the setting or the hotkey profile, and the setting would pin it.
void StoreButtonSize(std::int32_t size, std::int32_t sizeWhenOpened) {
    if (size == sizeWhenOpened || size < kButtonSizeStep || size % kButtonSizeStep != 0) return;
    WriteRegKey(kButtonSizeValue, std::to_wstring(size / kButtonSizeStep).c_str(), kButtonSizeSection);
}

class HotkeyDialog {
public:
    HotkeyDialog(const wchar_t* languageFile, int family)
        : m_languageFile(languageFile ? languageFile : L""), m_nHotkeys(family != 0 ? 10 : 20) {}

    static INT_PTR CALLBACK Proc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            SetWindowLongPtrW(hWnd, DWLP_USER, lParam);
            auto* self = reinterpret_cast<HotkeyDialog*>(lParam);
            self->m_hWnd = hWnd;
            return self->OnInitDialog();
        }
        auto* self = reinterpret_cast<HotkeyDialog*>(GetWindowLongPtrW(hWnd, DWLP_USER));
        if (!self) return FALSE;
        if (message == ProgressMessage()) {
            self->OnCaptureProgress(static_cast<int>(wParam));
            return TRUE;
        }
        switch (message) {
            case WM_COMMAND:
                return self->OnCommand(LOWORD(wParam));
            case WM_DESTROY:
                // A capture needs the dialog to show its progress.
                g_bCapturing = false;
                g_hDialog = nullptr;
                return FALSE;
            default:
                return FALSE;
        }
    }

private:
    enum class CaptureState { Ready, Running, Complete, Stopped };

    std::wstring Text(const wchar_t* key, const wchar_t* defaultText, const wchar_t* section = L"HotkeyDlg") const {
        if (m_languageFile.empty()) return defaultText;
        return Wide(qx::lang::GetLanguageStringFrom(AsU16(m_languageFile), AsU16(key), AsU16(defaultText),
                                                   AsU16(section)));
    }

    void SetText(int id, const std::wstring& text) const { SetDlgItemTextW(m_hWnd, id, text.c_str()); }

    BOOL OnInitDialog() {
        SetWindowTextW(m_hWnd, Text(L"Title", L"Hotkey Settings").c_str());
        SetText(IDC_HK_LAYOUT_GROUP, Text(L"Layout", L"Hotkey layout"));
        SetText(IDC_HK_CAPTURE_GROUP, Text(L"Positions", L"Hotkey positions"));
        for (const LayoutField& field : kLayoutFields) SetText(field.labelId, Text(field.key, field.defaultText));
        std::wstring board = Text(L"Board", L"Hotkeys on this board: %1");
        ReplaceAll(board, L"%1", std::to_wstring(m_nHotkeys));
        SetText(IDC_HK_BOARD, board);
        SetText(IDOK, Text(L"OK", L"OK", L"Common"));
        SetText(IDCANCEL, Text(L"Cancel", L"Cancel", L"Common"));

        const CHotkeyLayout layout = CurrentLayout();
        m_nSizeWhenOpened = layout.Size;
        for (const LayoutField& field : kLayoutFields) SetText(field.editId, std::to_wstring(layout.*field.member));
        ShowCaptureState(CaptureState::Ready, -1);

        g_hDialog = m_hWnd;
        SetForegroundWindow(m_hWnd);
        SetFocus(GetDlgItem(m_hWnd, IDC_HK_CAPTURE));
        return FALSE;  // the focus is set
    }

    BOOL OnCommand(int id) {
        switch (id) {
            case IDC_HK_CAPTURE:
                if (m_state == CaptureState::Running) {
                    g_bCapturing = false;
                    ShowCaptureState(CaptureState::Stopped, m_nLastCaptured);
                } else if (m_state == CaptureState::Ready) {
                    TakeLayoutFromEdits();
                    g_bCapturing = true;
                    ShowCaptureState(CaptureState::Running, -1);
                }
                return TRUE;
            case IDOK:
                StoreButtonSize(TakeLayoutFromEdits().Size, m_nSizeWhenOpened);
                EndDialog(m_hWnd, 1);
                return TRUE;
            case IDCANCEL:
                EndDialog(m_hWnd, 0);
                return TRUE;
            default:
                return FALSE;
        }
    }

    void OnCaptureProgress(int index) {
        if (m_state != CaptureState::Running) return;
        if (index == kCaptureComplete)
            ShowCaptureState(CaptureState::Complete, m_nLastCaptured);
        else
            ShowCaptureState(CaptureState::Running, index);
    }

    // The edit values become the library's layout, which is returned; a
    // text that is not a number in the field's range and steps keeps the
    // field's value (and the edit is set back to it).
    CHotkeyLayout TakeLayoutFromEdits() {
        CHotkeyLayout layout = CurrentLayout();
        for (const LayoutField& field : kLayoutFields) {
            wchar_t text[32] = {};
            GetDlgItemTextW(m_hWnd, field.editId, text, 32);
            wchar_t* end = nullptr;
            errno = 0;
            const long value = std::wcstol(text, &end, 10);
            while (end && (*end == L' ' || *end == L'\t')) ++end;
            const bool valid = end != text && end && *end == L'\0' && errno == 0 && value >= field.minimum &&
                               value <= field.maximum && value % field.step == 0;
            if (valid) layout.*field.member = static_cast<std::int32_t>(value);
            SetText(field.editId, std::to_wstring(layout.*field.member));
        }
        StoreLayout(layout);
        return layout;
    }

    // One capture per opening of the dialog: the driver counts captured
    // hotkeys from the moment it opens the dialog, so a second run in the
    // same dialog would not start at hotkey 1.
    void ShowCaptureState(CaptureState state, int lastCaptured) {
        m_state = state;
        m_nLastCaptured = lastCaptured;
        std::wstring status;
        switch (state) {
            case CaptureState::Ready:
                status = Text(L"CaptureReady",
                              L"Press Start capture, then touch each hotkey on the board with the pen, in order.");
                break;
            case CaptureState::Running:
                if (lastCaptured >= 0) {
                    status = Text(L"Captured", L"Hotkey %1 of %2 captured.");
                    ReplaceAll(status, L"%1", std::to_wstring(lastCaptured + 1));
                    ReplaceAll(status, L"%2", std::to_wstring(m_nHotkeys));
                    status += L"\r\n";
                }
                if (lastCaptured + 1 < m_nHotkeys) {
                    std::wstring next = Text(L"CaptureNext", L"Touch hotkey %1 with the pen.");
                    ReplaceAll(next, L"%1", std::to_wstring(lastCaptured + 2));
                    status += next;
                }
                break;
            case CaptureState::Complete:
                status = Text(L"CaptureComplete", L"All %1 hotkeys captured.");
                ReplaceAll(status, L"%1", std::to_wstring(m_nHotkeys));
                break;
            case CaptureState::Stopped:
                status = Text(L"CaptureStopped", L"Capture stopped. Open this dialog again to capture again.");
                break;
        }
        SetText(IDC_HK_STATUS, status);
        SetText(IDC_HK_CAPTURE, state == CaptureState::Running ? Text(L"Stop", L"Stop capture")
                                                            : Text(L"Start", L"Start capture"));
        EnableWindow(GetDlgItem(m_hWnd, IDC_HK_CAPTURE),
                     state == CaptureState::Ready || state == CaptureState::Running);
        for (const LayoutField& field : kLayoutFields)
            SendDlgItemMessageW(m_hWnd, field.editId, EM_SETREADONLY, state == CaptureState::Running, 0);
    }

    std::wstring m_languageFile;
    int m_nHotkeys;
    HWND m_hWnd = nullptr;
    CaptureState m_state = CaptureState::Ready;
    int m_nLastCaptured = -1;
    std::int32_t m_nSizeWhenOpened = 0;
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_hInstance = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

extern "C" {

KVHOTKEY_API void SetHotkeSizeInfo(const CHotkeyLayout* layout) {
    if (layout) StoreLayout(*layout);
}

KVHOTKEY_API void GetHotkeSizeInfo(CHotkeyLayout* layout) {
    if (layout) *layout = CurrentLayout();
}

KVHOTKEY_API int ShowSettingDlg(const wchar_t* languageFile, int family) {
    bool expected = false;
    if (!g_bDialogOpen.compare_exchange_strong(expected, true)) {
        BringSettingDlgToFront();
        return 0;
    }
    HotkeyDialog dialog(languageFile, family);
    const INT_PTR result = DialogBoxParamW(g_hInstance, MAKEINTRESOURCEW(IDD_HOTKEY_SETTINGS), nullptr,
                                           &HotkeyDialog::Proc, reinterpret_cast<LPARAM>(&dialog));
    g_bCapturing = false;
    g_hDialog = nullptr;
    g_bDialogOpen = false;
    return result == 1 ? 1 : result == 0 ? 0 : -1;
}

KVHOTKEY_API BOOL IsSettingDlgOpen(void) {
    return g_bDialogOpen.load() ? TRUE : FALSE;
}

KVHOTKEY_API void BringSettingDlgToFront(void) {
    const HWND open = g_hDialog.load();
    if (!open) return;
    if (IsIconic(open)) ShowWindow(open, SW_RESTORE);
    SetForegroundWindow(open);
}

KVHOTKEY_API BOOL IsCalibrationingHotkey(void) {
    return g_bCapturing.load() ? TRUE : FALSE;
}

KVHOTKEY_API void CalibrationHotkeyIndex(int index) {
    if (index != kCaptureComplete && (index < 0 || index > kMaxHotkeyIndex)) return;
    if (!g_bCapturing.load()) return;
    if (index == kCaptureComplete) g_bCapturing = false;
    if (const HWND dialog = g_hDialog.load())
        PostMessageW(dialog, ProgressMessage(), static_cast<WPARAM>(index), 0);
}

}  // extern "C"
