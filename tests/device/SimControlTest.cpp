// The text commands that drive the simulated board from outside.
#include "device/sim/SimControl.h"

#include <gtest/gtest.h>

namespace qx::device::sim {
namespace {

TEST(SimControl, CommandsActOnTheBoardPluggedLast) {
    SimulatedBus bus;
    CSimControl control(bus);
    struct Step {
        const char* line;
        ControlResult expected;
    };
    // The steps run in order on one CSimControl, so each step sees what the earlier ones left. A
    // tap fails before any plug. An id of 22 hex digits is refused, while 24 digits are accepted
    // even with a trailing carriage return. The second plain "unplug" fails because the device
    // plugged last is already gone. "unplug all" then removes the board plugged afterwards as
    // well.
    const Step steps[] = {
        {"", ControlResult::kIgnored},
        {"# a comment", ControlResult::kIgnored},
        {"tap 10 10", ControlResult::kError},  // no board yet
        {"plug no-such-model", ControlResult::kError},
        {"plug zn-fw52 0102030405060708090A0B", ControlResult::kError},  // 22 digits
        {"plug zn-fw52 0102030405060708090A0B0C\r", ControlResult::kDevicesArrived},
        {"tap 6144 6144", ControlResult::kDone},
        {"stroke 5000 5000 7000 7000 4", ControlResult::kDone},
        {"stroke 5000 5000 7000 7000 0", ControlResult::kError},
        {"tap 70000 1", ControlResult::kError},
        {"lowbattery maybe", ControlResult::kError},
        {"lowbattery on", ControlResult::kDone},
        {"replies late", ControlResult::kError},
        {"replies late 300", ControlResult::kDone},
        {"replies lost", ControlResult::kDone},
        {"replies normal", ControlResult::kDone},
        {"acks late", ControlResult::kError},
        {"acks late 300 2", ControlResult::kDone},
        {"acks lost", ControlResult::kDone},
        {"acks lost x", ControlResult::kError},
        {"acks normal 1", ControlResult::kError},
        {"acks normal", ControlResult::kDone},
        {"failwrites 3 timeout data", ControlResult::kDone},
        {"failwrites -1", ControlResult::kError},
        {"failreads 2 command", ControlResult::kDone},
        {"failreads 2 timeout", ControlResult::kError},
        {"pen truncated 1 8", ControlResult::kDone},
        {"pen wobbly", ControlResult::kError},
        {"pen none", ControlResult::kDone},
        {"trigger", ControlResult::kDone},
        {"sleep", ControlResult::kSystemSleeps},
        {"wake", ControlResult::kSystemWakes},
        {"wake up", ControlResult::kError},
        {"wirelesspen away", ControlResult::kDone},
        {"wirelesspen sideways", ControlResult::kError},
        {"pairbutton", ControlResult::kError},  // not a receiver in pairing mode
        {"device 0x046D C077", ControlResult::kDevicesArrived},
        {"unplug", ControlResult::kDevicesLeft},
        {"unplug", ControlResult::kError},
        {"plug yl-0100", ControlResult::kDevicesArrived},
        {"unplug all", ControlResult::kDevicesLeft},
    };
    // Streaming the line into the failure message names the step that went wrong, since every step
    // shares one table and one loop.
    for (const Step& step : steps) EXPECT_EQ(control.Run(step.line), step.expected) << step.line;
    std::u16string path;
    // After "unplug all" not even interface index 0 resolves to a path.
    EXPECT_FALSE(bus.InterfacePath(0, path));  // everything left
}

TEST(SimControl, TapQueuesPenReportsOnTheDataInterface) {
    SimulatedBus bus;
    CSimControl control(bus);
    ASSERT_EQ(control.Run("plug zn-fw20"), ControlResult::kDevicesArrived);
    ASSERT_EQ(control.Run("tap 6144 6144"), ControlResult::kDone);
    // Board ids start at 1 and are never reused.
    std::u16string path;
    EXPECT_TRUE(bus.InterfacePath(1, path));
    // A tap yields two data reports on board id 1, the touch and the lift.
    EXPECT_EQ(bus.QueuedReports(1, Route::Data), 2u);
    // The next two pen reports are lost; the third arrives twice.
    ASSERT_EQ(control.Run("pen lost 2"), ControlResult::kDone);
    ASSERT_EQ(control.Run("tap 6144 6144"), ControlResult::kDone);
    ASSERT_EQ(control.Run("pen duplicated"), ControlResult::kDone);
    ASSERT_EQ(control.Run("tap 6144 6144"), ControlResult::kDone);
    // Worked count: the first tap queued 2 reports. "pen lost 2" drops both reports of the second
    // tap. "pen duplicated" makes the third tap give 3 reports, its touch twice plus the lift.
    // That gives 2 + 0 + 3 = 5.
    EXPECT_EQ(bus.QueuedReports(1, Route::Data), 5u);
}

// "acks lost N" loses only the next N calibration acknowledgements; the
// board keeps the last start command it took all the same.
TEST(SimControl, AcksLoseOnlyCalibrationAnswers) {
    SimulatedBus bus;
    CSimControl control(bus);
    ASSERT_EQ(control.Run("plug zn-fw52"), ControlResult::kDevicesArrived);
    ASSERT_EQ(control.Run("acks lost 1"), ControlResult::kDone);
    std::u16string path;
    HidHandle handle{};
    // Interface index 0 is opened directly, while QueuedReports and LastCalibrationCommand address
    // the board by its id 1.
    ASSERT_TRUE(bus.InterfacePath(0, path));
    ASSERT_TRUE(bus.Open(path, handle, nullptr));
    // Each output report is 65 bytes: 0x08, then the command code, a tag in byte 3 that tells the
    // two D2 writes apart, and 0x55 in byte 63. The lambda returns the bytes so the test can
    // compare them with what the board kept.
    auto write = [&](std::uint8_t code, std::uint8_t tag) {
        std::vector<std::uint8_t> out(65, 0);
        out[0] = 0x08;
        out[1] = code;
        out[3] = tag;
        out[63] = 0x55;
        EXPECT_EQ(bus.Write(handle, out.data(), out.size(), 100).status, HidIo::Ok);
        return out;
    };
    write(0xD2, 1);
    // This D2 answer is the one acknowledgement "acks lost 1" removes.
    EXPECT_EQ(bus.QueuedReports(1, Route::Command), 0u);  // lost
    write(0xD0, 0);
    // The D0 information reply is not a calibration acknowledgement, so it still arrives.
    EXPECT_EQ(bus.QueuedReports(1, Route::Command), 1u);  // other replies come
    const auto second = write(0xD2, 2);
    EXPECT_EQ(bus.QueuedReports(1, Route::Command), 2u);  // only one was to be lost
    // The board stores the second D2 command byte for byte, tag 2 included.
    EXPECT_EQ(bus.LastCalibrationCommand(1, 0xD2), second);
    // No D3 command was written, so nothing is stored under that code.
    EXPECT_TRUE(bus.LastCalibrationCommand(1, 0xD3).empty());
    bus.Close(handle);
}

}  // namespace
}  // namespace qx::device::sim
