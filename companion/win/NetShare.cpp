// KVNetShare.dll: the named shared-memory area shared with the sibling
// driver (layout in companion/KVNetShareArea.h, reading rules in
// companion/NetShareRules.h).
//
// The area is created or opened on first use and stays mapped until the
// library is unloaded. Both drivers may create it: whichever comes first
// writes the header, the other finds it. The mapping's region is rounded up
// to whole pages whoever created it, so its size tells nothing: every call
// reads the header first and uses only the fields it holds.
#include <windows.h>

#include <cstring>
#include <mutex>

#include "companion/KVNetShare.h"
#include "companion/KVNetShareArea.h"
#include "companion/NetShareRules.h"

namespace {

using qx::companion::AreaHolds;
using qx::companion::FlagOwner;
using qx::companion::NetShareArea;
using qx::companion::NetShareHeader;
using qx::companion::ProcessProbe;
using qx::companion::ProcessState;

HANDLE g_hMapping = nullptr;
NetShareArea* g_pArea = nullptr;
std::once_flag g_openOnce;

volatile LONG* Word(std::uint32_t& field) {
    return reinterpret_cast<volatile LONG*>(&field);
}
volatile LONG* Word(std::int32_t& field) {
    return reinterpret_cast<volatile LONG*>(&field);
}
volatile LONG64* Word64(std::uint64_t& field) {
    return reinterpret_cast<volatile LONG64*>(&field);
}

LONG Load(volatile LONG* word) {
    return InterlockedCompareExchange(word, 0, 0);
}
std::uint64_t Load64(volatile LONG64* word) {
    return static_cast<std::uint64_t>(InterlockedCompareExchange64(word, 0, 0));
}

std::uint64_t FromFileTime(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// Maps the area and claims its header when it is new. Null when the mapping
// fails, or when the name belongs to an area with another magic number.
NetShareArea* OpenArea() {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(NetShareArea), qx::companion::kNetShareAreaName);
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    if (!view) {
        CloseHandle(mapping);
        return nullptr;
    }
    auto* area = static_cast<NetShareArea*>(view);
    // A fresh paging-file mapping is all zero: the first process to claim
    // the magic number writes the rest of the header.
    const LONG previous =
        InterlockedCompareExchange(Word(area->Magic), static_cast<LONG>(qx::companion::kNetShareMagic), 0);
    if (previous == 0) {
        InterlockedExchange(Word(area->Size), static_cast<LONG>(sizeof(NetShareArea)));
        InterlockedExchange(Word(area->Version), static_cast<LONG>(qx::companion::kNetShareVersion));
    } else if (static_cast<std::uint32_t>(previous) != qx::companion::kNetShareMagic) {
        UnmapViewOfFile(view);
        CloseHandle(mapping);
        return nullptr;
    }
    g_hMapping = mapping;
    return area;
}

NetShareArea* Area() {
    std::call_once(g_openOnce, [] { g_pArea = OpenArea(); });
    return g_pArea;
}

NetShareHeader LoadHeader(NetShareArea& area) {
    return {static_cast<std::uint32_t>(Load(Word(area.Magic))), static_cast<std::uint32_t>(Load(Word(area.Version))),
            static_cast<std::uint32_t>(Load(Word(area.Size)))};
}

FlagOwner LoadOwner(NetShareArea& area) {
    return {static_cast<std::uint32_t>(Load(Word(area.SoftwareCalibrationProcessId))),
            Load64(Word64(area.SoftwareCalibrationProcessStart))};
}

// The flag with its owner. The owner is written before the flag; an owner
// that changes while it is read is a new setter at work, and is read again.
// When it keeps changing, the flag counts as having no recorded owner.
qx::companion::SoftwareCalibrationFlag LoadFlag(NetShareArea& area, const NetShareHeader& header) {
    qx::companion::SoftwareCalibrationFlag flag{header, 0, {}};
    if (!AreaHolds(header, qx::companion::kFlagOwnerEnd)) {
        flag.value = Load(Word(area.SoftwareCalibrationHotkey));
        return flag;
    }
    for (int attempt = 0; attempt < 3; ++attempt) {
        const FlagOwner before = LoadOwner(area);
        flag.value = Load(Word(area.SoftwareCalibrationHotkey));
        if (LoadOwner(area) == before) {
            flag.owner = before;
            return flag;
        }
    }
    return flag;
}

// Processes as the system sees them now.
class SystemProcesses final : public qx::companion::IProcessTable {
public:
    ProcessProbe Probe(std::uint32_t processId) override {
        // A process object outlives its process while anyone holds a handle
        // to it, so opening it is not enough: it must not be signalled.
        HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
        if (process) {
            const DWORD wait = WaitForSingleObject(process, 0);
            ProcessProbe probe{wait == WAIT_TIMEOUT        ? ProcessState::kRunning
                               : wait == WAIT_OBJECT_0     ? ProcessState::kGone
                                                           : ProcessState::kUnknown,
                               StartTime(process)};
            CloseHandle(process);
            return probe;
        }
        if (GetLastError() == ERROR_INVALID_PARAMETER) return {ProcessState::kGone, 0};  // no such process
        // Some processes refuse SYNCHRONIZE but still answer a limited query.
        process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId);
        if (!process) return {ProcessState::kUnknown, 0};
        DWORD exitCode = 0;
        ProcessProbe probe{ProcessState::kUnknown, StartTime(process)};
        if (GetExitCodeProcess(process, &exitCode))
            probe.state = exitCode == STILL_ACTIVE ? ProcessState::kRunning : ProcessState::kGone;
        CloseHandle(process);
        return probe;
    }

private:
    static std::uint64_t StartTime(HANDLE process) {
        FILETIME creation{}, exit{}, kernel{}, user{};
        return GetProcessTimes(process, &creation, &exit, &kernel, &user) ? FromFileTime(creation) : 0;
    }
};

}  // namespace

