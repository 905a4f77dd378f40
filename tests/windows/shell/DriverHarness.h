// Runs the real QXHotkey.exe for end-to-end tests: a driver folder laid out
// as installed (executable, companion DLLs, data files, a stand-in
// Easiteach), the registry entries the driver reads and writes, and helpers
// to find what it shows. Every wait has a time limit.
#pragma once

#include <windows.h>
#include <shellapi.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qx::wintest {

using namespace std::chrono_literals;

// Polls `condition` every 20 ms until it holds or `timeout` passes.
template <class Condition>
bool WaitUntil(Condition condition, std::chrono::milliseconds timeout = 10s) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        ::Sleep(20);
    }
    return true;
}

// ---- Registry ----

inline constexpr const wchar_t* kSettingsKey = L"Software\\Korvel\\Settings";
inline constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const wchar_t* kRunValueName = L"QXHotkeyDriver";
inline constexpr const wchar_t* kAppPathsKey =
    L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\LightboxEducation.Easiteach.Shell.exe";

// A REG_SZ value, or nullopt when it (or its key) is missing.
std::optional<std::wstring> ReadString(HKEY root, const wchar_t* key, const wchar_t* name);
void WriteString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value);
void DeleteValue(HKEY root, const wchar_t* key, const wchar_t* name);
void DeleteTree(HKEY root, const wchar_t* key);
// Every value of a key as "name=data" lines, sorted: for before/after checks.
std::vector<std::wstring> Snapshot(HKEY root, const wchar_t* key);

// ---- The driver ----

// A driver folder in the test's scratch space, laid out as installed.
class DriverFolder {
public:
    explicit DriverFolder(const std::filesystem::path& root);
    const std::filesystem::path& Path() const { return m_root; }
    std::filesystem::path Executable() const { return m_root / L"QXHotkey.exe"; }
    std::filesystem::path Language(const wchar_t* file) const { return m_root / L"Lang" / file; }
    std::filesystem::path EasiteachFolder() const { return m_root / L"Easiteach"; }
    // Registers the stand-in automation program under Easiteach's App Paths
    // entry, or removes the entry.
    void RegisterEasiteach() const;
    static void UnregisterEasiteach();

private:
    std::filesystem::path m_root;
};

// A started QXHotkey.exe. The destructor ends it: through its Exit command,
// or by force when it does not end within a few seconds.
class DriverProcess {
public:
    // `arguments` follow the quoted executable on the command line.
    explicit DriverProcess(const std::filesystem::path& executable, const std::wstring& arguments = {});
    ~DriverProcess();
    DriverProcess(const DriverProcess&) = delete;
    DriverProcess& operator=(const DriverProcess&) = delete;

    bool Started() const { return m_process.hProcess != nullptr; }
    DWORD Id() const { return m_process.dwProcessId; }
    // Waits until the process ended; its exit code, or nullopt on time-out.
    std::optional<DWORD> WaitForExit(std::chrono::milliseconds timeout = 10s) const;
    bool Running() const;

    // The hidden main window ("Calibration"), once it exists.
    HWND MainWindow() const;
    // Waits until the main window exists and has finished its start-up.
    bool WaitUntilReady(std::chrono::milliseconds timeout = 15s) const;
    // A visible top-level window of this process with `className` and
    // (when given) `title`; null when there is none.
    HWND FindWindowOf(const wchar_t* className, const wchar_t* title = nullptr) const;
    // Every window of the process (top-level), visible or not.
    std::vector<HWND> Windows() const;

private:
    PROCESS_INFORMATION m_process{};
};

// Whether the tray holds the icon of `window` with id 128 (the shell
// refuses a modification of an icon it does not have). Under Wine the
// question itself makes the taskbar show a button for `window`: ask only
// after the screenshots.
bool TrayIconPresent(HWND window);

// The text of a window of another process.
std::wstring TextOf(HWND window);
// The first child of `parent` with class `className` whose text contains
// `part`; null when none.
HWND FindChild(HWND parent, const wchar_t* className, const std::wstring& part = {});

// Runs xdotool with `arguments` on the X display Wine draws on, as a user
// types or clicks: keys go to whatever window has the keyboard focus, clicks
// to whatever is under the pointer. Waits until xdotool has finished; true
// when it succeeded.
bool Xdotool(const std::string& arguments);

// A test name for screenshots: "Suite.Test-step".
std::wstring ShotName(const char* step);

}  // namespace qx::wintest
