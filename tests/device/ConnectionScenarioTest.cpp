// The connection monitor and the report readers against the simulated board:
// what the user sees (balloons, buttons), what the board receives, and what
// the readers hand over, from start-up to unplugging.
#include <gtest/gtest.h>

#include "support/LinkFixture.h"
#include "app/StartSwitch.h"
#include "device/UsageRecord.h"
#include "lang/LanguageTable.h"

namespace qx::test {
namespace {

using device::sim::DeviceId;
using device::sim::SimContact;

const std::array<std::uint8_t, 12> kBoardId = {0x10, 0x21, 0x32, 0x43, 0x54, 0x65, 0x76, 0x87, 0x98, 0xA9, 0xBA, 0xCB};
const std::u16string kBoardValue = u"102132435465768798A9BACB";

class ConnectionTest : public LinkFixture {
protected:
    ConnectionTest() {
        core->Link().m_calibScreenCx = 1024;
        core->Link().m_calibScreenCy = 768;
    }
};

TEST_F(ConnectionTest, StartWithoutBoardSaysDisconnectedOnceAndAgainAfterAnyArrival) {
    WriteCatalogue({&Model("zn-fw52")});
    // The start-up arms the detection timer; its pass finds nothing.
    registry.appPaths[u"LightboxEducation.Easiteach.Shell.exe|Path"] = Folder();
    files.existing.insert(Folder() + u"LightboxEducation.Easiteach.Automation.exe");
    core->OnInitDialog();
    EXPECT_EQ(log.Count("SetTimer 1000 1500"), 1);
    EXPECT_EQ(Balloons("Tavlo disconnected"), 0);
    Pass();
    EXPECT_EQ(log.Count("KillTimer 1000"), 1);
    EXPECT_EQ(Balloons("Tavlo disconnected"), 1);

    // A mouse arrives: the burst restarts the timer, the pass says it again.
    bus.PlugHidDevice(0x046D, 0xC077);
    EXPECT_TRUE(core->OnDeviceChange(app::kDeviceArrival));
    EXPECT_TRUE(core->OnDeviceChange(0x0007));  // other events start nothing
    EXPECT_EQ(log.Count("SetTimer 1000 1500"), 2);
    Pass();
    EXPECT_EQ(Balloons("Tavlo disconnected"), 2);
    EXPECT_FALSE(core->Link().m_bConnected);
    EXPECT_EQ(core->Link().ActiveReaders(), 0);
}

TEST_F(ConnectionTest, PlugReplyUsageAndUnplug) {
    const auto& model = Model("zn-fw52");
    WriteCatalogue({&model});
    hotkeyLibrary.WriteRegKey(kBoardValue, u"0005000000FF", device::kUsageSection);  // 5 minutes so far
    const DeviceId board = bus.PlugBoard(model, kBoardId);
    Pass();

    // Connect: information request first, readers, balloon, working mode.
    const auto written = bus.Written(board);
    ASSERT_FALSE(written.empty());
    EXPECT_EQ(written[0].bytes[0], 0x08);
    EXPECT_EQ(written[0].bytes[1], 0xD0);
    EXPECT_EQ(written[0].bytes[63], 0x55);
    EXPECT_TRUE(window.m_bButtonsEnabled);
    EXPECT_EQ(tray.icon, kConnectIcon);
    EXPECT_EQ(core->Link().m_productId, model.productId);
    EXPECT_EQ(core->Link().m_nDeviceFamily, 0);

    // The information reply: firmware, identifier, and (firmware 52) the usage request.
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(core->Link().m_nFirmwareVersion, 52);
    EXPECT_EQ(core->Link().BoardIdCopy(), kBoardId);
    EXPECT_EQ(WrittenWith(board, {0x08, 0xDA, 0x01, 0x01}), 2);  // on connect and on the reply
    ASSERT_TRUE(WaitUntil([&] { return WrittenWith(board, {0x08, 0xDC, 0x00}) == 1; }));

    // The usage reply starts counting for this board: its record is kept
    // with the other bytes unchanged. It answers no calibration command.
    ASSERT_TRUE(WaitUntil([&] { return core->Link().RecordBoardIdCopy() == kBoardId; }));
    EXPECT_FALSE(core->Calibration().m_commandAcknowledged);

    // Three minutes later the board leaves.
    clock.offset += 3 * 60000 + 500;
    bus.Unplug(board);
    Pass();
    EXPECT_EQ(Balloons("Tavlo disconnected"), 1);
    EXPECT_FALSE(core->Link().m_hidDevice.IsUsable());
    EXPECT_FALSE(window.m_bButtonsEnabled);
    EXPECT_EQ(tray.icon, kDisconnectIcon);  // not left at the icon the balloon went out with
    EXPECT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }, 500));
    EXPECT_EQ(bus.OpenHandles(), 0);
    const auto stored = hotkeyLibrary.Get(device::kUsageSection, kBoardValue);
    ASSERT_TRUE(stored);
    const device::UsageRecord record = device::ParseUsageRecord(*stored);
    EXPECT_EQ(device::UsageMinutes(record), 8u);
    EXPECT_EQ(record[5], 0xFF);
}

