// KVRawInput.dll: the board's HID reports through raw input.
//
// A delivery thread owns a message-only window. Registration runs on that
// thread (the driver's calls are sent to the window), WM_INPUT arrives
// there, and every HID report of the registered board goes to the driver's
// callback on that thread. Registration is by usage page and usage, which
// covers every device with those collections, so reports are filtered by
// the device they come from.
#include <windows.h>

#include <process.h>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <vector>

#include "companion/KVRawInput.h"
#include "companion/win/RawHidReports.h"

namespace {

constexpr wchar_t kWindowClass[] = L"KVRawInput.Receiver";
constexpr UINT WM_KV_REGISTER = WM_APP + 1;  // wParam vendor id, lParam product id; result TRUE/FALSE
constexpr UINT WM_KV_SHUTDOWN = WM_APP + 2;
constexpr DWORD kRegisterTimeoutMs = 5000;
constexpr DWORD kShutdownTimeoutMs = 10000;

HINSTANCE g_hInstance = nullptr;

std::mutex g_lifeMutex;  // StartLibrary / ShutdownLibrary
HANDLE g_hThread = nullptr;
std::atomic<HWND> g_hWnd{nullptr};
std::atomic<RawReportCallback> g_callback{nullptr};
UINT g_refreshMessage = 0;

// State of the delivery thread; touched only on that thread.
struct Receiver {
    USHORT vendorId = 0;
    USHORT productId = 0;
    bool bHaveDevice = false;
    std::vector<RAWINPUTDEVICE> registered;
    std::map<HANDLE, bool> isBoard;  // raw-input device handle -> has the board's ids
    std::vector<BYTE> buffer;
};

bool DeviceInfo(HANDLE device, RID_DEVICE_INFO& info) {
    info = {};
    info.cbSize = sizeof info;
    UINT size = sizeof info;
    return GetRawInputDeviceInfoW(device, RIDI_DEVICEINFO, &info, &size) != static_cast<UINT>(-1);
}

bool IsBoard(Receiver& receiver, HANDLE device) {
    if (!device) return false;
    const auto found = receiver.isBoard.find(device);
    if (found != receiver.isBoard.end()) return found->second;
    RID_DEVICE_INFO info;
    const bool board = DeviceInfo(device, info) && info.dwType == RIM_TYPEHID &&
                       info.hid.dwVendorId == receiver.vendorId && info.hid.dwProductId == receiver.productId;
    receiver.isBoard.emplace(device, board);
    return board;
}

void Unregister(Receiver& receiver) {
    for (RAWINPUTDEVICE device : receiver.registered) {
        device.dwFlags = RIDEV_REMOVE;
        device.hwndTarget = nullptr;
        RegisterRawInputDevices(&device, 1, sizeof device);
    }
    receiver.registered.clear();
}

// The HID top-level collections (usage page, usage) of the present devices
// with the board's ids.
std::vector<RAWINPUTDEVICE> BoardCollections(const Receiver& receiver, HWND target) {
    std::vector<RAWINPUTDEVICE> collections;
    UINT count = 0;
    if (GetRawInputDeviceList(nullptr, &count, sizeof(RAWINPUTDEVICELIST)) != 0 || count == 0) return collections;
    std::vector<RAWINPUTDEVICELIST> devices(count);
    const UINT listed = GetRawInputDeviceList(devices.data(), &count, sizeof(RAWINPUTDEVICELIST));
    if (listed == static_cast<UINT>(-1)) return collections;
    devices.resize(std::min<std::size_t>(listed, devices.size()));
    for (const RAWINPUTDEVICELIST& device : devices) {
        RID_DEVICE_INFO info;
        if (device.dwType != RIM_TYPEHID || !DeviceInfo(device.hDevice, info) || info.dwType != RIM_TYPEHID)
            continue;
        if (info.hid.dwVendorId != receiver.vendorId || info.hid.dwProductId != receiver.productId) continue;
        const bool known = std::any_of(collections.begin(), collections.end(), [&](const RAWINPUTDEVICE& c) {
            return c.usUsagePage == info.hid.usUsagePage && c.usUsage == info.hid.usUsage;
        });
        if (!known)
            collections.push_back({info.hid.usUsagePage, info.hid.usUsage, RIDEV_INPUTSINK | RIDEV_DEVNOTIFY, target});
    }
    return collections;
}

BOOL Register(Receiver& receiver, HWND window) {
    Unregister(receiver);
    receiver.isBoard.clear();
    if (!receiver.bHaveDevice) return FALSE;
    std::vector<RAWINPUTDEVICE> collections = BoardCollections(receiver, window);
    if (collections.empty()) return FALSE;
    if (RegisterRawInputDevices(collections.data(), static_cast<UINT>(collections.size()), sizeof(RAWINPUTDEVICE))) {
        receiver.registered = std::move(collections);
    } else {
        // One refused collection fails the whole call: keep the others.
        for (const RAWINPUTDEVICE& collection : collections)
            if (RegisterRawInputDevices(&collection, 1, sizeof collection))
                receiver.registered.push_back(collection);
    }
    return receiver.registered.empty() ? FALSE : TRUE;
}

void OnInput(Receiver& receiver, HRAWINPUT handle) {
    UINT size = 0;
    if (GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0 || size == 0) return;
    receiver.buffer.resize(size);
    const UINT copied = GetRawInputData(handle, RID_INPUT, receiver.buffer.data(), &size, sizeof(RAWINPUTHEADER));
    if (copied == static_cast<UINT>(-1) || copied > receiver.buffer.size()) return;
    const auto* input = reinterpret_cast<const RAWINPUT*>(receiver.buffer.data());
    if (copied < sizeof(RAWINPUTHEADER) || !IsBoard(receiver, input->header.hDevice)) return;
    qx::companion::ForEachHidReport(receiver.buffer.data(), copied, [](BYTE* report, int length) {
        if (const RawReportCallback callback = g_callback.load()) callback(report, length);
    });
}

LRESULT CALLBACK WindowProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    auto* receiver = reinterpret_cast<Receiver*>(GetWindowLongPtrW(hWnd, GWLP_USERDATA));
    if (receiver && message == g_refreshMessage && g_refreshMessage != 0) return Register(*receiver, hWnd);
    switch (message) {
        case WM_INPUT:
            if (receiver) OnInput(*receiver, reinterpret_cast<HRAWINPUT>(lParam));
            break;  // DefWindowProc frees the input
        case WM_INPUT_DEVICE_CHANGE:
            if (receiver) receiver->isBoard.erase(reinterpret_cast<HANDLE>(lParam));
            return 0;
        case WM_KV_REGISTER:
            if (!receiver) return FALSE;
            receiver->vendorId = static_cast<USHORT>(wParam);
            receiver->productId = static_cast<USHORT>(lParam);
            receiver->bHaveDevice = true;
            return Register(*receiver, hWnd);
        case WM_KV_SHUTDOWN:
            DestroyWindow(hWnd);
            return 0;
        case WM_DESTROY:
            if (receiver) Unregister(*receiver);
            SetWindowLongPtrW(hWnd, GWLP_USERDATA, 0);
            PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return DefWindowProcW(hWnd, message, wParam, lParam);
}

struct StartContext {
    HANDLE hReady;
    HWND hWnd = nullptr;
};

unsigned __stdcall DeliveryThread(void* parameter) {
    auto* start = static_cast<StartContext*>(parameter);
    Receiver receiver;  // owned by this thread, reached through the window

    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = &WindowProc;
    windowClass.hInstance = g_hInstance;
    windowClass.lpszClassName = kWindowClass;
    const bool classReady = RegisterClassExW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    const HWND window = classReady ? CreateWindowExW(0, kWindowClass, L"KVRawInput", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                                     nullptr, g_hInstance, &receiver)
                                   : nullptr;
    start->hWnd = window;
    SetEvent(start->hReady);  // `start` is gone after this
    if (window) {
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    }
    return 0;
}

// Waits for `handle` while handling messages sent to this thread, so that a
// callback that sends to the caller's windows cannot dead-lock the wait.
bool WaitHandlingSentMessages(HANDLE handle, DWORD timeoutMs) {
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        const ULONGLONG now = GetTickCount64();
        if (now >= deadline) return false;
        const DWORD result =
            MsgWaitForMultipleObjects(1, &handle, FALSE, static_cast<DWORD>(deadline - now), QS_SENDMESSAGE);
        if (result == WAIT_OBJECT_0) return true;
        if (result != WAIT_OBJECT_0 + 1) return false;
        MSG message;
        PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_hInstance = hInstance;
        DisableThreadLibraryCalls(hInstance);
    }
    return TRUE;
}

