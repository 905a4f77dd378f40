// KVNetShare.dll: what the driver stores is visible to a second mapping of
// the named area (as the sibling driver sees it), the sibling's flag
// reaches IsSoftwareCalibrationHotkey while the process that set it runs,
// and an area whose header does not hold a field is not used for it.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "WaitFor.h"
#include "companion/KVNetShare.h"
#include "companion/KVNetShareArea.h"

namespace {

using qx::companion::NetShareArea;
using qx::test::WaitFor;

// The sibling's own view of the area; it may come before or after the
// library's.
class SiblingView {
public:
    SiblingView() {
        m_hMapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(NetShareArea),
                                        qx::companion::kNetShareAreaName);
        if (m_hMapping) m_pArea = static_cast<NetShareArea*>(MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    }
    ~SiblingView() {
        if (m_pArea) UnmapViewOfFile(m_pArea);
        if (m_hMapping) CloseHandle(m_hMapping);
    }
    SiblingView(const SiblingView&) = delete;
    SiblingView& operator=(const SiblingView&) = delete;

    volatile NetShareArea* operator->() const { return m_pArea; }
    explicit operator bool() const { return m_pArea != nullptr; }

private:
    HANDLE m_hMapping = nullptr;
    NetShareArea* m_pArea = nullptr;
};

// The stand-in sibling (qx_netshare_sibling.exe beside this program) in a
// process of its own. It sets the flag and ends without clearing it: at
// once, or when the event named `endEvent` is set.
class SiblingProcess {
public:
    explicit SiblingProcess(const std::string& endEvent = {}) {
        char path[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, path, MAX_PATH);
        std::string exe(path);
        exe = exe.substr(0, exe.find_last_of('\\') + 1) + "qx_netshare_sibling.exe";
        std::string commandLine = "\"" + exe + "\" " + endEvent;
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &m_process))
            m_process = {};
        if (m_process.hThread) CloseHandle(m_process.hThread);
    }
    ~SiblingProcess() {
        if (!m_process.hProcess) return;
        if (WaitForSingleObject(m_process.hProcess, 0) == WAIT_TIMEOUT) TerminateProcess(m_process.hProcess, 1);
        CloseHandle(m_process.hProcess);
    }
    SiblingProcess(const SiblingProcess&) = delete;
    SiblingProcess& operator=(const SiblingProcess&) = delete;

    bool Started() const { return m_process.hProcess != nullptr; }
    DWORD Id() const { return m_process.dwProcessId; }
    bool WaitForExit() const { return WaitForSingleObject(m_process.hProcess, 10000) == WAIT_OBJECT_0; }
    // Lets go of the process object: once it has ended, its id is free.
    void Release() {
        CloseHandle(m_process.hProcess);
        m_process.hProcess = nullptr;
    }

private:
    PROCESS_INFORMATION m_process{};
};

std::uint64_t CreationTimeOf(HANDLE process) {
    FILETIME creation{}, exit{}, kernel{}, user{};
    GetProcessTimes(process, &creation, &exit, &kernel, &user);
    return (static_cast<std::uint64_t>(creation.dwHighDateTime) << 32) | creation.dwLowDateTime;
}

TEST(NetShare, DriverWindowAndValuesAreVisibleToTheSibling) {
    SiblingView sibling;
    ASSERT_TRUE(sibling);
    const std::uint32_t sequence = sibling->Sequence;

    const HWND window = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x12345678));
    SetDriverHwnd(window, 15.239f, 1);

    EXPECT_EQ(sibling->Magic, qx::companion::kNetShareMagic);
    EXPECT_EQ(sibling->Version, qx::companion::kNetShareVersion);
    EXPECT_GE(sibling->Size, sizeof(NetShareArea));
    EXPECT_EQ(sibling->DriverWindow, 0x12345678U);
    EXPECT_EQ(sibling->DriverValue, 15.239f);
    EXPECT_EQ(sibling->DriverMode, 1);
    EXPECT_EQ(sibling->DriverProcessId, GetCurrentProcessId());
    EXPECT_EQ(sibling->Sequence, sequence + 1);

    SetDriverHwnd(nullptr, -2.5f, 7);
    EXPECT_EQ(sibling->DriverWindow, 0U);
    EXPECT_EQ(sibling->DriverValue, -2.5f);
    EXPECT_EQ(sibling->DriverMode, 7);
    EXPECT_EQ(sibling->Sequence, sequence + 2);
}

TEST(NetShare, SoftwareCalibrationFollowsTheSiblingsFlag) {
    SiblingView sibling;
    ASSERT_TRUE(sibling);
    for (std::int32_t flag : {1, 0, -1, 0, 2}) {
        sibling->SoftwareCalibrationHotkey = flag;
        EXPECT_EQ(IsSoftwareCalibrationHotkey(), flag != 0 ? 1 : 0) << "flag " << flag;
    }
    sibling->SoftwareCalibrationHotkey = 0;
    // Reading the flag never disturbs the driver's fields.
    EXPECT_EQ(sibling->Magic, qx::companion::kNetShareMagic);
}

