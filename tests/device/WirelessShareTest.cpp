// The wireless blocks and their reply rules: what each receiver reply
// stores, which library calls follow with which blocks, and the replies that
// change nothing.
#include "device/WirelessShare.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace qx::device {
namespace {

int Callback(unsigned char*, int) { return 1; }

std::vector<std::uint8_t> Bytes(const void* p, std::size_t n) {
    const auto* b = static_cast<const std::uint8_t*>(p);
    return {b, b + n};
}

// Records every call with the blocks as the library saw them during it.
class RecordingLibrary final : public IWirelessLibrary {
public:
    struct Call {
        std::string name;
        WirelessDeviceInfo receiver{};
        WirelessDeviceInfo transmitter{};
        std::vector<std::uint8_t> identifier;
    };
    void QueryReceiverVersion(WriteAndWaitFn fn, int) override { Add("QueryReceiverVersion", fn); }
    int IsWirelessSetting() override { return 0; }
    void RawData(unsigned char*, int) override { calls.push_back(Call{"RawData", {}, {}, {}}); }
    void QueryReceiverID(WriteAndWaitFn fn) override { Add("QueryReceiverID", fn); }
    void QueryReceiverName(WriteAndWaitFn fn) override { Add("QueryReceiverName", fn); }
    void QueryReceiverLockInfo(WriteAndWaitFn fn) override { Add("QueryReceiverLockInfo", fn); }
    void QueryTransmitterName(WriteAndWaitFn fn, WirelessDeviceInfo* t) override {
        Add("QueryTransmitterName", fn).transmitter = *t;
    }
    int CompareID(const std::uint8_t* id, const WirelessDeviceInfo* t) override {
        Call& c = Add("CompareID", &Callback);
        c.transmitter = *t;
        c.identifier = Bytes(id, 12);
        return compareResult;
    }
    void LockTransmitter(WriteAndWaitFn fn, WirelessDeviceInfo* r, const std::uint8_t* id) override {
        Call& c = Add("LockTransmitter", fn);
        c.receiver = *r;
        c.identifier = Bytes(id, 12);
    }
    void SetDeviceInfo(WirelessDeviceInfo* r, WirelessDeviceInfo* t) override {
        Call& c = Add("SetDeviceInfo", &Callback);
        c.receiver = *r;
        c.transmitter = *t;
    }
    void WirelessSetup(std::u16string_view file, WriteAndWaitFn fn, platform::WindowHandle owner) override {
        Add("WirelessSetup", fn);
        setupFile = std::u16string(file);
        setupOwner = owner;
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        for (const Call& c : calls) names.push_back(c.name);
        return names;
    }

