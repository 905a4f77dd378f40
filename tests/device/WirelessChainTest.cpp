// The wireless library's logic against the simulated receiver, through the
// real board link: the query chain after a wireless board connects, for
// each pen the receiver may hear, and the pairing session (a new pen, a
// time-out, a pen of another receiver, lost replies, the receiver leaving).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "companion/WirelessPairing.h"
#include "device/sim/SimulatedBoard.h"
#include "support/LinkFixture.h"

namespace qx::test {
namespace {

using companion::wireless::CSessionSender;
using companion::wireless::CWirelessPairing;
using companion::wireless::PairingPhase;
using device::WirelessDeviceInfo;
using device::sim::DeviceId;
using device::sim::WirelessPen;

// The library as the driver calls it: the exports of the DLL over one
// CWirelessPairing, with the session commands sent on the sender's thread.
class PairingLibrary final : public device::IWirelessLibrary {
public:
    PairingLibrary(CWirelessPairing& pairing, CSessionSender& sender, platform::IClock& clock)
        : m_pairing(pairing), m_sender(sender), m_clock(clock) {}
    void QueryReceiverVersion(device::WriteAndWaitFn fn, int zn) override { m_pairing.QueryReceiverVersion(fn, zn); }
    int IsWirelessSetting() override { return m_pairing.IsActive() ? 1 : 0; }
    void RawData(unsigned char* report, int length) override {
        m_sender.Post(m_pairing.OnReport(report, length, m_clock.TickCount()));
    }
    void QueryReceiverID(device::WriteAndWaitFn fn) override { m_pairing.QueryReceiverID(fn); }
    void QueryReceiverName(device::WriteAndWaitFn fn) override { m_pairing.QueryReceiverName(fn); }
    void QueryReceiverLockInfo(device::WriteAndWaitFn fn) override { m_pairing.QueryReceiverLockInfo(fn); }
    void QueryTransmitterName(device::WriteAndWaitFn fn, WirelessDeviceInfo* t) override {
        m_pairing.QueryTransmitterName(fn, t);
    }
    int CompareID(const std::uint8_t* id, const WirelessDeviceInfo* t) override { return m_pairing.CompareID(id, t); }
    void LockTransmitter(device::WriteAndWaitFn fn, WirelessDeviceInfo* r, const std::uint8_t* id) override {
        ++locks;
        m_pairing.LockTransmitter(fn, r, id);
    }
    void SetDeviceInfo(WirelessDeviceInfo* r, WirelessDeviceInfo* t) override { m_pairing.SetDeviceInfo(r, t); }
    void WirelessSetup(std::u16string_view, device::WriteAndWaitFn fn, platform::WindowHandle) override {
        m_sender.SetTarget(fn, nullptr);
        m_pairing.SetActive(true);
    }
    std::atomic<int> locks{0};

private:
    CWirelessPairing& m_pairing;
    CSessionSender& m_sender;
    platform::IClock& m_clock;
};

std::string Text(const std::uint8_t* field) { return companion::wireless::FieldText(field); }
bool Equal(const std::uint8_t* field, const std::array<std::uint8_t, 12>& id) {
    return std::memcmp(field, id.data(), 12) == 0;
}

class WirelessChainTest : public LinkFixture {
protected:
    WirelessChainTest() { core->AttachDeviceLink({bus, library, launcher, calibrationView}); }
    ~WirelessChainTest() override {
        // The sender may still be inside the driver's callback.
        core->Link().StopReaders();
    }

    // A wireless board whose receiver hears `pen`, connected and read.
    DeviceId Connect(WirelessPen pen, std::string_view model = "zn-wireless") {
        WriteCatalogue({&Model(model)});
        const DeviceId plugged = bus.PlugBoard(Model(model));
        bus.SetWirelessPen(plugged, pen);
        Pass();
        EXPECT_TRUE(WaitConnected());
        return plugged;
    }
    device::WirelessBlocks Blocks() { return core->Link().m_wirelessShare.Copy(); }
    // Waits until the driver's receiver block knows the receiver's name and
    // nothing more is being written for a moment.
    bool WaitChainSettled() {
        if (!WaitUntil([&] { return Text(Blocks().receiver.Detail) == device::sim::kSimReceiverName; })) return false;
        return WaitWritesSettled();
    }
    // Nothing more is written to the board for 150 ms.
    bool WaitWritesSettled() {
        std::size_t written = 0;
        return WaitUntil([&] {
            const std::size_t now = bus.Written(board).size();
            const bool bSame = now == written;
            written = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            return bSame && bus.Written(board).size() == now;
        });
    }
    PairingPhase Phase() { return pairing.Status().phase; }
    bool WaitPhase(PairingPhase phase, int ms = 3000) {
        return WaitUntil([&] { return Phase() == phase; }, ms);
    }
    // Opens the pairing window (command 32780) and asks for a new pen.
    void StartPairing() {
        {
            auto lock = uiLock.Take();
            core->OnWirelessSettings();
        }
        sender.Post(pairing.StartPairing(clock.TickCount()));
    }