TEST_F(ConnectionTest, FirstCatalogueBoardInFileOrderWins) {
    const auto& first = Model("yl-0100");
    const auto& second = Model("zn-fw35");
    WriteCatalogue({&first, &second});
    bus.PlugBoard(second);
    bus.PlugBoard(first);
    Pass();
    EXPECT_EQ(core->Link().m_productId, first.productId);
    EXPECT_EQ(core->Link().m_nDeviceFamily, 1);
    EXPECT_EQ(core->Link().m_deviceList.size(), 2u);
    ASSERT_TRUE(WaitConnected());

    // The same boards on the next pass: nothing changes, nothing is said.
    Pass();
    EXPECT_EQ(Balloons("Tavlo Connected!"), 2);
}

TEST_F(ConnectionTest, MissingOrBrokenCatalogueMeansNoBoard) {
    bus.PlugBoard(Model("zn-fw52"));
    const char* const catalogues[] = {nullptr, "", "<Boards><Item vid=\"2AB8\" pid=\"0303\" type=\"1\"/></Boards>"};
    int expected = 0;
    for (const char* catalogue : catalogues) {
        SCOPED_TRACE(catalogue ? catalogue : "no file");
        if (catalogue) dir.Write("HidDevice.xml", catalogue);
        Pass();
        EXPECT_EQ(Balloons("Tavlo disconnected"), ++expected);
        EXPECT_EQ(core->Link().ActiveReaders(), 0);
    }
}

