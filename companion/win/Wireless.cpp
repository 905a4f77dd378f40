// KVWireless.dll: pairing of the wireless receiver and the pen transmitter.
//
// The exports forward to one CWirelessPairing (companion/WirelessPairing.h),
// which holds the library's copies of the driver's blocks and speaks the
// receiver protocol (docs/companion.md). This file adds the pairing window:
// a modeless dialog (template IDD_WIRELESS_PAIRING) owned by the driver's
// main window, on the thread that called WirelessSetup. Its commands to the
// receiver go out on the session sender's thread, so the window never
// waits for the driver's callback; the sender, the driver's RawData and the
// window's one-second timer tell the window to refresh by a posted message.
#include <windows.h>
#include <commctrl.h>

#include <atomic>
#include <string>
#include <string_view>

#include "KVWirelessResource.h"
#include "companion/KVWireless.h"
#include "companion/WirelessPairing.h"
#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"
#include "platform/win/WideText.h"

namespace {

namespace wl = qx::companion::wireless;
using qx::device::WirelessDeviceInfo;
using qx::lang::LanguageText;
using qx::platform::win::AsU16;
using qx::platform::win::Wide;
namespace texts = qx::lang::texts;

// Posted, never sent, by RefreshWindow, so a caller on another thread (the session sender, the
// driver's RawData) never blocks on the dialog; the dialog answers it with Refresh.
constexpr UINT kRefreshMessage = WM_APP + 1;
// Timer id 1 fires every kTickMs = 1000 ms; each tick hands g_pairing.Tick's result to the sender
// and redraws, which is what moves the countdown and progress bar once a second.
constexpr UINT_PTR kTickTimer = 1;
constexpr UINT kTickMs = 1000;

// Set in DllMain on attach; CreateDialogParamW needs it to find the dialog template in this
// library's resources.
HINSTANCE g_hInstance = nullptr;
// The one pairing object behind every export and the window; the window only reads it in Refresh
// and hands its commands to the sender.
wl::CWirelessPairing g_pairing;
// Non-null only while the dialog exists: set after CreateDialogParamW returns, cleared in
// OnDestroyed. Atomic because RefreshWindow and WirelessSetup load it from whatever thread calls
// them.
std::atomic<HWND> g_window{nullptr};

// The sender lives as long as the process: a send may still wait in the
// driver's callback when the window closes, and the window must not wait
// for it.
wl::CSessionSender& Sender() {
    // A function-local static is initialised once even when first calls race; the object is never
    // deleted, so it outlives the window.
    static auto* sender = new wl::CSessionSender(g_pairing);
    return *sender;
}

// PostMessageW returns at once, so callers never wait for the dialog thread; with no window open,
// nothing is posted.
void RefreshWindow() {
    if (const HWND window = g_window.load()) PostMessageW(window, kRefreshMessage, 0, 0);
}

// Widens each char to one wchar_t, which suits plain ASCII text such as the receiver's name and
// identifier.
std::wstring Utf16(const std::string& ascii) { return std::wstring(ascii.begin(), ascii.end()); }

// A text of section "WirelessDlg" with %1 replaced by `argument`.
std::wstring Text(const std::wstring& languageFile, const LanguageText& text, const std::wstring& argument = {}) {
    // Without a language file the built-in default text is used; otherwise the file is looked up
    // by the text's key and section, with the default passed along.
    std::wstring value = languageFile.empty()
                             ? Wide(text.defaultText)
                             : Wide(qx::lang::GetLanguageStringFrom(AsU16(languageFile), text.key, text.defaultText,
                                                                    text.section));
    // Only the first %1 is replaced, and a text without %1 ignores the argument; "%1 s left" with
    // "12" becomes "12 s left".
    const std::size_t at = value.find(L"%1");
    if (at != std::wstring::npos) value.replace(at, 2, argument);
    return value;
}

// Per-dialog state: allocated in WirelessSetup, attached at WM_INITDIALOG, deleted at
// WM_NCDESTROY, so it lives as long as the window. It keeps only the language file and handle;
// everything shown is read from g_pairing on each Refresh.
class PairingWindow {
public:
    explicit PairingWindow(std::wstring languageFile) : m_languageFile(std::move(languageFile)) {}

