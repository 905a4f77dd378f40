/*
 * Supports end-to-end runs of QXHotkey.exe under Wine. It builds a driver folder by copying the
 * build outputs and data files into a scratch root, and reads, writes and snapshots registry
 * values so tests can check what the driver changed. It starts the driver with its folder as
 * working directory and finds its top-level windows by process id. Text is read from those windows
 * with a bounded cross-process message, and keys or clicks are sent through xdotool on the Linux
 * side. Every wait polls with a time limit, so a stuck driver fails the test instead of hanging
 * it.
 */
#include "DriverHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

namespace qx::wintest {
namespace {

// Build paths come from CMake as Linux paths; Wine shows them on drive Z:.
std::filesystem::path BuildPath(const char* path) {
    std::string text(path);
    if (!text.empty() && text[0] == '/') {
        std::replace(text.begin(), text.end(), '/', '\\');
        text = "Z:" + text;
    }
    return std::filesystem::path(text);
}

// Closes the key on every way out of the scope, including the early return that a failed ASSERT_EQ
// makes from a void helper.
struct KeyCloser {
    HKEY key = nullptr;
    ~KeyCloser() {
        if (key) ::RegCloseKey(key);
    }
};

}  // namespace

std::optional<std::wstring> ReadString(HKEY root, const wchar_t* key, const wchar_t* name) {
    KeyCloser k;
    if (::RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &k.key) != ERROR_SUCCESS) return std::nullopt;
    wchar_t buffer[4096] = {};
    // One wchar_t of the zero-filled buffer stays out of reach, so the text is terminated even
    // when the stored data has no terminator. A value too large for the buffer fails the query and
    // gives nullopt.
    DWORD bytes = sizeof buffer - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegQueryValueExW(k.key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) != ERROR_SUCCESS ||
        type != REG_SZ)
        return std::nullopt;
    return std::wstring(buffer);
}