TEST_F(ConnectionTest, AnotherKnownBoardArrivingConnectsAgainWithoutSecondReaders) {
    const auto& first = Model("zn-fw35");
    const auto& second = Model("yl-0100");
    WriteCatalogue({&first, &second});
    const DeviceId board = bus.PlugBoard(first);
    Pass();
    ASSERT_TRUE(WaitConnected());
    bus.PlugBoard(second);
    Pass();  // more records: the connect steps run again on the first board
    EXPECT_EQ(core->Link().m_productId, first.productId);
    EXPECT_EQ(WrittenWith(board, {0x08, 0xD0}), 2);  // the information request again
    EXPECT_TRUE(WaitUntil([&] { return Balloons("Tavlo Connected!") >= 4; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    EXPECT_EQ(core->Link().ActiveReaders(), 2);  // the second start of the command reader did nothing
}

TEST_F(ConnectionTest, SiblingBoardStartsTheSiblingDriverAndQuits) {
    struct Case {
        const char* what;
        bool bHidDevice;
        bool bLaunches;
    };
    for (const Case c : {Case{"sibling HID board", true, true}, Case{"sibling interface class", false, true},
                         Case{"launch fails", true, false}}) {
        SCOPED_TRACE(c.what);
        WriteCatalogue({&Model("zn-fw52")});
        const DeviceId sibling = c.bHidDevice ? bus.PlugHidDevice(0x03F0, 0x8811)
                                              : bus.PlugClassInterface(device::kSiblingInterfaceClass);
        launcher.succeeds = c.bLaunches;
        const int quits = log.Count("PostQuit 0");
        const int balloons = Balloons("Tavlo disconnected");
        Pass();
        const std::string path =
            "Open " + Narrow(platform::InFolder(Folder(), u"ZNDriver\\ZNDriver.exe"));
        EXPECT_GE(log.Count(path), 1);
        EXPECT_EQ(log.Count("PostQuit 0") - quits, c.bLaunches ? 1 : 0);
        EXPECT_EQ(Balloons("Tavlo disconnected") - balloons, c.bLaunches ? 0 : 1);
        bus.Unplug(sibling);
    }
}

TEST_F(ConnectionTest, SingleInterfaceBoardBelowRawInputLevelIsIgnored) {
    const auto& model = Model("zn-one-interface");
    WriteCatalogue({&model});
    bus.PlugBoard(model);
    Pass();
    EXPECT_TRUE(core->Link().m_deviceList.empty());
    EXPECT_EQ(Balloons("Tavlo disconnected"), 1);
    EXPECT_EQ(core->Link().ActiveReaders(), 0);
}

TEST_F(ConnectionTest, DataReaderHandsContactsToTrackingAndSamplesToCalibration) {
    const auto& model = Model("zn-fw20");
    WriteCatalogue({&model});
    const DeviceId board = bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitConnected());

    bus.Tap(board, 6144, 8192);  // the middle of the screen's width, its bottom edge
    ASSERT_TRUE(WaitUntil([&] { return sink.TrackCount() == 2; }));
    const auto tracks = sink.Tracks();
    EXPECT_EQ(tracks[0].contact.x, 512);
    EXPECT_EQ(tracks[0].contact.y, 768);
    EXPECT_FALSE(tracks[0].released);
    EXPECT_TRUE(tracks[1].released);

    // While the hotkey capture runs, reports go to the sample collector.
    sink.capturing = true;
    bus.Tap(board, 5000, 5000);
    ASSERT_TRUE(WaitUntil([&] { return sink.samples == 2; }));
    sink.capturing = false;

    // Paused by the sibling driver: nothing is read, and what the board
    // sent meanwhile is thrown away when reading resumes: an old tap must
    // not fire a hotkey late.
    netShare.paused = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a read under way ends
    bus.Tap(board, 5000, 5000);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink.TrackCount(), 2u);
    netShare.paused = false;
    ASSERT_TRUE(WaitUntil([&] { return bus.QueuedReports(board, device::sim::Route::Data) == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(sink.TrackCount(), 2u);
    bus.Tap(board, 5000, 5000);
    ASSERT_TRUE(WaitUntil([&] { return sink.TrackCount() == 4; }));

    // Seven failed reads in a row (idle pen: time-outs) release a pending hotkey.
    const int releases = sink.releases;
    EXPECT_TRUE(WaitUntil([&] { return sink.releases > releases; }, 2000));
}

TEST_F(ConnectionTest, LowBatteryReminderComesWithTheTwelfthReport) {
    const auto& model = Model("yl-0100");
    WriteCatalogue({&model});
    const DeviceId board = bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitConnected());
    bus.SetLowBattery(board, true);
    const SimContact pen{1, true, 6000, 6000};
    for (int i = 0; i < 11; ++i) bus.Pen(board, {&pen, 1});
    ASSERT_TRUE(WaitUntil([&] { return sink.TrackCount() == 11; }));
    EXPECT_EQ(Balloons("Battery power is low, please replace the battery"), 0);
    bus.Pen(board, {&pen, 1});
    EXPECT_TRUE(WaitUntil([&] { return Balloons("Battery power is low, please replace the battery") == 1; }));
}

TEST_F(ConnectionTest, WirelessBoardAsksTheReceiverInsteadOfTheUsage) {
    const auto& model = Model("zn-wireless");
    WriteCatalogue({&model});
    const DeviceId board = bus.PlugBoard(model);
    Pass();
    EXPECT_GE(log.Count("QueryReceiverVersion 1"), 1);  // at connect, for a ZN board
    ASSERT_TRUE(WaitConnected());
    // The ready steps ask again, and so does the receiver's 08 DA report.
    EXPECT_TRUE(WaitUntil([&] { return log.Count("QueryReceiverVersion 1") >= 2; }));
    bus.ReceiverVersionTrigger(board);
    EXPECT_TRUE(WaitUntil([&] { return log.Count("QueryReceiverVersion 1") >= 3; }));
    EXPECT_EQ(WrittenWith(board, {0x08, 0xDC}), 0);
}

// Command 32780 with no board: the library is handed the all-zero blocks,
// then opens its window with the language file, the callback and the main
// window.
TEST_F(ConnectionTest, WirelessSettingsWithoutABoardHandOverZeroBlocks) {
    const std::u16string previous = lang::g_strLanguageFile.Get();
    lang::g_strLanguageFile.Set(u"C:\\Lang\\de_DE.xml");
    {
        auto lock = uiLock.Take();
        core->OnWirelessSettings();
    }
    lang::g_strLanguageFile.Set(previous);
    EXPECT_EQ(log.Lines(), (std::vector<std::string>{"SetDeviceInfo zero",
                                                     "WirelessSetup C:\\Lang\\de_DE.xml callback main window"}));
}

// While the pairing window is open, every command report that no earlier
// rule took goes to RawData, a receiver reply after its own rules (and
// instead of the version query for 08 DA); replies the rules took do not.
TEST_F(ConnectionTest, PairingWindowReceivesTheReportsNoRuleTook) {
    const DeviceId board = PlugConnected("zn-wireless");
    ASSERT_TRUE(WaitUntil([&] { return log.Count("QueryReceiverVersion 1") >= 2; }));
    wireless.setting = 1;
    const std::uint8_t identity[] = {1, 0x41, 0x42};
    bus.ReceiverReply(board, 0xF2, 0x80, identity);
    std::vector<std::uint8_t> ack(64, 0);
    ack[0] = 0x08;
    ack[1] = 0xD2;
    ack[63] = 0x55;
    bus.InjectReport(board, device::sim::Route::Command, ack);
    bus.ReceiverVersionTrigger(board);
    ASSERT_TRUE(WaitUntil([&] { return log.Count("RawData 218 64") == 1; }));
    EXPECT_EQ(log.Count("RawData 170 64"), 1);
    EXPECT_EQ(log.Count("RawData 210 64"), 0);  // the acknowledgement
    EXPECT_EQ(log.Count("QueryReceiverVersion 1"), 2);
    const device::WirelessBlocks blocks = core->Link().m_wirelessShare.Copy();
    EXPECT_EQ(blocks.receiver.Identity[0], 0x41);
}

TEST_F(ConnectionTest, BoardLeavingDuringACalibrationEndsIt) {
    const auto& model = Model("zn-fw35");
    WriteCatalogue({&model});
    const DeviceId board = bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitConnected());
    calibrationView.visible = true;
    bus.Tap(board, 5000, 5000);
    ASSERT_TRUE(WaitUntil([&] { return sink.samples == 2; }));
    bus.Unplug(board);
    Pass();
    EXPECT_FALSE(calibrationView.visible);
    EXPECT_EQ(log.Count("Post " + std::to_string(app::WM_END_CALIBRATION) + " 0"), 1);
}

TEST_F(ConnectionTest, WriteAndWaitWritesOnTheCommandInterfaceOnceConnected) {
    const auto& model = Model("zn-fw35");
    WriteCatalogue({&model});
    unsigned char report[64] = {0x08, 0xF1};
    EXPECT_EQ(app::WriteAndWaitCallback(report, 64), 0);  // nothing handed over yet
    const DeviceId board = bus.PlugBoard(model);
    Pass();
    EXPECT_EQ(app::WriteAndWaitCallback(report, 64), 1);
    EXPECT_EQ(WrittenWith(board, {0x08, 0xF1}), 1);
}

// With hotkeys switched off the data reader rests until told: unplugging
// must still end it at once, and the board plugged in again is read once
// hotkeys are switched on.
TEST_F(ConnectionTest, UnplugWhileHotkeysAreOffEndsTheRestingDataReader) {
    const auto& model = Model("zn-fw35");
    WriteCatalogue({&model});
    DeviceId board = bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitConnected());
    core->SetEnableHotkey(false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));  // a read under way ends
    bus.Unplug(board);
    Pass();
    ASSERT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }, 1000));
    EXPECT_EQ(bus.OpenHandles(), 0);

    board = bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitUntil([&] { return Balloons("Tavlo Connected!") >= 4 && core->Link().ActiveReaders() == 2; }));
    core->SetEnableHotkey(true);
    ASSERT_TRUE(bus.WaitForPendingReads(2, 1000));
    bus.Tap(board, 5000, 5000);
    EXPECT_TRUE(WaitUntil([&] { return sink.TrackCount() == 2; }));
}

