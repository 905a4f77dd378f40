/*
 * Turns a hotkey index into an input action and handles the gesture follow-up message. FireHotkey
 * folds the second row onto 0..9, sends a Windows+D key sequence for 0 and otherwise starts the
 * automation program with the matching command text. The save command must first take a time slot
 * through an atomic last-save tick that TakeSaveSlot shares across threads. OnGestureAction
 * updates the window's gesture state and calls the input and UI-thread interfaces.
 */
#include "hotkeys/HotkeyActions.h"

namespace qx::hotkeys {

namespace {

constexpr std::uint8_t kVkLeftWindows = 0x5B;
constexpr std::uint8_t kVkD = 0x44;
constexpr std::uint8_t kScanCode = 0x45;

}  // namespace

void CHotkeyActions::FireHotkey(int index, bool bEnabled, std::u16string_view automationExe) {
    if (!bEnabled) return;
    // 10..19 becomes 0..9; after folding, a negative index or one above 19 is dropped.
    if (index > 9) index -= 10;
    if (index < 0 || index > 9) return;
    if (index == 0) {
        ShowDesktop();
        return;
    }
    // If another save was sent within the interval, the hotkey does nothing.
    if (index == kSaveAsHotkey && !TakeSaveSlot()) return;
    m_input.StartProgram(u"open", automationExe, kEasiteachCommands[static_cast<std::size_t>(index)],
                         IInputActions::kShowHide);
}

void CHotkeyActions::ShowDesktop() {
    // Windows and D are pressed in that order and released in reverse, all with the extended-key
    // flag.
    constexpr std::uint32_t down = IInputActions::kExtendedKey;
    constexpr std::uint32_t up = IInputActions::kExtendedKey | IInputActions::kKeyUp;
    m_input.KeyEvent(kVkLeftWindows, kScanCode, down);
    m_input.KeyEvent(kVkD, kScanCode, down);
    m_input.KeyEvent(kVkD, kScanCode, up);
    m_input.KeyEvent(kVkLeftWindows, kScanCode, up);
}

// One save command per interval, also when two readers fire at once.
bool CHotkeyActions::TakeSaveSlot() {
    // Unsigned subtraction keeps the interval test correct across a tick-count wrap: last
    // 0xFFFFFF00 and now 0x100 give 512 ms.
    const std::uint32_t now = m_clock.TickCount();
    std::uint32_t last = m_dwLastSaveTick.load();
    do {
        if (now - last < kSaveAsIntervalMs) return false;
    } while (!m_dwLastSaveTick.compare_exchange_weak(last, now));
    return true;
}

std::intptr_t OnGestureAction(std::uintptr_t wParam, GestureState& state, IInputActions& input,
                              platform::IUiThread& ui) {
    if (wParam == kGestureKeyboard) {
        // The timer IDs are the message values themselves.
        ui.KillTimer(static_cast<unsigned>(kGestureRightButton));
        state.step = 1;
        state.counter1 = 0;
        state.counter2 = 0;
        if (state.mode == 2) {
            input.StartProgram(u"Open", u"osk.exe", u"", IInputActions::kShowNormal);
            ui.KillTimer(static_cast<unsigned>(kGestureKeyboard));
            state.mode = 1;
        }
    } else if (wParam == kGestureRightButton && state.step == 1) {
        state.step = 2;
        input.SetCursorPos(state.point.x, state.point.y);
        input.RightButtonDown();
    }
    return 1;
}

}  // namespace qx::hotkeys