    // Messages that arrive before WM_INITDIALOG find no pointer in DWLP_USER and get FALSE, i.e.
    // default dialog handling.
    static INT_PTR CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == WM_INITDIALOG) {
            // lParam is the PairingWindow given to CreateDialogParamW; m_hWnd must be set before
            // OnInitDialog, which uses it.
            SetWindowLongPtrW(window, DWLP_USER, lParam);
            auto* self = reinterpret_cast<PairingWindow*>(lParam);
            self->m_hWnd = window;
            self->OnInitDialog();
            return TRUE;
        }
        auto* self = reinterpret_cast<PairingWindow*>(GetWindowLongPtrW(window, DWLP_USER));
        if (!self) return FALSE;
        switch (message) {
            case WM_COMMAND: return self->OnCommand(LOWORD(wParam));
            case WM_TIMER:
                // The tick's command goes through the sender, so this thread never waits for the
                // driver's callback.
                Sender().Post(g_pairing.Tick(GetTickCount()));
                self->Refresh();
                return TRUE;
            case kRefreshMessage: self->Refresh(); return TRUE;
            case WM_CLOSE: DestroyWindow(window); return TRUE;
            case WM_NCDESTROY:
                self->OnDestroyed();
                // WM_NCDESTROY is the window's last message, so no later message reaches the
                // deleted object through DWLP_USER.
                delete self;
                return FALSE;
            default: return FALSE;
        }
    }

