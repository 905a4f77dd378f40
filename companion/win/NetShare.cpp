// KVNetShare.dll: the named shared-memory area shared with the sibling
// driver (layout in companion/KVNetShareArea.h).
//
// The area is created or opened on first use and stays mapped until the
// library is unloaded. Both drivers may create it: whichever comes first
// writes the header, the other finds it.
#include <windows.h>

#include <cstring>
#include <mutex>

#include "companion/KVNetShare.h"
#include "companion/KVNetShareArea.h"

namespace {

using qx::companion::NetShareArea;

HANDLE g_hMapping = nullptr;
NetShareArea* g_pArea = nullptr;
std::once_flag g_openOnce;

volatile LONG* Word(std::uint32_t& field) {
    return reinterpret_cast<volatile LONG*>(&field);
}
volatile LONG* Word(std::int32_t& field) {
    return reinterpret_cast<volatile LONG*>(&field);
}

LONG Load(volatile LONG* word) {
    return InterlockedCompareExchange(word, 0, 0);
}

// Maps the area and makes sure its header is filled in. Null when the
// mapping fails, or when the name belongs to something that is not this
// area (too small, or another magic number).
NetShareArea* OpenArea() {
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(NetShareArea), qx::companion::kNetShareAreaName);
    if (!mapping) return nullptr;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    MEMORY_BASIC_INFORMATION info{};
    if (!view || VirtualQuery(view, &info, sizeof info) != sizeof info || info.RegionSize < sizeof(NetShareArea)) {
        if (view) UnmapViewOfFile(view);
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
    if (!area) return;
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
    return Load(Word(area->SoftwareCalibrationHotkey)) != 0 ? 1 : 0;
}

}  // extern "C"
