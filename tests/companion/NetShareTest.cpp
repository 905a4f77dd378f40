// KVNetShare.dll: what the driver stores is visible to a second mapping of
// the named area (as the sibling driver sees it), and the sibling's flag
// reaches IsSoftwareCalibrationHotkey.
#include <windows.h>

#include <gtest/gtest.h>

#include "companion/KVNetShare.h"
#include "companion/KVNetShareArea.h"

namespace {

using qx::companion::NetShareArea;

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

}  // namespace
