// The record's hotkey glue: the board as the hotkeys see it, and the layout
// file beside the executable with the registry's button size.
#include "app/DriverCore.h"
#include "platform/Paths.h"

namespace qx::app {

namespace {

// Layout files are a few hundred bytes; anything past this is not one.
constexpr std::size_t kMaxIniBytes = 64 * 1024;

}  // namespace

std::unique_ptr<hotkeys::IIniReader> CDriverCore::CIniFromFiles::Open(std::u16string_view path) {
    return std::make_unique<hotkeys::CIniText>(m_files.ReadFile(path, kMaxIniBytes).value_or(""));
}

hotkeys::BoardContext CDriverCore::HotkeyBoard() const {
    return {m_link.m_nDeviceFamily.load(), m_link.m_productId.load(), m_link.m_bWireless.load(),
            m_link.m_nFirmwareVersion.load()};
}

void CDriverCore::LoadHotkeyLayout() {
    const auto buttonSize = m_services.hotkeyLibrary.QueryRegKey(hotkeys::kHotkeyButtonSizeValue,
                                                                 hotkeys::kHotkeySection, 0,
                                                                 IHotkeyLibrary::kSettingRoom);
    m_hotkeys.LoadHotkeyLayout(platform::InFolder(GetModuleDirectory(), hotkeys::kHotkeyIniFile), buttonSize);
}

}  // namespace qx::app
