// The hotkey layout record: eight signed 32-bit integers in a fixed order.
// The order is a file format (written as-is into the hotkey profile file)
// and a binary interface (handed by address to KVHotkey.dll's
// SetHotkeSizeInfo / GetHotkeSizeInfo), so fields are never reordered.
#pragma once

#include <cstdint>
#include <type_traits>

namespace qx::hotkeys {

struct CHotkeyLayout {
    std::int32_t Top = 0;     // gap above the buttons
    std::int32_t Right = 0;   // gap right of the buttons
    std::int32_t Button = 0;  // gap between buttons
    std::int32_t Left = 0;    // gap left of the buttons
    std::int32_t Bottom = 0;  // gap below the buttons
    std::int32_t Size = 0;    // side of one hotkey button, in raw board units
    std::int32_t Count = 0;   // button count, never above 10
    std::int32_t Code = 0;    // layout code
};

static_assert(sizeof(CHotkeyLayout) == 32, "the layout record is 8 x 32-bit, no padding");
static_assert(std::is_standard_layout_v<CHotkeyLayout> && std::is_trivially_copyable_v<CHotkeyLayout>);

}  // namespace qx::hotkeys