TEST_F(ConnectionTest, UnplugInTheMiddleOfReadsEndsBothReadersWithinOneTimeOut) {
    const auto& model = Model("zn-fw35");
    WriteCatalogue({&model});
    bus.PlugBoard(model);
    Pass();
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(bus.WaitForPendingReads(2, 1000));
    // The catalogue loses the board while both reads wait: the pass
    // disconnects with the board still there.
    WriteCatalogue({});
    const auto start = std::chrono::steady_clock::now();
    Pass();
    ASSERT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }, 1000));
    const auto took = std::chrono::steady_clock::now() - start;
    // One data read time-out (100 ms) and one pause (3 ms), with room for a slow machine.
    EXPECT_LT(took, std::chrono::milliseconds(100 + 3 + 150));
    EXPECT_EQ(bus.OpenHandles(), 0);
}

class RawInputLevelTest : public LinkFixture {
protected:
    RawInputLevelTest() : LinkFixture(kWindows10) {
        core->Link().m_calibScreenCx = 1024;
        core->Link().m_calibScreenCy = 768;
    }
};

TEST_F(RawInputLevelTest, SingleInterfaceBoardReadsPenReportsThroughRawInput) {
    const auto& model = Model("zn-one-interface");
    WriteCatalogue({&model});
    bus.PlugBoard(model);
    Pass();
    EXPECT_EQ(log.Count("RegisterRawInput " + std::to_string(model.vendorId) + " " +
                        std::to_string(model.productId)),
              1);
    ASSERT_TRUE(WaitConnected(1));  // the command reader only
    EXPECT_FALSE(core->Link().m_hidDevice2.IsUsable());

    // Firmware 40: the position is taken unscaled from bytes 14 to 17.
    const std::vector<std::uint8_t> report =
        device::sim::BuildPenReport(model, std::vector<SimContact>{{1, false, 4096, 8192}}, false);
    std::vector<std::uint8_t> copy = report;
    app::RawReportCallback(copy.data(), static_cast<int>(copy.size()));
    ASSERT_EQ(sink.TrackCount(), 1u);
    EXPECT_TRUE(sink.Tracks()[0].released);
    app::RawReportCallback(copy.data(), 5);  // too short to be a pen report
    EXPECT_EQ(sink.TrackCount(), 1u);
}