private:
    void OnInitDialog() {
        SetWindowTextW(m_hWnd, Text(m_languageFile, texts::kWirelessTitle).c_str());
        const struct {
            int id;
            const LanguageText& text;
        } labels[] = {
            {IDC_WL_RECEIVER_GROUP, texts::kWirelessReceiverGroup}, {IDC_WL_NAME_LABEL, texts::kWirelessName},
            {IDC_WL_ID_LABEL, texts::kWirelessIdentifier},          {IDC_WL_VERSION_LABEL, texts::kWirelessVersion},
            {IDC_WL_PEN_GROUP, texts::kWirelessPenGroup},           {IDC_WL_PAIR, texts::kWirelessPairNew},
            {IDC_WL_UNPAIR, texts::kWirelessUnpair},                {IDCANCEL, texts::kWirelessClose},
        };
        for (const auto& label : labels) SetDlgItemTextW(m_hWnd, label.id, Text(m_languageFile, label.text).c_str());
        // The range runs 0..kPairingSeconds, so Refresh sets the position to the seconds already
        // spent waiting.
        SendDlgItemMessageW(m_hWnd, IDC_WL_PROGRESS, PBM_SETRANGE32, 0, wl::kPairingSeconds);
        SetTimer(m_hWnd, kTickTimer, kTickMs, nullptr);
        Refresh();
    }

    INT_PTR OnCommand(WORD id) {
        switch (id) {
            // Refresh right after posting shows the new phase without waiting for the sender's own
            // refresh.
            case IDC_WL_PAIR: Sender().Post(g_pairing.StartPairing(GetTickCount())); break;
            case IDC_WL_UNPAIR: Sender().Post(g_pairing.Unpair(GetTickCount())); break;
            // Returns before Refresh because the window is gone; dialogs also map Esc to IDCANCEL.
            case IDCANCEL: DestroyWindow(m_hWnd); return TRUE;
            default: return FALSE;
        }
        Refresh();
        return TRUE;
    }

    void OnDestroyed() {
        // Timer killed first so no tick posts a command after Close.
        KillTimer(m_hWnd, kTickTimer);
        // A receiver still in pairing mode is told to leave it.
        Sender().Post(g_pairing.Close());
        // IsWirelessSetting reports 0 from here on; clearing g_window stops refresh posts and lets
        // WirelessSetup open a new window.
        g_pairing.SetActive(false);
        g_window = nullptr;
    }

    void SetItem(int id, const std::wstring& text) {
        // Only a changed text is set: no flicker on every tick.
        wchar_t current[512] = {};
        GetDlgItemTextW(m_hWnd, id, current, 512);
        if (text != current) SetDlgItemTextW(m_hWnd, id, text.c_str());
    }

    void Refresh() {
        const wl::ReceiverView receiver = g_pairing.Receiver();
        const wl::PairingStatus status = g_pairing.Status();
        // With no receiver known, the name line shows the no-receiver text and identifier and
        // version are emptied.
        if (receiver.bKnown) {
            SetItem(IDC_WL_NAME, Utf16(receiver.name));
            SetItem(IDC_WL_ID, Utf16(receiver.identifier));
            SetItem(IDC_WL_VERSION, std::to_wstring(receiver.version));
        } else {
            SetItem(IDC_WL_NAME, Text(m_languageFile, texts::kWirelessNoReceiver));
            SetItem(IDC_WL_ID, L"");
            SetItem(IDC_WL_VERSION, L"");
        }
        std::wstring pen;
        // Not paired gives the no-pen text, paired with no name the pen-away text, otherwise the
        // name fills %1.
        if (!receiver.bPenPaired)
            pen = Text(m_languageFile, texts::kWirelessNoPen);
        else if (receiver.penName.empty())
            pen = Text(m_languageFile, texts::kWirelessPenAway);
        else
            pen = Text(m_languageFile, texts::kWirelessPenPaired, Utf16(receiver.penName));
        SetItem(IDC_WL_PEN, pen);
        SetItem(IDC_WL_STATUS, StatusText(status));

        // Pair needs a known receiver and Unpair a paired pen, and both stay disabled while the
        // phase is busy. The bar shows only while waiting, at kPairingSeconds - secondsLeft: with
        // a 30-second range and 12 seconds left it sits at 18.
        const bool bBusy = wl::IsBusy(status.phase);
        const bool bWaiting = status.phase == wl::PairingPhase::kWaiting;
        ShowWindow(GetDlgItem(m_hWnd, IDC_WL_PROGRESS), bWaiting ? SW_SHOW : SW_HIDE);
        if (bWaiting)
            SendDlgItemMessageW(m_hWnd, IDC_WL_PROGRESS, PBM_SETPOS,
                                wl::kPairingSeconds - status.secondsLeft, 0);
        EnableWindow(GetDlgItem(m_hWnd, IDC_WL_PAIR), !bBusy && receiver.bKnown);
        EnableWindow(GetDlgItem(m_hWnd, IDC_WL_UNPAIR), !bBusy && receiver.bPenPaired);
    }

    // Each phase maps to one text; kIdle clears the status line, and the time-out text shows the
    // full pairing period rather than time left. The final return covers a phase value outside the
    // cases.
    std::wstring StatusText(const wl::PairingStatus& status) const {
        const std::wstring pen = Utf16(status.penName);
        switch (status.phase) {
            case wl::PairingPhase::kIdle: return L"";
            case wl::PairingPhase::kStarting: return Text(m_languageFile, texts::kWirelessStarting);
            case wl::PairingPhase::kWaiting:
                return Text(m_languageFile, texts::kWirelessWaiting, std::to_wstring(status.secondsLeft));
            case wl::PairingPhase::kLocking: return Text(m_languageFile, texts::kWirelessLocking, pen);
            case wl::PairingPhase::kPaired: return Text(m_languageFile, texts::kWirelessPaired, pen);
            case wl::PairingPhase::kTimedOut:
                return Text(m_languageFile, texts::kWirelessTimedOut, std::to_wstring(wl::kPairingSeconds));
            case wl::PairingPhase::kForeign: return Text(m_languageFile, texts::kWirelessForeign, pen);
            case wl::PairingPhase::kRefused: return Text(m_languageFile, texts::kWirelessRefused);
            case wl::PairingPhase::kNoAnswer: return Text(m_languageFile, texts::kWirelessNoAnswer);
            case wl::PairingPhase::kReceiverGone: return Text(m_languageFile, texts::kWirelessReceiverGone);
            case wl::PairingPhase::kUnpairing: return Text(m_languageFile, texts::kWirelessUnpairing);
            case wl::PairingPhase::kUnpaired: return Text(m_languageFile, texts::kWirelessUnpaired);
        }
        return L"";
    }

    std::wstring m_languageFile;
    HWND m_hWnd = nullptr;
};

}  // namespace

