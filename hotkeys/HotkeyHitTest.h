// Where pen points and hotkey positions lie, which hotkey a point is on, and
// the press/release tracking that decides when a hotkey fires. Pure logic:
// the callers (the report readers) pass in the board, the screen and the
// captured positions.
#pragma once

#include <atomic>
#include <cstdint>

#include "device/PenReport.h"
#include "hotkeys/HotkeyLayout.h"

namespace qx::hotkeys {

// What the hotkey code needs to know of the connected board.
struct BoardContext {
    int deviceFamily = 0;  // 0: ZN, otherwise YL
    std::uint16_t productId = 0;
    bool bWireless = false;
    int firmwareVersion = 0;
};

using device::IsMultiContactProduct;

// Whether pen points and hotkey positions are in screen pixels (raw board
// units mapped with 4096 at the screen's left/top edge and 8192 at its
// right/bottom edge) rather than raw board units.
bool IsScreenPixelPlane(const BoardContext& board);

// A raw board coordinate in screen pixels: (raw - 4096) x extent / 4096,
// truncating toward zero. Never overflows.
std::int32_t RawToScreen(std::int32_t raw, int extent);

// Everything the hit test reads. Screen size: the primary screen now;
// whiteboard size: the measured picture in raw units (0 = unknown).
struct HitContext {
    BoardContext board;
    int buttonSize = 0;  // Size of the layout
    int screenCx = 0;
    int screenCy = 0;
    int whiteboardWidth = 0;
    int whiteboardHeight = 0;
};

// The hotkey whose button holds (px, py), or -1. A button spans
// [x - w, x] by [y, y + h], edges included; w and h are the button size,
// scaled from raw units to pixels in the screen-pixel plane when the
// whiteboard size is known. Of overlapping buttons the highest index wins.
// Only the entries of the board's family are looked at, and of those only
// the captured ones: an entry at (0, 0) is empty.
int HitTestHotkey(const HotkeyPoints& points, const HitContext& context, std::int32_t px, std::int32_t py);

// Pending-hotkey state values besides a hotkey index.
inline constexpr int kNoContact = -2;         // idle
inline constexpr int kContactOffHotkey = -1;  // down, but began outside every hotkey

// Press/release tracking of one accepted pen report whose first contact is
// at (x, y); `released` tells whether the report lifts the pen (the reader
// decides that by its route). `pending` is the pending-hotkey state
// (kNoContact, kContactOffHotkey or a hotkey index); one reader thread
// tracks at a time, other threads may reset it. The first report of a
// contact only notes the hotkey under it. Returns the hotkey to fire (the
// pen went down and came up on the same button), or -1.
int TrackHotkeyContact(std::atomic<int>& pending, bool released, std::int32_t x, std::int32_t y,
                       const HotkeyPoints& points, const HitContext& context);

}  // namespace qx::hotkeys