TEST_F(RawInputLevelTest, TwoInterfaceBoardKeepsItsDataReader) {
    const auto& model = Model("zn-fw52");
    WriteCatalogue({&model});
    bus.PlugBoard(model);
    Pass();
    EXPECT_EQ(log.Count("RegisterRawInput " + std::to_string(model.vendorId) + " " +
                        std::to_string(model.productId)),
              0);
    ASSERT_TRUE(WaitConnected(2));
    EXPECT_TRUE(core->Link().m_hidDevice2.IsUsable());
}

}  // namespace
}  // namespace qx::test

namespace qx::test {
namespace {

// Connect, read, unplug in the middle of reads and writes, replug, many
// times over; built under ThreadSanitizer this is the race check of the
// device link.
TEST_F(ConnectionTest, ReplugManyTimesWhileReadingAndWriting) {
    const auto& model = Model("yl-d214");
    WriteCatalogue({&model});
    std::atomic<bool> stop{false};
    // Another thread keeps writing on the command interface, as the wireless
    // library's callback may.
    std::thread writer([&] {
        while (!stop) {
            core->Link().SendModeCommand();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const DeviceId board = bus.PlugBoard(model, kBoardId);
        Pass();
        if (round % 3 != 0) {
            ASSERT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 2; }));
            bus.Stroke(board, 5000, 5000, 7000, 7000, 5);
        }
        if (round % 2 == 0) bus.WaitForPendingReads(2, 200);  // unplug while both reads wait
        bus.Unplug(board);
        const auto start = std::chrono::steady_clock::now();
        Pass();
        ASSERT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }, 2000));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(100 + 3 + 400));
        EXPECT_EQ(bus.OpenHandles(), 0);
    }
    stop = true;
    writer.join();
    EXPECT_EQ(Balloons("Tavlo disconnected"), 12);
}

