// Per pen report on the hotkey path: decode, hit test and press/release
// tracking, and the action started on the release (a recording stand-in for
// ShellExecuteW). A tap is two reports: down, then up on the same button.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "device/PenReport.h"
#include "hotkeys/HotkeyActions.h"
#include "hotkeys/HotkeyHitTest.h"
#include "support/ManualClock.h"

namespace {

using namespace qx;

// Counts the key events and program starts that the actions request, so the benchmark can check
// for one firing per tap. Cursor and right-button calls are ignored.
class CountingInput final : public hotkeys::IInputActions {
public:
    void KeyEvent(std::uint8_t, std::uint8_t, std::uint32_t) override { ++events; }
    void StartProgram(std::u16string_view, std::u16string_view, std::u16string_view, int) override { ++events; }
    void SetCursorPos(int, int) override {}
    void RightButtonDown() override {}
    std::uint64_t events = 0;
};

// A ZN single-contact report at raw (x, y): state 7 touching, 4 up.
std::array<std::uint8_t, 64> ZnReport(int x, int y, bool down) {
    // The report layout is: byte 0 is 1, byte 1 is the state, byte 2 is 1, then x and y
    // little-endian in bytes 3 to 6. For example, x 4456 gives bytes 0x68 and 0x11.
    std::array<std::uint8_t, 64> r{};
    r[0] = 1;
    r[1] = down ? 7 : 4;
    r[2] = 1;
    r[3] = static_cast<std::uint8_t>(x & 0xFF);
    r[4] = static_cast<std::uint8_t>(x >> 8);
    r[5] = static_cast<std::uint8_t>(y & 0xFF);
    r[6] = static_cast<std::uint8_t>(y >> 8);
    return r;
}

void BM_TapOnHotkey(benchmark::State& state) {
    hotkeys::HotkeyPoints points{};
    for (int k = 0; k < 20; ++k) points[static_cast<std::size_t>(k)] = {60 * k + 50, -60};
    hotkeys::HitContext context;
    context.board = {0, 0x0301, false, 20};
    context.buttonSize = 50;
    context.screenCx = 1024;
    context.screenCy = 768;
    const device::PenDecodeContext decode{0, 0x0301, 20, 1024, 768, 0};
    CountingInput input;
    test::ManualClock clock;
    hotkeys::CHotkeyActions actions(input, clock);
    std::atomic<int> pending{hotkeys::kNoContact};
    // Hotkey 1 (x 60..110, y -60..-10): raw x 4096 + 90 x 4, y above the picture.
    const auto down = ZnReport(4096 + 90 * 4, 4096 - 30 * 4096 / 768, true);
    const auto up = ZnReport(4096 + 90 * 4, 4096 - 30 * 4096 / 768, false);
    for (auto _ : state) {
        for (const auto* report : {&down, &up}) {
            std::array<device::PenContact, 4> contacts{};
            // A report that does not decode to exactly one contact is skipped. That would leave
            // `events` short and fail the check after the loop.
            if (device::DecodePenReport(report->data(), report->size(), contacts.data(), decode) != 1) continue;
            // State byte 4 marks the lift. `pending` carries the press from the down report to the
            // up report, and a returned index of 0 or more names the hotkey to fire.
            const int fire = hotkeys::TrackHotkeyContact(pending, (*report)[1] == 4, contacts[0].x, contacts[0].y,
                                                         points, context);
            if (fire >= 0) actions.FireHotkey(fire, true, u"Automation.exe");
        }
    }
    // Each iteration is one tap, so the event count must equal the iteration count; the two
    // reports per tap give the items figure.
    if (input.events != static_cast<std::uint64_t>(state.iterations())) state.SkipWithError("the tap did not fire once per iteration");
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 2);
}
BENCHMARK(BM_TapOnHotkey);

void BM_HitTestMiss(benchmark::State& state) {
    hotkeys::HotkeyPoints points{};
    for (int k = 0; k < 20; ++k) points[static_cast<std::size_t>(k)] = {60 * k + 50, -60};
    hotkeys::HitContext context;
    context.board = {0, 0x0301, false, 20};
    context.buttonSize = 50;
    context.screenCx = 1024;
    context.screenCy = 768;
    context.whiteboardWidth = 4096;
    context.whiteboardHeight = 4096;
    std::int32_t x = 0;
    for (auto _ : state) {
        // The mask keeps x in 0..1023 as it steps by 7 (1022 wraps to 5), so the hit-test input
        // varies from round to round.
        benchmark::DoNotOptimize(hotkeys::HitTestHotkey(points, context, x, 400));
        x = (x + 7) & 1023;
    }
}
BENCHMARK(BM_HitTestMiss);

}  // namespace

BENCHMARK_MAIN();