// Keeps the module handle for the dialog template; thread attach and detach notifications are
// turned off.
BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_hInstance = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

extern "C" {

// The query exports pass straight to g_pairing with the driver's callback; QueryTransmitterName,
// SetDeviceInfo and RawData also post a refresh so an open window shows the new data.
KVWIRELESS_API void QueryReceiverVersion(WriteAndWaitCallback writeAndWait, int znFamily) {
    g_pairing.QueryReceiverVersion(writeAndWait, znFamily);
}

KVWIRELESS_API void QueryReceiverID(WriteAndWaitCallback writeAndWait) { g_pairing.QueryReceiverID(writeAndWait); }

KVWIRELESS_API void QueryReceiverName(WriteAndWaitCallback writeAndWait) {
    g_pairing.QueryReceiverName(writeAndWait);
}

KVWIRELESS_API void QueryReceiverLockInfo(WriteAndWaitCallback writeAndWait) {
    g_pairing.QueryReceiverLockInfo(writeAndWait);
}

KVWIRELESS_API void QueryTransmitterName(WriteAndWaitCallback writeAndWait, WirelessDeviceInfo* transmitter) {
    g_pairing.QueryTransmitterName(writeAndWait, transmitter);
    RefreshWindow();
}

KVWIRELESS_API int CompareID(const unsigned char* identifier, const WirelessDeviceInfo* transmitter) {
    return g_pairing.CompareID(identifier, transmitter);
}

KVWIRELESS_API void LockTransmitter(WriteAndWaitCallback writeAndWait, WirelessDeviceInfo* receiver,
                                    const unsigned char* identifier) {
    g_pairing.LockTransmitter(writeAndWait, receiver, identifier);
}

KVWIRELESS_API void SetDeviceInfo(WirelessDeviceInfo* receiver, WirelessDeviceInfo* transmitter) {
    g_pairing.SetDeviceInfo(receiver, transmitter);
    RefreshWindow();
}

// 1 from WirelessSetup's SetActive(true) until the window is destroyed or fails to come up.
KVWIRELESS_API int IsWirelessSetting(void) { return g_pairing.IsActive() ? 1 : 0; }

KVWIRELESS_API void RawData(unsigned char* report, int length) {
    // The report goes to OnReport with the current tick count; whatever command it yields is
    // handed to the sender.
    Sender().Post(g_pairing.OnReport(report, length, GetTickCount()));
    RefreshWindow();
}

KVWIRELESS_API void WirelessSetup(const wchar_t* languageFile, WriteAndWaitCallback writeAndWait, HWND owner) {
    // One window at a time: a second call brings the open one forward and ignores its new language
    // file, callback and owner.
    if (const HWND open = g_window.load()) {
        ShowWindow(open, SW_SHOWNORMAL);
        SetForegroundWindow(open);
        return;
    }
    // The progress bar's window class must be registered before the dialog is created.
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_PROGRESS_CLASS};
    InitCommonControlsEx(&controls);
    // The sender gets the driver's callback, and RefreshWindow as its way to ask for a redraw,
    // before the window exists; SetActive(true) likewise precedes creation.
    Sender().SetTarget(writeAndWait, &RefreshWindow);
    g_pairing.SetActive(true);
    auto* state = new PairingWindow(languageFile ? languageFile : L"");
    // An invalid owner is replaced by none, making the dialog unowned; an owned dialog stays above
    // the driver's window and is destroyed with it.
    const HWND window = CreateDialogParamW(g_hInstance, MAKEINTRESOURCEW(IDD_WIRELESS_PAIRING),
                                           IsWindow(owner) ? owner : nullptr, &PairingWindow::Proc,
                                           reinterpret_cast<LPARAM>(state));
    if (!window) {
        // A window that came up partly has deleted its state already
        // (WM_NCDESTROY); one that never came up leaves it behind.
        g_pairing.SetActive(false);
        return;
    }
    // Set only after creation returns, so refreshes posted earlier are dropped; OnInitDialog has
    // already drawn once.
    g_window = window;
    ShowWindow(window, SW_SHOWNORMAL);
    SetForegroundWindow(window);
}

}  // extern "C"
