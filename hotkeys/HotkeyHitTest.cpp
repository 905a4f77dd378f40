/*
 * Implements the hotkey hit test and the press/release tracker on top of the board's coordinate
 * plane. HitTestHotkey sizes the button, scaling it to pixels only on a screen-pixel board with a
 * known whiteboard size, then scans the captured points from the highest index down.
 * TrackHotkeyContact calls it once when a contact starts and again on release, keeping the pending
 * hotkey in the shared atomic between calls.
 */
#include "hotkeys/HotkeyHitTest.h"

namespace qx::hotkeys {

namespace {

constexpr std::int32_t kRawOrigin = 4096;
constexpr std::int32_t kRawSpan = 4096;

// extent x size / whiteboard in 64 bits, truncating toward zero.
std::int64_t Scaled(int extent, int size, int whiteboard) {
    // The 64-bit product keeps large extents and sizes from overflowing.
    return static_cast<std::int64_t>(extent) * size / whiteboard;
}

}  // namespace

bool IsScreenPixelPlane(const BoardContext& board) {
    return device::IsScreenPixelPlane(board.deviceFamily, board.productId, board.bWireless, board.firmwareVersion);
}

std::int32_t RawToScreen(std::int32_t raw, int extent) {
    // For example, raw 6144 on a 1920-pixel extent gives (6144 - 4096) x 1920 / 4096 = 960;
    // results outside the int32 range are clamped.
    const std::int64_t value = (static_cast<std::int64_t>(raw) - kRawOrigin) * extent / kRawSpan;
    if (value > INT32_MAX) return INT32_MAX;
    if (value < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

int HitTestHotkey(const HotkeyPoints& points, const HitContext& context, std::int32_t px, std::int32_t py) {
    std::int64_t w = context.buttonSize;
    std::int64_t h = context.buttonSize;
    if (IsScreenPixelPlane(context.board)) {
        // A zero whiteboard size keeps the raw button size and avoids dividing by zero; screen
        // 1920, size 50 and width 4000 give w = 24.
        if (context.whiteboardWidth != 0) w = Scaled(context.screenCx, context.buttonSize, context.whiteboardWidth);
        if (context.whiteboardHeight != 0)
            h = Scaled(context.screenCy, context.buttonSize, context.whiteboardHeight);
    }
    // The descending order makes the highest index win when buttons overlap.
    for (int i = HotkeyCountOf(context.board.deviceFamily) - 1; i >= 0; --i) {
        const CHotkeyPoint& p = points[static_cast<std::size_t>(i)];
        // (0, 0) is an entry never captured, not a button in the picture's
        // top-left corner.
        if (p == CHotkeyPoint{}) continue;
        // The rectangle extends left of the point in x and below it in y.
        if (p.x - w <= px && px <= p.x && p.y <= py && py <= p.y + h) return i;
    }
    return -1;
}

int TrackHotkeyContact(std::atomic<int>& pending, bool released, std::int32_t x, std::int32_t y,
                       const HotkeyPoints& points, const HitContext& context) {
    const int state = pending.load();
    // The first report of a contact stores the hotkey under it, or -1 (kContactOffHotkey), and
    // never fires.
    if (state == kNoContact) {
        pending = HitTestHotkey(points, context, x, y);
        return -1;
    }
    // Reports while the pen stays down change nothing.
    if (!released) return -1;
    pending = kNoContact;
    // Fires only when the contact began on a hotkey and ends on the same one; a contact that
    // started off every hotkey gives -1.
    if (state >= 0 && HitTestHotkey(points, context, x, y) == state) return state;
    return -1;
}

}  // namespace qx::hotkeys