    CWirelessPairing pairing;
    CSessionSender sender{pairing};
    PairingLibrary library{pairing, sender, clock};
    DeviceId board = 0;
};

// The chain runs on its own after a wireless board connects; what the
// blocks end up holding depends on the pen the receiver hears.
struct PenCase {
    WirelessPen pen;
    bool bPenPaired;
    std::array<std::uint8_t, 12> transmitterId;
    std::string_view penName;  // empty: the pen heard is not the paired one
    std::string_view model;
};

class WirelessChainPenTest : public WirelessChainTest, public ::testing::WithParamInterface<PenCase> {};

TEST_P(WirelessChainPenTest, TheChainFillsTheBlocks) {
    const PenCase& c = GetParam();
    board = Connect(c.pen, c.model);
    ASSERT_TRUE(WaitChainSettled());
    const device::WirelessBlocks b = Blocks();
    EXPECT_TRUE(Equal(b.receiver.Identity, device::sim::kSimReceiverId));
    EXPECT_EQ(b.receiver.WirelessId, device::sim::kSimReceiverVersion);
    EXPECT_EQ(b.receiver.TransmitterPresent, c.bPenPaired ? 1u : 0u);
    EXPECT_TRUE(Equal(b.transmitter.Identity, c.transmitterId));
    EXPECT_EQ(Text(b.transmitter.Detail), c.penName);
    EXPECT_EQ(library.locks > 0, !c.penName.empty());
    // The wireless-settings command tells the library what the driver holds.
    {
        auto lock = uiLock.Take();
        core->OnWirelessSettings();
    }
    const auto view = pairing.Receiver();
    EXPECT_EQ(view.name, device::sim::kSimReceiverName);
    EXPECT_EQ(view.penName, c.penName);
    EXPECT_EQ(pairing.ZnFamily(), Model(c.model).family == device::sim::Family::ZN ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    EachPen, WirelessChainPenTest,
    ::testing::Values(
        PenCase{WirelessPen::Paired, true, device::sim::kSimOwnPenId, device::sim::kSimOwnPenName, "zn-wireless"},
        PenCase{WirelessPen::Unpaired, false, {}, "", "yl-d215"},
        // A pen of another receiver in range, and the own pen away: the
        // pairing is known, the pen heard is not accepted.
        PenCase{WirelessPen::Foreign, true, device::sim::kSimOwnPenId, "", "zn-wireless"},
        PenCase{WirelessPen::Away, true, device::sim::kSimOwnPenId, "", "yl-d215"}));

// The receiver unplugged at each step of the chain (as the command of that
// step is written): the chain stops there, the driver lets the board go,
// nothing waits, and the next receiver runs the whole chain again.
class WirelessChainUnplugTest : public WirelessChainTest, public ::testing::WithParamInterface<int> {};

TEST_P(WirelessChainUnplugTest, ReceiverUnpluggedAtAStep) {
    const int op = GetParam();
    std::atomic<DeviceId> unplugAt{0};
    bus.SetWriteHook([&](const device::sim::WrittenReport& w) {
        if (w.device == unplugAt && w.bytes.size() > 2 && w.bytes[1] == 0xAB && w.bytes[2] == op) {
            unplugAt = 0;
            bus.Unplug(w.device);
        }
    });
    WriteCatalogue({&Model("zn-wireless")});
    board = bus.PlugBoard(Model("zn-wireless"));
    unplugAt = board;
    Pass();
    ASSERT_TRUE(WaitUntil([&] { return unplugAt == 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    Pass();
    EXPECT_FALSE(core->Link().m_bConnected);
    EXPECT_EQ(WrittenWith(board, {0x08, 0xAB, static_cast<std::uint8_t>(op + 1)}), 0);

    const DeviceId again = bus.PlugBoard(Model("zn-wireless"));
    Pass();
    EXPECT_TRUE(WaitUntil([&] { return WrittenWith(again, {0x08, 0xAB, 0x06}) >= 1; }));
    EXPECT_TRUE(WaitUntil([&] { return Text(Blocks().transmitter.Detail) == device::sim::kSimOwnPenName; }));
}

INSTANTIATE_TEST_SUITE_P(EachStep, WirelessChainUnplugTest, ::testing::Range(1, 7));

// Lost replies stop the chain where they are lost, without harm; the
// receiver's own 08 DA starts it again once it answers.
TEST_F(WirelessChainTest, LostRepliesStopTheChainAndATriggerRestartsIt) {
    WriteCatalogue({&Model("zn-wireless")});
    board = bus.PlugBoard(Model("zn-wireless"));
    Pass();
    ASSERT_TRUE(WaitConnected());
    ASSERT_TRUE(WaitChainSettled());
    bus.SetReplyMode(board, device::sim::ReplyMode::Lost);
    // The blocks keep what the first chain stored, so look at what is
    // written: version queries and nothing after them.
    const int before = WrittenWith(board, {0x08, 0xAB, 0x02});
    bus.ReceiverVersionTrigger(board);
    ASSERT_TRUE(WaitUntil([&] { return WrittenWith(board, {0x08, 0xAB, 0x01}) >= 3; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(WrittenWith(board, {0x08, 0xAB, 0x02}), before);

    bus.SetReplyMode(board, device::sim::ReplyMode::Late, 300);
    bus.SetWirelessPen(board, WirelessPen::Unpaired);
    bus.ReceiverVersionTrigger(board);
    EXPECT_TRUE(WaitUntil([&] { return Blocks().receiver.TransmitterPresent == 0; }));
}

// "Pair a new pen": pairing mode, the pen's pair button, the lock, and the
// chain that hands the new pen over to the driver's blocks.
TEST_F(WirelessChainTest, PairingANewPen) {
    board = Connect(WirelessPen::Unpaired);
    ASSERT_TRUE(WaitChainSettled());
    StartPairing();
    ASSERT_TRUE(WaitPhase(PairingPhase::kWaiting));
    EXPECT_NE(library.IsWirelessSetting(), 0);
    EXPECT_TRUE(bus.InPairingMode(board));
    ASSERT_TRUE(bus.PressPairButton(board));
    ASSERT_TRUE(WaitPhase(PairingPhase::kPaired));
    EXPECT_EQ(pairing.Status().penName, device::sim::kSimFreePenName);
    EXPECT_EQ(bus.PairedPen(board), device::sim::kSimFreePenId);
    EXPECT_TRUE(WaitUntil([&] { return Text(Blocks().transmitter.Detail) == device::sim::kSimFreePenName; }));
    const device::WirelessBlocks b = Blocks();
    EXPECT_EQ(b.receiver.TransmitterPresent, 1u);
    EXPECT_TRUE(Equal(b.transmitter.Identity, device::sim::kSimFreePenId));
    EXPECT_TRUE(pairing.Receiver().bPenPaired);
    // The chain ends by locking the pen it was told about once more; a lock
    // still on its way would pair the pen again after the unpair below.
    ASSERT_TRUE(WaitWritesSettled());

    // Unpair: the receiver forgets it, the driver's flag clears.
    sender.Post(pairing.Unpair(clock.TickCount()));
    ASSERT_TRUE(WaitPhase(PairingPhase::kUnpaired));
    EXPECT_TRUE(WaitUntil([&] { return Blocks().receiver.TransmitterPresent == 0; }));
    EXPECT_FALSE(pairing.Receiver().bPenPaired);
    EXPECT_EQ(bus.PairedPen(board), (std::array<std::uint8_t, 12>{}));
}

// No pen within the stated time: pairing mode ends with the time-out.
// A pen of another receiver is refused and the old pairing stays.
TEST_F(WirelessChainTest, TimeOutAndAForeignPenEndPairing) {
    board = Connect(WirelessPen::Foreign);
    ASSERT_TRUE(WaitChainSettled());
    StartPairing();
    ASSERT_TRUE(WaitPhase(PairingPhase::kWaiting));
    const std::uint32_t started = clock.TickCount();
    sender.Post(pairing.Tick(started + 10'000));
    EXPECT_EQ(pairing.Status().secondsLeft, 20u);
    sender.Post(pairing.Tick(started + companion::wireless::kPairingSeconds * 1000 + 100));
    EXPECT_EQ(Phase(), PairingPhase::kTimedOut);
    EXPECT_TRUE(WaitUntil([&] { return !bus.InPairingMode(board); }));
    EXPECT_FALSE(bus.PressPairButton(board));

    sender.Post(pairing.StartPairing(clock.TickCount()));
    ASSERT_TRUE(WaitPhase(PairingPhase::kWaiting));
    ASSERT_TRUE(bus.PressPairButton(board));
    ASSERT_TRUE(WaitPhase(PairingPhase::kForeign));
    EXPECT_EQ(pairing.Status().penName, device::sim::kSimForeignPenName);
    EXPECT_EQ(bus.PairedPen(board), device::sim::kSimOwnPenId);
    EXPECT_TRUE(WaitUntil([&] { return sender.IsIdle() && !bus.InPairingMode(board); }));
    EXPECT_TRUE(Equal(Blocks().transmitter.Identity, device::sim::kSimOwnPenId));
}

// The receiver does not confirm pairing mode: "no answer" after the stated
// wait, and a later session works once it answers again.
TEST_F(WirelessChainTest, LostConfirmationEndsPairingWithNoAnswer) {
    board = Connect(WirelessPen::Unpaired);
    ASSERT_TRUE(WaitChainSettled());
    bus.SetReplyMode(board, device::sim::ReplyMode::Lost);
    StartPairing();
    ASSERT_TRUE(WaitUntil([&] { return sender.IsIdle() && WrittenWith(board, {0x08, 0xAB, 0x07}) == 1; }));
    EXPECT_EQ(Phase(), PairingPhase::kStarting);
    sender.Post(pairing.Tick(clock.TickCount() + companion::wireless::kAnswerMs));
    EXPECT_EQ(Phase(), PairingPhase::kNoAnswer);

    bus.SetReplyMode(board, device::sim::ReplyMode::Normal);
    sender.Post(pairing.StartPairing(clock.TickCount()));
    EXPECT_TRUE(WaitPhase(PairingPhase::kWaiting));
}

// The receiver is unplugged while the session waits for a pen: the next
// look at it fails and pairing ends with "receiver gone", without a hang.
TEST_F(WirelessChainTest, ReceiverUnpluggedWhilePairingEndsIt) {
    board = Connect(WirelessPen::Unpaired);
    ASSERT_TRUE(WaitChainSettled());
    StartPairing();
    ASSERT_TRUE(WaitPhase(PairingPhase::kWaiting));
    bus.Unplug(board);
    Pass();
    // The window's timer: once a second here, faster.
    const bool bEnded = WaitUntil(
        [&] {
            sender.Post(pairing.Tick(clock.TickCount() + companion::wireless::kPollMs));
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            return Phase() == PairingPhase::kReceiverGone;
        },
        9000);
    EXPECT_TRUE(bEnded) << static_cast<int>(Phase());
    // Closing the window afterwards sends nothing more.
    EXPECT_TRUE(pairing.Close().empty());
}

// The reader writes the blocks while the UI thread hands them over and
// sets the wireless id, and the library's sender writes: no data race.
TEST_F(WirelessChainTest, BlocksAreReadAndWrittenFromBothThreadsSafely) {
    board = Connect(WirelessPen::Paired);
    std::atomic<bool> bStop{false};
    std::thread uiThread([&] {
        for (std::uint32_t i = 0; !bStop; ++i) {
            auto lock = uiLock.Take();
            core->OnSetWirelessId(i);
            (void)core->Link().m_wirelessShare.Copy();
            (void)pairing.Receiver();
        }
    });
    for (int i = 0; i < 20; ++i) bus.ReceiverVersionTrigger(board);
    EXPECT_TRUE(WaitUntil([&] { return WrittenWith(board, {0x08, 0xAB, 0x06}) >= 10; }, 8000));
    bStop = true;
    uiThread.join();
}

}  // namespace
}  // namespace qx::test