// ASSERT_EQ here ends only this helper, not the calling test. The written size counts the
// terminator: "ab" gives (2 + 1) * 2 = 6 bytes.
void WriteString(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    KeyCloser k;
    ASSERT_EQ(::RegCreateKeyExW(root, key, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &k.key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(::RegSetValueExW(k.key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                               static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
}

void DeleteValue(HKEY root, const wchar_t* key, const wchar_t* name) {
    KeyCloser k;
    // A missing key or value is silently ignored, so cleanup can run whether or not the value was
    // ever written.
    if (::RegOpenKeyExW(root, key, 0, KEY_SET_VALUE, &k.key) == ERROR_SUCCESS) ::RegDeleteValueW(k.key, name);
}

void DeleteTree(HKEY root, const wchar_t* key) { ::RegDeleteTreeW(root, key); }

// Enumeration stops at the first failing index. That is normally the end of the values, but a name
// or data too big for the buffers also stops it. Sorting makes the result independent of
// enumeration order. Values of other types all read "(not text)", so their data never affects a
// comparison.
std::vector<std::wstring> Snapshot(HKEY root, const wchar_t* key) {
    std::vector<std::wstring> values;
    KeyCloser k;
    if (::RegOpenKeyExW(root, key, 0, KEY_QUERY_VALUE, &k.key) != ERROR_SUCCESS) return values;
    for (DWORD i = 0;; ++i) {
        wchar_t name[512] = {};
        DWORD nameLength = 511;
        wchar_t data[4096] = {};
        DWORD bytes = sizeof data - sizeof(wchar_t);
        DWORD type = 0;
        if (::RegEnumValueW(k.key, i, name, &nameLength, nullptr, &type, reinterpret_cast<BYTE*>(data), &bytes) !=
            ERROR_SUCCESS)
            break;
        values.push_back(std::wstring(name) + L"=" + (type == REG_SZ ? std::wstring(data) : L"(not text)"));
    }
    std::sort(values.begin(), values.end());
    return values;
}

// The std::filesystem calls used here throw on failure, so a missing build output aborts the test
// early. overwrite_existing lets a root be filled again.
DriverFolder::DriverFolder(const std::filesystem::path& root) : m_root(root) {
    namespace fs = std::filesystem;
    const fs::path build = BuildPath(QX_DRIVER_BUILD_DIR);
    const fs::path data = BuildPath(QX_PROJECT_DATA_DIR);
    fs::create_directories(m_root);
    for (const wchar_t* file : {L"QXHotkey.exe", L"KVHotkey.dll", L"KVNetShare.dll", L"KVRawInput.dll", L"KVWireless.dll"})
        fs::copy_file(build / file, m_root / file, fs::copy_options::overwrite_existing);
    for (const wchar_t* folder : {L"Lang", L"Resource"})
        fs::copy(data / folder, m_root / folder, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    fs::create_directories(EasiteachFolder());
    fs::copy_file(BuildPath(QX_STANDIN_AUTOMATION_EXE), EasiteachFolder() / L"LightboxEducation.Easiteach.Automation.exe",
                  fs::copy_options::overwrite_existing);
}

void DriverFolder::RegisterEasiteach() const {
    // The folder is written with a trailing backslash.
    WriteString(HKEY_LOCAL_MACHINE, kAppPathsKey, L"Path", EasiteachFolder().wstring() + L"\\");
}

void DriverFolder::UnregisterEasiteach() { DeleteTree(HKEY_LOCAL_MACHINE, kAppPathsKey); }

DriverProcess::DriverProcess(const std::filesystem::path& executable, const std::wstring& arguments) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring commandLine = L"\"" + executable.wstring() + L"\"";
    if (!arguments.empty()) commandLine += L" " + arguments;
    const std::wstring folder = executable.parent_path().wstring();
    // CreateProcessW may modify the command line, hence the writable data() buffer. The working
    // directory is the executable's folder. On failure the zeroed handles make Started() false and
    // let the destructor do nothing.
    if (!::CreateProcessW(executable.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &m_process))
        m_process = {};
}

DriverProcess::~DriverProcess() {
    if (!m_process.hProcess) return;
    // Asks the main window for a normal end first. Each wait is capped at 5 s, and a process still
    // running after the first wait is killed. The handles are closed in every case once the
    // process started.
    if (Running()) {
        if (const HWND main = MainWindow()) ::PostMessageW(main, WM_COMMAND, MAKEWPARAM(32778, 0), 0);
        if (!WaitForExit(5s)) {
            ::TerminateProcess(m_process.hProcess, 1);
            WaitForExit(5s);
        }
    }
    ::CloseHandle(m_process.hThread);
    ::CloseHandle(m_process.hProcess);
}

std::optional<DWORD> DriverProcess::WaitForExit(std::chrono::milliseconds timeout) const {
    // A time-out or a failed wait both give nullopt. The exit code is read only after the process
    // has signalled.
    if (::WaitForSingleObject(m_process.hProcess, static_cast<DWORD>(timeout.count())) != WAIT_OBJECT_0)
        return std::nullopt;
    DWORD code = 0;
    ::GetExitCodeProcess(m_process.hProcess, &code);
    return code;
}

bool DriverProcess::Running() const {
    // A zero-time wait that times out means the process has not signalled yet. A null handle
    // counts as not running.
    return m_process.hProcess && ::WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT;
}

std::vector<HWND> DriverProcess::Windows() const {
    struct Search {
        DWORD pid;
        std::vector<HWND> found;
    } search{m_process.dwProcessId, {}};
    ::EnumWindows(
        [](HWND window, LPARAM param) -> BOOL {
            auto* s = reinterpret_cast<Search*>(param);
            DWORD pid = 0;
            ::GetWindowThreadProcessId(window, &pid);
            if (pid == s->pid) s->found.push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND DriverProcess::MainWindow() const {
    for (HWND window : Windows()) {
        wchar_t className[64] = {};
        ::GetClassNameW(window, className, 64);
        // "#32770" is the dialog class. Invisible windows count here, so the hidden main window is
        // found.
        if (std::wstring(className) == L"#32770" && TextOf(window) == L"Calibration") return window;
    }
    return nullptr;
}

HWND DriverProcess::FindWindowOf(const wchar_t* className, const wchar_t* title) const {
    for (HWND window : Windows()) {
        if (!::IsWindowVisible(window)) continue;
        wchar_t name[64] = {};
        ::GetClassNameW(window, name, 64);
        if (std::wstring(name) != className) continue;
        if (!title || TextOf(window) == title) return window;
    }
    return nullptr;
}

bool DriverProcess::WaitUntilReady(std::chrono::milliseconds timeout) const {
    // The window turns into a tool window just before the tray icon is added
    // and the start-up ends; asking the tray itself would make Wine's taskbar
    // show a button for the window, which would spoil the screenshots.
    const bool ready = WaitUntil(
        [&] {
            const HWND main = MainWindow();
            return main && (::GetWindowLongPtrW(main, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
        },
        timeout);
    // The extra half second comes after the readiness check passes.
    if (ready) ::Sleep(500);
    return ready;
}

bool TrayIconPresent(HWND window) {
    // No flags are set, so the modify call changes nothing. Its success alone shows that the icon
    // exists.
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window;
    data.uID = 128;
    return ::Shell_NotifyIconW(NIM_MODIFY, &data) != FALSE;
}

std::wstring TextOf(HWND window) {
    wchar_t text[1024] = {};
    DWORD_PTR ignored = 0;
    // SMTO_ABORTIFHUNG and the 2 s limit keep a hung window from blocking the test. Failure gives
    // an empty string.
    if (!::SendMessageTimeoutW(window, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(text), SMTO_ABORTIFHUNG, 2000,
                               &ignored))
        return {};
    return text;
}

HWND FindChild(HWND parent, const wchar_t* className, const std::wstring& part) {
    // Searches only direct children of `parent`, in z-order. An empty `part` matches the first
    // child of the class.
    for (HWND child = ::FindWindowExW(parent, nullptr, className, nullptr); child;
         child = ::FindWindowExW(parent, child, className, nullptr))
        if (part.empty() || TextOf(child).find(part) != std::wstring::npos) return child;
    return nullptr;
}

bool Xdotool(const std::string& arguments) {
    // Wine starts a Linux program directly, with this process's environment
    // (DISPLAY included), but hands back no process handle: the shell leaves
    // xdotool's exit status in a file, and that file says it has finished.
    static int counter = 0;
    // The per-process counter makes each name unique. For process 1234 on its third call this
    // gives "/tmp/qx-xdotool-1234-3", seen from here as "Z:\tmp\qx-xdotool-1234-3".
    const std::string done = "/tmp/qx-xdotool-" + std::to_string(::GetCurrentProcessId()) + "-" +
                             std::to_string(++counter);
    std::filesystem::path doneFile = BuildPath(done.c_str());
    std::error_code ignored;
    std::filesystem::remove(doneFile, ignored);
    // The status goes to a ".part" file first and is then renamed, so the polled name appears only
    // once the status is complete.
    const std::string script = "xdotool " + arguments + "; echo $? > " + done + ".part; mv " + done + ".part " + done;
    std::wstring commandLine = L"/bin/sh -c \"" + std::wstring(script.begin(), script.end()) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(L"Z:\\bin\\sh", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                          &process))
        return false;
    // The handles are not needed because completion is detected through the file.
    if (process.hThread) ::CloseHandle(process.hThread);
    if (process.hProcess) ::CloseHandle(process.hProcess);
    if (!WaitUntil([&] { return std::filesystem::exists(doneFile, ignored); }, 10s)) return false;
    std::ifstream status(doneFile);
    int code = -1;
    // A missing or unreadable number leaves -1, which counts as failure.
    status >> code;
    status.close();
    std::filesystem::remove(doneFile, ignored);
    return code == 0;
}

std::wstring ShotName(const char* step) {
    // current_test_info() is null outside a running test, so this must be called from within a
    // test body.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(info->test_suite_name()) + "." + info->name() + "-" + step;
    return std::wstring(name.begin(), name.end());
}

}  // namespace qx::wintest