// A sibling that ended (crashed) with the flag set must not pause the data
// reader for ever.
TEST(NetShare, FlagOfASiblingThatEndedWithoutClearingItReadsAsClear) {
    SiblingView sibling;  // keeps the area while the sibling's process ends
    ASSERT_TRUE(sibling);
    sibling->SoftwareCalibrationHotkey = 0;
    const std::string endEvent = "Local\\QXNetShareTest.End." + std::to_string(GetCurrentProcessId());
    const HANDLE end = CreateEventA(nullptr, TRUE, FALSE, endEvent.c_str());
    ASSERT_NE(end, nullptr);

    SiblingProcess running(endEvent);
    ASSERT_TRUE(running.Started());
    EXPECT_TRUE(WaitFor([] { return IsSoftwareCalibrationHotkey() == 1; })) << "paused while the sibling runs";
    EXPECT_EQ(sibling->SoftwareCalibrationProcessId, running.Id());

    SetEvent(end);
    ASSERT_TRUE(running.WaitForExit());
    EXPECT_NE(sibling->SoftwareCalibrationHotkey, 0) << "the sibling left its flag set";
    // This test still holds the ended process's handle, so the system keeps
    // its process object: it must not count as running.
    EXPECT_EQ(IsSoftwareCalibrationHotkey(), 0);
    running.Release();
    EXPECT_EQ(IsSoftwareCalibrationHotkey(), 0);
    CloseHandle(end);
    sibling->SoftwareCalibrationHotkey = 0;
}

// A sibling that writes the area itself records the flag's owner the same
// way, or not at all (its flag then holds as it is).
TEST(NetShare, FlagHoldsWhileItsRecordedOwnerRuns) {
    SiblingView sibling;
    ASSERT_TRUE(sibling);
    SiblingProcess ended;
    ASSERT_TRUE(ended.Started());
    ASSERT_TRUE(ended.WaitForExit());
    const DWORD endedId = ended.Id();
    ended.Release();
    const std::uint64_t myStart = CreationTimeOf(GetCurrentProcess());

    struct Case {
        const char* what;
        std::uint32_t processId;
        std::uint64_t start;
        int paused;
    };
    const Case cases[] = {
        {"no owner recorded", 0, 0, 1},
        {"owner running", GetCurrentProcessId(), myStart, 1},
        {"owner running, start not recorded", GetCurrentProcessId(), 0, 1},
        {"owner's id now used by a later process", GetCurrentProcessId(), myStart - 10'000'000, 0},
        {"owner ended", endedId, 0, 0},
    };
    for (const Case& c : cases) {
        sibling->SoftwareCalibrationProcessId = c.processId;
        sibling->SoftwareCalibrationProcessStart = c.start;
        sibling->SoftwareCalibrationHotkey = 1;
        EXPECT_EQ(IsSoftwareCalibrationHotkey(), c.paused) << c.what;
    }
    sibling->SoftwareCalibrationHotkey = 0;
    sibling->SoftwareCalibrationProcessId = 0;
    sibling->SoftwareCalibrationProcessStart = 0;
}

// The mapping's region is page-rounded, so only the header says which
// fields exist: an area whose header does not hold a field is not used for
// it, whatever bytes sit there.
TEST(NetShare, FieldsTheHeaderDoesNotHoldAreNeitherReadNorWritten) {
    SiblingView sibling;
    ASSERT_TRUE(sibling);
    SetDriverHwnd(nullptr, 15.239f, 1);  // the area is set up
    const std::uint32_t size = sibling->Size;
    const std::uint32_t version = sibling->Version;
    sibling->SoftwareCalibrationProcessId = 0;

    struct Case {
        const char* what;
        std::uint32_t size;
        std::uint32_t version;
    };
    const Case cases[] = {
        {"an older layout without the flag", offsetof(NetShareArea, SoftwareCalibrationHotkey), 1},
        {"a header not yet written", 0, 0},
        {"no version yet", static_cast<std::uint32_t>(sizeof(NetShareArea)), 0},
    };
    for (const Case& c : cases) {
        sibling->Size = c.size;
        sibling->Version = c.version;
        sibling->SoftwareCalibrationHotkey = 1;
        EXPECT_EQ(IsSoftwareCalibrationHotkey(), 0) << c.what;
        sibling->DriverWindow = 0;
        SetDriverHwnd(reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x4242)), 15.239f, 1);
        EXPECT_EQ(sibling->DriverWindow, 0U) << c.what;
    }
    sibling->Size = size;
    sibling->Version = version;
    EXPECT_EQ(IsSoftwareCalibrationHotkey(), 1);
    sibling->SoftwareCalibrationHotkey = 0;
}

}  // namespace
