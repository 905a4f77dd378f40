// TrayProbe.exe: starts and measures tray programs for tools/bench-wine.sh,
// the same way for the driver and for the reference tray program.
//
//   TrayProbe start EXE CLASS TITLE   starts EXE (in its folder) and waits until
//                                     the window CLASS/TITLE has its tray icon
//                                     (id 128); prints "startup_ms N" and leaves
//                                     the program running
//   TrayProbe memory CLASS TITLE      prints "working_set_kb N" of the window's
//                                     process
//   TrayProbe stop CLASS TITLE        sends the window the Exit command and
//                                     prints "stop_ms N", the time until the
//                                     process ended
//
// Exit code 0 on success, 1 when the program did not get there within 20 s,
// 2 on bad arguments.
#include <windows.h>
#include <psapi.h>
#include <shellapi.h>

#include <cstdio>
#include <string>

namespace {

constexpr UINT kIconId = 128;
constexpr WORD kExitCommand = 32778;
constexpr double kTimeoutMs = 20000;

double NowMs() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        ::QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    ::QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

// True when the tray holds the icon of `window`: modifying nothing succeeds
// only for an icon that was added.
bool TrayIconPresent(HWND window) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = kIconId;
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

int Start(const std::wstring& executable, const wchar_t* windowClass, const wchar_t* title) {
    std::wstring commandLine = L"\"" + executable + L"\"";
    const std::size_t slash = executable.find_last_of(L"\\/");
    const std::wstring folder = slash == std::wstring::npos ? L"." : executable.substr(0, slash);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    const double started = NowMs();
    if (!::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(),
                          &startup, &process)) {
        std::fprintf(stderr, "cannot start %ls: error %lu\n", executable.c_str(), ::GetLastError());
        return 1;
    }
    int rc = 1;
    while (NowMs() - started < kTimeoutMs) {
        const HWND window = ::FindWindowW(windowClass, title);
        if (window && TrayIconPresent(window)) {
            std::printf("startup_ms %.1f\n", NowMs() - started);
            rc = 0;
            break;
        }
        if (::WaitForSingleObject(process.hProcess, 2) == WAIT_OBJECT_0) {
            std::fprintf(stderr, "%ls ended before its tray icon appeared\n", executable.c_str());
            break;
        }
    }
    if (rc != 0 && ::WaitForSingleObject(process.hProcess, 0) == WAIT_TIMEOUT) std::fprintf(stderr, "no tray icon\n");
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    return rc;
}

HANDLE OpenWindowProcess(HWND window, DWORD access) {
    DWORD id = 0;
    ::GetWindowThreadProcessId(window, &id);
    return id ? ::OpenProcess(access, FALSE, id) : nullptr;
}

int Memory(const wchar_t* windowClass, const wchar_t* title) {
    const HWND window = ::FindWindowW(windowClass, title);
    const HANDLE process = window ? OpenWindowProcess(window, PROCESS_QUERY_INFORMATION | PROCESS_VM_READ) : nullptr;
    if (!process) {
        std::fprintf(stderr, "no window %ls\n", title);
        return 1;
    }
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    const BOOL ok = ::GetProcessMemoryInfo(process, &counters, sizeof counters);
    ::CloseHandle(process);
    if (!ok) return 1;
    std::printf("working_set_kb %llu\n", static_cast<unsigned long long>(counters.WorkingSetSize / 1024));
    return 0;
}

int Stop(const wchar_t* windowClass, const wchar_t* title) {
    const HWND window = ::FindWindowW(windowClass, title);
    const HANDLE process = window ? OpenWindowProcess(window, SYNCHRONIZE | PROCESS_TERMINATE) : nullptr;
    if (!process) {
        std::fprintf(stderr, "no window %ls\n", title);
        return 1;
    }
    const double started = NowMs();
    ::PostMessageW(window, WM_COMMAND, MAKEWPARAM(kExitCommand, 0), 0);
    const bool ended = ::WaitForSingleObject(process, static_cast<DWORD>(kTimeoutMs)) == WAIT_OBJECT_0;
    if (ended) {
        std::printf("stop_ms %.1f\n", NowMs() - started);
    } else {
        std::fprintf(stderr, "%ls did not end: terminated\n", title);
        ::TerminateProcess(process, 1);
    }
    ::CloseHandle(process);
    return ended ? 0 : 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring command = argc > 1 ? argv[1] : L"";
    if (command == L"start" && argc == 5) return Start(argv[2], argv[3], argv[4]);
    if (command == L"memory" && argc == 4) return Memory(argv[2], argv[3]);
    if (command == L"stop" && argc == 4) return Stop(argv[2], argv[3]);
    std::fprintf(stderr, "usage: TrayProbe start EXE CLASS TITLE | memory CLASS TITLE | stop CLASS TITLE\n");
    return 2;
}
