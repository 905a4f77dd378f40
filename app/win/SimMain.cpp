// QXHotkeySim.exe: the tray driver on a simulated board instead of SetupAPI,
// for trying the driver and for end-to-end tests without a board. A thread
// watches a command file (QX_SIM_CONTROL, else "QXHotkeySim.control" beside
// the executable), woken by the system's change notifications for its
// folder, and runs each line appended to it on the simulated bus
// (commands: device/sim/SimControl.h); plugging and unplugging then reach
// the driver as device-change messages, as on a real system. Every report
// the driver writes to a board's command interface is appended, as one line
// of hexadecimal bytes, to the log beside the command file (its name with
// ".written" in place of ".control"), so that tests see the board commands.
#include <windows.h>
#include <dbt.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/win/CalibrationApp.h"
#include "app/win/CalibrationDlg.h"
#include "device/sim/SimControl.h"

namespace {

qx::device::sim::SimulatedBus theBus;
qx::app::win::CCalibrationApp theApp;

std::wstring ControlFilePath() {
    wchar_t buffer[2048];
    const DWORD fromEnv = ::GetEnvironmentVariableW(L"QX_SIM_CONTROL", buffer, 2048);
    if (fromEnv > 0 && fromEnv < 2048) return buffer;
    const DWORD length = ::GetModuleFileNameW(nullptr, buffer, 2048);
    std::wstring path(buffer, length < 2048 ? length : 0);
    const std::size_t slash = path.find_last_of(L"\\/");
    path = slash == std::wstring::npos ? std::wstring() : path.substr(0, slash + 1);
    return path + L"QXHotkeySim.control";
}

std::wstring WrittenLogPath(std::wstring controlPath) {
    const std::size_t dot = controlPath.find_last_of(L'.');
    const std::size_t slash = controlPath.find_last_of(L"\\/");
    if (dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)) controlPath.erase(dot);
    return controlPath + L".written";
}

// Appends one written command report to the log. Any writing thread.
void LogWritten(const std::wstring& path, const qx::device::sim::WrittenReport& report) {
    if (report.route != qx::device::sim::Route::Command) return;
    static std::mutex logMutex;
    static const char digits[] = "0123456789ABCDEF";
    std::string line;
    for (const std::uint8_t b : report.bytes) {
        line += digits[b >> 4];
        line += digits[b & 15];
    }
    line += '\n';
    std::lock_guard lock(logMutex);
    std::ofstream(std::filesystem::path(path), std::ios::binary | std::ios::app) << line;
}

// Tells the driver's main window that the device list changed, or that the
// system resumed. While the system sleeps no device notice is sent (as on a
// real system, where a board enumerated anew meanwhile gives none).
void NotifyDriver(qx::device::sim::ControlResult result) {
    using qx::device::sim::ControlResult;
    static bool bAsleep = false;
    if (result == ControlResult::kSystemSleeps) bAsleep = true;
    const HWND window = ::FindWindowW(L"#32770", L"Calibration");
    if (result == ControlResult::kSystemWakes) {
        bAsleep = false;
        if (window) ::PostMessageW(window, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        return;
    }
    if (bAsleep || (result != ControlResult::kDevicesArrived && result != ControlResult::kDevicesLeft)) return;
    if (!window) return;
    // Sent, not posted: the system refuses to post device-change events (their
    // lParam is a pointer). The UI thread never waits for this thread.
    DWORD_PTR ignored = 0;
    ::SendMessageTimeoutW(window, WM_DEVICECHANGE,
                          result == ControlResult::kDevicesArrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE, 0,
                          SMTO_ABORTIFHUNG, 5000, &ignored);
}

// The folder that holds the file at `path` ("." when the path names none).
std::wstring FolderOf(const std::wstring& path) {
    const std::size_t slash = path.find_last_of(L"\\/");
    if (slash == std::wstring::npos) return L".";
    if (slash == 0 || path[slash - 1] == L':') return path.substr(0, slash + 1);
    return path.substr(0, slash);
}

// Runs the lines appended to the control file since the last call.
class CControlReader {
public:
    explicit CControlReader(std::wstring path) : m_path(std::move(path)), m_control(theBus) {}
    void RunNewLines() {
        std::ifstream file(std::filesystem::path(m_path), std::ios::binary);
        if (!file) return;
        file.seekg(0, std::ios::end);
        const std::streamoff size = file.tellg();
        if (size < m_done) m_done = 0;  // the file was started anew
        if (size <= m_done) return;
        file.seekg(m_done);
        std::string chunk(static_cast<std::size_t>(size - m_done), '\0');
        file.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        m_done = size;
        m_pending += chunk;
        std::size_t end;
        while ((end = m_pending.find('\n')) != std::string::npos) {
            NotifyDriver(m_control.Run(std::string_view(m_pending).substr(0, end)));
            m_pending.erase(0, end + 1);
        }
    }

private:
    std::wstring m_path;
    qx::device::sim::CSimControl m_control;
    std::streamoff m_done = 0;
    std::string m_pending;
};

// Runs the lines appended to the control file until `stop` is signalled. The
// thread sleeps until the system reports a change in the file's folder (a
// write, a new size, a file created or renamed); the notification is re-armed
// before the file is read, so that a line appended while it is read wakes the
// thread again. Without change notifications for the folder, it looks every
// 100 ms.
void WatchControlFile(const std::wstring& path, HANDLE stop) {
    CControlReader reader(path);
    const HANDLE change = ::FindFirstChangeNotificationW(
        FolderOf(path).c_str(), FALSE,
        FILE_NOTIFY_CHANGE_FILE_NAME | FILE_NOTIFY_CHANGE_SIZE | FILE_NOTIFY_CHANGE_LAST_WRITE);
    if (change == INVALID_HANDLE_VALUE) {
        do reader.RunNewLines();
        while (::WaitForSingleObject(stop, 100) == WAIT_TIMEOUT);
        return;
    }
    reader.RunNewLines();
    const HANDLE handles[] = {stop, change};
    while (::WaitForMultipleObjects(2, handles, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        if (!::FindNextChangeNotification(change)) {
            // The folder went away or the notification broke: keep running
            // commands by looking every 100 ms.
            while (::WaitForSingleObject(stop, 100) == WAIT_TIMEOUT) reader.RunNewLines();
            break;
        }
        reader.RunNewLines();
    }
    ::FindCloseChangeNotification(change);
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    qx::app::win::CCalibrationDlg::UseBoardBus(&theBus);
    // A board without a data interface is read by the system, whose raw
    // input hands its pen reports to the driver.
    theBus.SetRawInputSink([](const std::uint8_t* report, std::size_t length) {
        std::vector<unsigned char> copy(report, report + length);
        qx::app::RawReportCallback(copy.data(), static_cast<int>(copy.size()));
    });
    const std::wstring controlPath = ControlFilePath();
    const std::wstring writtenPath = WrittenLogPath(controlPath);
    std::ofstream(std::filesystem::path(writtenPath), std::ios::binary | std::ios::trunc);
    theBus.SetWriteHook([writtenPath](const qx::device::sim::WrittenReport& report) { LogWritten(writtenPath, report); });
    // Manual reset: once set at exit, the watcher sees it however it waits.
    const HANDLE stop = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread watcher(WatchControlFile, controlPath, stop);
    const int result = qx::fw::RunApplication(theApp, instance);
    ::SetEvent(stop);
    watcher.join();
    ::CloseHandle(stop);
    return result;
}