// While the system slept the board was enumerated anew (or removed) and no
// device notice came: after the resume the old handles lead nowhere, and a
// detection pass connects to what is there now.
TEST_F(ConnectionTest, AfterSleepTheBoardFoundAgainIsConnectedAfreshAndAMissingOneIsNot) {
    const auto& model = Model("zn-fw52");
    const DeviceId before = PlugConnected("zn-fw52", kBoardId);
    bus.Unplug(before);
    const DeviceId after = bus.PlugBoard(model, kBoardId);
    EXPECT_TRUE(core->OnPowerBroadcast(app::kResumeAutomatic));
    EXPECT_EQ(log.Count("SetTimer 1000 1500"), 1);
    EXPECT_FALSE(window.m_bButtonsEnabled);
    Pass();
    EXPECT_TRUE(WaitUntil([&] { return Balloons("Tavlo Connected!") >= 4; }));
    EXPECT_TRUE(WaitUntil([&] { return WrittenWith(after, {0x08, 0xDA, 0x01, 0x01}) == 2; }));
    EXPECT_TRUE(window.m_bButtonsEnabled);
    EXPECT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 2; }));
    EXPECT_EQ(Balloons("Tavlo disconnected"), 0);

    // Removed while asleep.
    bus.Unplug(after);
    core->OnPowerBroadcast(app::kResumeSuspend);
    Pass();
    EXPECT_EQ(Balloons("Tavlo disconnected"), 1);
    EXPECT_FALSE(window.m_bButtonsEnabled);
    EXPECT_TRUE(WaitUntil([&] { return core->Link().ActiveReaders() == 0; }));
    EXPECT_EQ(bus.OpenHandles(), 0);

    // Other power events change nothing.
    EXPECT_TRUE(core->OnPowerBroadcast(0x000A));
    EXPECT_EQ(log.Count("SetTimer 1000 1500"), 2);
}

// A Start-menu action given at start runs once the board has answered, as
// a message of its own.
TEST_F(ConnectionTest, StartCommandWaitsForTheBoardsAnswer) {
    core->SetStartCommand(app::kCommandProfiles);
    PlugConnected("zn-fw52");
    const std::string posted = "Post " + std::to_string(app::WM_START_COMMAND) + " " +
                               std::to_string(app::kCommandProfiles);
    EXPECT_TRUE(WaitUntil([&] { return log.Count(posted) == 1; }));
    EXPECT_EQ(core->m_nStartCommand, 0u);
}

}  // namespace
}  // namespace qx::test
