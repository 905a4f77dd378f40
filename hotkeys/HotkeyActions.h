// What a pressed hotkey does, and the two gesture follow-ups another process
// can ask the main window for.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string_view>

#include "hotkeys/HotkeyServices.h"
#include "platform/Clock.h"
#include "platform/UiThread.h"

namespace qx::hotkeys {

// The Easiteach command texts of hotkeys 1 to 9 (index 0 shows the desktop).
inline constexpr std::array<std::u16string_view, 10> kEasiteachCommands = {
    u"",                     // 0: Windows+D
    u"Document AddPage",     // 1
    u"Application SaveAs",   // 2, at most once per second
    u"Document Undo",        // 3
    u"Document Redo",        // 4
    u"Drawing Tool Select",  // 5
    u"Drawing Pen Black",    // 6
    u"Drawing Pen Red",      // 7
    u"Drawing Pen Blue",     // 8
    u"Drawing Eraser",       // 9
};
inline constexpr int kSaveAsHotkey = 2;
inline constexpr std::uint32_t kSaveAsIntervalMs = 1000;

// Fires hotkey actions. One object per process; any thread.
class CHotkeyActions {
public:
    CHotkeyActions(IInputActions& input, platform::IClock& clock) : m_input(input), m_clock(clock) {}

    // Performs the action of hotkey `index` unless `bEnabled` is false.
    // Hotkeys 10..19 (a ZN board's second row) repeat 0..9; other indexes do
    // nothing. 0 sends Windows+D; 1..9 start the automation program with the
    // command text, hidden (an empty path still tries: it fails silently).
    // A save command within 1000 ms of the last one sent is dropped.
    void FireHotkey(int index, bool bEnabled, std::u16string_view automationExe);

private:
    void ShowDesktop();
    bool TakeSaveSlot();

    IInputActions& m_input;
    platform::IClock& m_clock;
    std::atomic<std::uint32_t> m_dwLastSaveTick{0};
};

// WM_GESTURE_ACTION's values and the timers it stops.
inline constexpr std::uintptr_t kGestureKeyboard = 336;
inline constexpr std::uintptr_t kGestureRightButton = 331;

// The gesture state of the main window. Whatever sets mode 2, the point and
// the timers lives outside this code; the handler only reads them. UI thread.
struct GestureState {
    int mode = 1;
    int step = 1;
    int counter1 = 0;
    int counter2 = 0;
    CHotkeyPoint point;
};

// WM_GESTURE_ACTION: 336 ends a gesture (stops timer 331, step 1, counters
// cleared) and, in mode 2, opens the on-screen keyboard, stops timer 336 and
// returns to mode 1; 331 in step 1 moves the cursor to the gesture point and
// presses the right button (step 2). Other values do nothing. Returns 1.
std::intptr_t OnGestureAction(std::uintptr_t wParam, GestureState& state, IInputActions& input,
                              platform::IUiThread& ui);

}  // namespace qx::hotkeys