BOOL WINAPI DllMain(HINSTANCE hInstance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        DisableThreadLibraryCalls(hInstance);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // Unloaded by FreeLibrary (at process exit the system cleans up).
        if (g_pArea) UnmapViewOfFile(g_pArea);
        if (g_hMapping) CloseHandle(g_hMapping);
        g_pArea = nullptr;
        g_hMapping = nullptr;
    }
    return TRUE;
}

extern "C" {

KVNETSHARE_API void SetDriverHwnd(HWND driverWindow, float value, int mode) {
    NetShareArea* area = Area();
    if (!area || !AreaHolds(LoadHeader(*area), qx::companion::kDriverFieldsEnd)) return;
    // The handle is stored as two aligned 32-bit halves, low then high; a
    // reader takes it as one 64-bit value after Sequence has moved.
    const auto handle = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(driverWindow));
    auto* halves = reinterpret_cast<volatile LONG*>(&area->DriverWindow);
    InterlockedExchange(&halves[0], static_cast<LONG>(handle & 0xFFFFFFFFU));
    InterlockedExchange(&halves[1], static_cast<LONG>(handle >> 32));
    LONG valueBits = 0;
    static_assert(sizeof valueBits == sizeof value);
    std::memcpy(&valueBits, &value, sizeof value);
    InterlockedExchange(reinterpret_cast<volatile LONG*>(&area->DriverValue), valueBits);
    InterlockedExchange(Word(area->DriverMode), mode);
    InterlockedExchange(Word(area->DriverProcessId), static_cast<LONG>(GetCurrentProcessId()));
    InterlockedIncrement(Word(area->Sequence));
}

KVNETSHARE_API int IsSoftwareCalibrationHotkey(void) {
    NetShareArea* area = Area();
    if (!area) return 0;
    const NetShareHeader header = LoadHeader(*area);
    if (!AreaHolds(header, qx::companion::kFlagEnd)) return 0;
    SystemProcesses processes;
    return qx::companion::PausesDataReader(LoadFlag(*area, header), processes) ? 1 : 0;
}

KVNETSHARE_API void SetSoftwareCalibrationHotkey(int value) {
    NetShareArea* area = Area();
    if (!area) return;
    const NetShareHeader header = LoadHeader(*area);
    if (!AreaHolds(header, qx::companion::kFlagEnd)) return;
    // The owner goes first: a reader that sees the flag set finds who set it.
    // Clearing leaves the owner, which means nothing while the flag is clear.
    if (value != 0 && AreaHolds(header, qx::companion::kFlagOwnerEnd)) {
        FILETIME creation{}, exit{}, kernel{}, user{};
        const std::uint64_t start =
            GetProcessTimes(GetCurrentProcess(), &creation, &exit, &kernel, &user) ? FromFileTime(creation) : 0;
        InterlockedExchange(Word(area->SoftwareCalibrationProcessId), static_cast<LONG>(GetCurrentProcessId()));
        InterlockedExchange64(Word64(area->SoftwareCalibrationProcessStart), static_cast<LONG64>(start));
    }
    InterlockedExchange(Word(area->SoftwareCalibrationHotkey), value);
}

}  // extern "C"
