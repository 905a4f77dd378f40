// The wireless library's pairing session on its own: the commands each step
// calls for, and the replies and results that end it.
#include "companion/WirelessPairing.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qx::companion::wireless {
namespace {

// Twelve-byte pen identity that the tests use as the announced and locked pen. Only two things
// about it are checked: it equals the id in the lock reply, and it is copied into the lock
// command.
const Field kPen{0x50, 0x45, 0x4E, 0, 0, 0, 0, 0, 0, 0, 0, 0x02};

// A reply 08 AA b2 b3 b4 with `id` at bytes 5-16 and `name` at 17-28.
std::array<std::uint8_t, 64> Reply(std::uint8_t b2, std::uint8_t b3, std::uint8_t b4, const Field& id = {},
                                   const char* name = "") {
    // Every byte not set below stays zero. Bytes 5 through 16 hold the 12-byte id, and the name
    // follows at 17 without its terminator, so the zeroed array is what ends it.
    std::array<std::uint8_t, 64> r{};
    r[0] = 0x08;
    r[1] = kReplyCode;
    r[2] = b2;
    r[3] = b3;
    r[4] = b4;
    std::memcpy(r.data() + 5, id.data(), id.size());
    std::memcpy(r.data() + 17, name, std::strlen(name));
    return r;
}

// Reduces each command to byte 2, its operation code, so expectations compare only the sequence of
// operations, for example {0x07} for pairing mode on.
std::vector<int> Ops(const Commands& commands) {
    std::vector<int> ops;
    for (const Command& c : commands) ops.push_back(c[2]);
    return ops;
}

// One library with its clock; each test or case makes its own.
struct Session {
    // Each report goes in whole, at 64 bytes, stamped with the session's `now`. The tests never
    // advance `now`; timeouts are reached by calling Tick with `now` plus an offset.
    Commands Feed(const std::array<std::uint8_t, 64>& r) { return pairing.OnReport(r.data(), 64, now); }
    // Pairing mode on and confirmed: waiting for a pen.
    void Waiting() {
        // An ASSERT failure here returns only from Waiting, not from the calling test, so the
        // caller goes on after a failed setup. The confirming reply is what moves the phase to
        // kWaiting.
        ASSERT_EQ(Ops(pairing.StartPairing(now)), std::vector<int>{0x07});
        Feed(Reply(kPairingGroup, kPairingOnReply, kYes));
        ASSERT_EQ(pairing.Status().phase, PairingPhase::kWaiting);
    }
    CWirelessPairing pairing;
    std::uint32_t now = 1000;
    // Only the case table fills this in, so that each case's final step can be compared with its
    // expected operations.
    Commands last;  // what the last step asked to send
};

// Mixing Session into the fixture lets TEST_F bodies call Feed, Waiting and pairing directly, and
// each test gets a fresh library at time 1000.
class PairingTest : public ::testing::Test, protected Session {};

TEST_F(PairingTest, AFreePenIsLockedThenTheLockInformationIsAskedFor) {
    Waiting();
    EXPECT_EQ(Ops(pairing.StartPairing(now)), std::vector<int>{}) << "busy: a second start does nothing";
    // Announcing a free pen must yield exactly one lock command, op 0x06, carrying the pen's
    // identity in command bytes 3 to 14.
    const Commands lock = Feed(Reply(kPairingGroup, kPenAnnounced, kFreePen, kPen, "QX Pen 2"));
    ASSERT_EQ(Ops(lock), std::vector<int>{0x06});
    EXPECT_EQ(std::memcmp(lock[0].data() + 3, kPen.data(), 12), 0);
    EXPECT_EQ(pairing.Status().phase, PairingPhase::kLocking);
    // The lock reply carries no name, since Reply defaults it to empty, so the name checked below
    // can only come from the earlier announcement.
    EXPECT_EQ(Ops(Feed(Reply(kLockGroup, kFirst, kYes, kPen))), std::vector<int>{0x04});
    EXPECT_EQ(pairing.Status().phase, PairingPhase::kPaired);
    EXPECT_EQ(pairing.Status().penName, "QX Pen 2");
    EXPECT_TRUE(pairing.Receiver().bPenPaired);
    EXPECT_EQ(pairing.Receiver().penName, "QX Pen 2");
}

// The ways a session ends short of a paired pen.
TEST(Pairing, EachEndingOfASession) {
    // Each act drives a session that starts in kWaiting to one ending. lastOps lists the
    // operations the final step returned.
    struct Case {
        const char* what;
        void (*act)(Session&);
        PairingPhase phase;
        std::vector<int> lastOps;  // what the last step asked to send
    } cases[] = {
        {"a pen of another receiver",
         [](Session& t) { t.last = t.Feed(Reply(kPairingGroup, kPenAnnounced, kForeignPen, kPen, "Other")); },
         PairingPhase::kForeign, {0x08}},
        {"the lock refused",
         [](Session& t) {
             t.Feed(Reply(kPairingGroup, kPenAnnounced, kFreePen, kPen));
             // A lock reply whose byte 4 is 0 instead of kYes ends the session as refused, with
             // nothing sent.
             t.last = t.Feed(Reply(kLockGroup, kFirst, 0));
         },
         PairingPhase::kRefused, {}},
        {"a lock for another pen",
         [](Session& t) {
             t.Feed(Reply(kPairingGroup, kPenAnnounced, kFreePen, kPen));
             // Field{9} gives an id that differs from kPen in its first byte, so the lock is
             // answered for a pen the session did not ask to lock.
             t.last = t.Feed(Reply(kLockGroup, kFirst, kYes, Field{9}));
         },
         PairingPhase::kRefused, {}},
        {"no pen in time",
         [](Session& t) { t.last = t.pairing.Tick(t.now + kPairingSeconds * 1000); },
         PairingPhase::kTimedOut, {0x08}},
        {"the lock not confirmed",
         [](Session& t) {
             t.Feed(Reply(kPairingGroup, kPenAnnounced, kFreePen, kPen));
             // The lock command was sent at `now`; ticking kAnswerMs later with no lock reply
             // counts as no answer.
             t.last = t.pairing.Tick(t.now + kAnswerMs);
         },
         PairingPhase::kNoAnswer, {}},
        {"a poll that cannot be written",
         [](Session& t) {
             // A tick kPollMs after the start yields a poll, op 0x0A. Reporting that poll's write
             // as failed, with result 0, ends the session as receiver gone.
             const Commands poll = t.pairing.Tick(t.now + kPollMs);
             ASSERT_EQ(Ops(poll), std::vector<int>{0x0A});
             t.last = t.pairing.OnSendResult(poll[0], 0);
         },
         PairingPhase::kReceiverGone, {}},
        {"the window closed", [](Session& t) { t.last = t.pairing.Close(); }, PairingPhase::kIdle, {0x08}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh Session per case, so no ending leaks state into the next case.
        Session s;
        s.Waiting();
        c.act(s);
        EXPECT_EQ(s.pairing.Status().phase, c.phase);
        EXPECT_EQ(Ops(s.last), c.lastOps);
        // Once ended, a failed write of pairing mode off changes nothing.
        EXPECT_TRUE(s.pairing.OnSendResult(BuildCommand(Op::kPairingOff), 0).empty());
        EXPECT_EQ(s.pairing.Status().phase, c.phase);
    }
}

TEST_F(PairingTest, StrayAndShortReportsChangeNothing) {
    const unsigned before = pairing.Revision();
    const auto announce = Reply(kPairingGroup, kPenAnnounced, kFreePen, kPen);
    EXPECT_TRUE(pairing.OnReport(nullptr, 64, now).empty());
    // Twenty-eight bytes is one short of a report that reaches the end of the name field at byte
    // 28, so this truncated announcement is ignored like the null one.
    EXPECT_TRUE(pairing.OnReport(announce.data(), 28, now).empty());
    EXPECT_TRUE(Feed(announce).empty()) << "no session is waiting";
    EXPECT_TRUE(Feed(Reply(kLockGroup, kFirst, kYes, kPen)).empty());
    EXPECT_EQ(pairing.Status().phase, PairingPhase::kIdle);
    // An unchanged revision shows that none of the stray reports touched the status.
    EXPECT_EQ(pairing.Revision(), before);
}

TEST_F(PairingTest, UnpairWaitsForTheReceiversNewLockInformation) {
    WirelessDeviceInfo receiver;
    // A transmitter must be present for Unpair to send op 0x09 and enter kUnpairing.
    receiver.TransmitterPresent = 1;
    pairing.SetDeviceInfo(&receiver, nullptr);
    EXPECT_EQ(Ops(pairing.Unpair(now)), std::vector<int>{0x09});
    EXPECT_EQ(pairing.Status().phase, PairingPhase::kUnpairing);
    // The lock-information reply with byte 4 at 0 completes the unpairing and clears the paired
    // flag.
    Feed(Reply(kLockInfoGroup, kFirst, 0));
    EXPECT_EQ(pairing.Status().phase, PairingPhase::kUnpaired);
    EXPECT_FALSE(pairing.Receiver().bPenPaired);
}

}  // namespace
}  // namespace qx::companion::wireless