    std::vector<Call> calls;
    int compareResult = 1;
    int foreignCallbacks = 0;  // callback arguments other than the one handed over
    std::u16string setupFile;
    platform::WindowHandle setupOwner = nullptr;

private:
    Call& Add(const char* name, WriteAndWaitFn fn) {
        if (fn != &Callback) ++foreignCallbacks;
        calls.push_back(Call{name, {}, {}, {}});
        return calls.back();
    }
};

// A receiver reply 08 AA b2 b3 with bytes from index 4 on set to `fill`
// + their index (so each copied range is recognisable), then `set` applied.
ReportBuffer Reply(std::uint8_t b2, std::uint8_t b3, std::initializer_list<std::pair<int, std::uint8_t>> set) {
    ReportBuffer r{};
    for (std::size_t i = 4; i < 64; ++i) r[i] = static_cast<std::uint8_t>(0x40 + i);
    r[0] = 0x08;
    r[1] = 0xAA;
    r[2] = b2;
    r[3] = b3;
    for (auto [at, value] : set) r[static_cast<std::size_t>(at)] = value;
    return r;
}

std::vector<std::uint8_t> Range(const ReportBuffer& r, int from) { return Bytes(r.data() + from, 12); }

class WirelessShareTest : public ::testing::Test {
protected:
    void Handle(const ReportBuffer& r) { share.HandleReply(r, library, &Callback); }
    CWirelessShare share;
    RecordingLibrary library;
};

// Each rule with its condition: what is stored and which calls follow; a
// reply that fails its condition changes nothing and calls nothing.
TEST_F(WirelessShareTest, EachReplyStoresItsBytesAndCallsTheNextStep) {
    struct Case {
        const char* what;
        ReportBuffer reply;
        std::vector<std::string> calls;
        bool bChanges;
    } cases[] = {
        {"receiver value", Reply(0xF2, 0xE2, {{4, 0x9C}, {8, 0x55}}), {"QueryReceiverID", "SetDeviceInfo"}, true},
        {"receiver value without 0x55 at byte 8", Reply(0xF2, 0xE2, {{4, 0x9C}, {8, 0x54}}), {}, false},
        {"receiver identity", Reply(0xF2, 0x80, {{4, 1}}), {"QueryReceiverName"}, true},
        {"receiver identity, byte 4 not 1", Reply(0xF2, 0x80, {{4, 2}}), {}, false},
        {"receiver detail", Reply(0xF2, 0x81, {{4, 1}}), {"QueryReceiverLockInfo"}, true},
        {"receiver detail, byte 4 0", Reply(0xF2, 0x81, {{4, 0}}), {}, false},
        {"transmitter known", Reply(0xF5, 0x80, {{4, 0xCD}}), {"QueryTransmitterName"}, true},
        {"transmitter reply accepted", Reply(0xF3, 0x80, {{4, 1}}), {"CompareID", "LockTransmitter", "SetDeviceInfo"}, true},
        {"transmitter reply, byte 4 not 1", Reply(0xF3, 0x80, {{4, 0}}), {}, false},
        {"other byte 3", Reply(0xF2, 0x82, {{4, 1}}), {}, false},
        {"other byte 2", Reply(0xF4, 0x80, {{4, 0xCD}}), {}, false},
        {"not a wireless reply", Reply(0xF2, 0x80, {{1, 0xAB}, {4, 1}}), {}, false},
    };
    for (const Case& c : cases) {
        CWirelessShare fresh;
        RecordingLibrary lib;
        fresh.HandleReply(c.reply, lib, &Callback);
        EXPECT_EQ(lib.Names(), c.calls) << c.what;
        EXPECT_EQ(lib.foreignCallbacks, 0) << c.what;
        const WirelessBlocks b = fresh.Copy();
        const WirelessBlocks zero{};
        const bool bChanged = std::memcmp(&b, &zero, sizeof b) != 0;
        EXPECT_EQ(bChanged, c.bChanges) << c.what;
    }
}

// The full chain as the receiver answers it: every field lands at its
// bytes, and every call sees the block with the bytes just stored.
TEST_F(WirelessShareTest, TheChainFillsBothBlocksAtTheirBytes) {
    const ReportBuffer value = Reply(0xF2, 0xE2, {{4, 0x9C}, {8, 0x55}});
    const ReportBuffer identity = Reply(0xF2, 0x80, {{4, 1}, {5, 0xA0}});
    const ReportBuffer detail = Reply(0xF2, 0x81, {{4, 1}, {5, 0xB0}});
    const ReportBuffer known = Reply(0xF5, 0x80, {{4, 0xCD}, {6, 0xC0}});
    const ReportBuffer accepted = Reply(0xF3, 0x80, {{4, 1}, {5, 0xC0}, {17, 0xD0}});
    for (const ReportBuffer* r : {&value, &identity, &detail, &known, &accepted}) Handle(*r);

    const WirelessBlocks b = share.Copy();
    EXPECT_EQ(b.receiver.WirelessId, 0x9Cu);
    EXPECT_EQ(Bytes(b.receiver.Identity, 12), Range(identity, 5));
    EXPECT_EQ(Bytes(b.receiver.Detail, 12), Range(detail, 5));
    EXPECT_EQ(b.receiver.TransmitterPresent, 1u);
    EXPECT_EQ(Bytes(b.transmitter.Identity, 12), Range(known, 6));
    EXPECT_EQ(Bytes(b.transmitter.Detail, 12), Range(accepted, 17));
    EXPECT_EQ(b.transmitter.WirelessId, 0u);
    // The gaps stay zero.
    const auto* raw = reinterpret_cast<const std::uint8_t*>(&b.receiver);
    EXPECT_EQ(raw[12], 0);
    EXPECT_EQ(Bytes(raw + 25, 3), std::vector<std::uint8_t>(3, 0));

    const auto& calls = library.calls;
    ASSERT_EQ(library.Names(), (std::vector<std::string>{"QueryReceiverID", "SetDeviceInfo", "QueryReceiverName",
                                                         "QueryReceiverLockInfo", "QueryTransmitterName", "CompareID",
                                                         "LockTransmitter", "SetDeviceInfo"}));
    EXPECT_EQ(calls[1].receiver.WirelessId, 0x9Cu);                                    // after the value
    EXPECT_EQ(Bytes(calls[4].transmitter.Identity, 12), Range(known, 6));              // the new identity
    EXPECT_EQ(calls[5].identifier, Range(accepted, 5));                                // bytes 5-16
    EXPECT_EQ(Bytes(calls[5].transmitter.Identity, 12), Range(known, 6));
    EXPECT_EQ(calls[6].identifier, Range(accepted, 5));
    EXPECT_EQ(Bytes(calls[6].receiver.Identity, 12), Range(identity, 5));
    EXPECT_EQ(Bytes(calls[7].transmitter.Detail, 12), Range(accepted, 17));  // stored before the call
    EXPECT_EQ(library.foreignCallbacks, 0);
}

// F5 80 with byte 4 = 0 clears the flag and keeps the transmitter block.
TEST_F(WirelessShareTest, TransmitterGoneClearsTheFlagAndKeepsTheBlock) {
    Handle(Reply(0xF5, 0x80, {{4, 0xCD}}));
    const WirelessDeviceInfo before = share.Copy().transmitter;
    library.calls.clear();
    Handle(Reply(0xF5, 0x80, {{4, 0x00}, {6, 0xEE}}));
    const WirelessBlocks b = share.Copy();
    EXPECT_EQ(b.receiver.TransmitterPresent, 0u);
    EXPECT_EQ(std::memcmp(&b.transmitter, &before, sizeof before), 0);
    EXPECT_TRUE(library.calls.empty());
}

// CompareID 0: nothing stored, neither LockTransmitter nor SetDeviceInfo.
TEST_F(WirelessShareTest, RefusedTransmitterChangesNothing) {
    Handle(Reply(0xF5, 0x80, {{4, 0xCD}}));
    const WirelessBlocks before = share.Copy();
    library.calls.clear();
    library.compareResult = 0;
    Handle(Reply(0xF3, 0x80, {{4, 1}}));
    const WirelessBlocks after = share.Copy();
    EXPECT_EQ(std::memcmp(&after, &before, sizeof before), 0);
    EXPECT_EQ(library.Names(), std::vector<std::string>{"CompareID"});
}

// The settings command without a board: all-zero blocks, then the window.
// WM_SET_WIRELESS_ID writes bytes 28-31 of both blocks and nothing else; a
// later receiver value replaces it in the receiver block.
TEST_F(WirelessShareTest, SettingsHandOverTheBlocksAndTheIdGoesIntoBoth) {
    int owner = 0;
    share.OpenSettings(library, u"C:\\Lang\\de_DE.xml", &Callback, &owner);
    ASSERT_EQ(library.Names(), (std::vector<std::string>{"SetDeviceInfo", "WirelessSetup"}));
    const WirelessBlocks zero{};
    EXPECT_EQ(std::memcmp(&library.calls[0].receiver, &zero.receiver, sizeof zero.receiver), 0);
    EXPECT_EQ(std::memcmp(&library.calls[0].transmitter, &zero.transmitter, sizeof zero.transmitter), 0);
    EXPECT_EQ(library.setupFile, u"C:\\Lang\\de_DE.xml");
    EXPECT_EQ(library.setupOwner, &owner);

    share.SetWirelessId(0xA1B2C3D4);
    EXPECT_EQ(share.Copy().receiver.WirelessId, 0xA1B2C3D4u);
    EXPECT_EQ(share.Copy().transmitter.WirelessId, 0xA1B2C3D4u);
    Handle(Reply(0xF2, 0xE2, {{4, 7}, {8, 0x55}}));
    EXPECT_EQ(share.Copy().receiver.WirelessId, 7u);
    EXPECT_EQ(share.Copy().transmitter.WirelessId, 0xA1B2C3D4u);
}

}  // namespace
}  // namespace qx::device