extern "C" {

KVRAWINPUT_API HWND StartLibrary(RawReportCallback callback, UINT* refreshMessage) {
    std::lock_guard lock(g_lifeMutex);
    if (!g_refreshMessage) g_refreshMessage = RegisterWindowMessageW(L"KVRawInput.Refresh");
    if (refreshMessage) *refreshMessage = g_refreshMessage;
    g_callback = callback;
    if (g_hThread) return g_hWnd.load();

    StartContext start{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    if (!start.hReady) return nullptr;
    const uintptr_t thread = _beginthreadex(nullptr, 0, &DeliveryThread, &start, 0, nullptr);
    if (!thread) {
        CloseHandle(start.hReady);
        return nullptr;
    }
    const auto hThread = reinterpret_cast<HANDLE>(thread);
    const HANDLE handles[] = {start.hReady, hThread};
    WaitForMultipleObjects(2, handles, FALSE, INFINITE);  // either ready, or the thread ended
    CloseHandle(start.hReady);
    if (!start.hWnd) {
        WaitForSingleObject(hThread, INFINITE);
        CloseHandle(hThread);
        return nullptr;
    }
    g_hThread = hThread;
    g_hWnd = start.hWnd;
    return start.hWnd;
}

KVRAWINPUT_API BOOL RegisterRawInput(unsigned short vendorId, unsigned short productId) {
    const HWND window = g_hWnd.load();
    if (!window) return FALSE;
    DWORD_PTR result = FALSE;
    if (!SendMessageTimeoutW(window, WM_KV_REGISTER, vendorId, productId, SMTO_NORMAL, kRegisterTimeoutMs,
                             &result))
        return FALSE;
    return result ? TRUE : FALSE;
}

KVRAWINPUT_API void ShutdownLibrary(void) {
    std::lock_guard lock(g_lifeMutex);
    if (!g_hThread) return;
    g_callback = nullptr;
    const HWND window = g_hWnd.exchange(nullptr);
    if (window) PostMessageW(window, WM_KV_SHUTDOWN, 0, 0);
    // A thread that does not end in time is left behind rather than waited
    // for forever; it holds nothing but its window.
    WaitHandlingSentMessages(g_hThread, kShutdownTimeoutMs);
    CloseHandle(g_hThread);
    g_hThread = nullptr;
}

}  // extern "C"
