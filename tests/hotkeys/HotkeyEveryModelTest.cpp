// Hotkeys on every simulated board model, through both routes a pen report
// takes (the data reader, and the raw-input library when the system holds
// the data interface): a tap on a button fires once right after the lift, a
// pen held on a button fires nothing until it lifts, a slide off the button
// and a tap beside it fire nothing, and a lift report that never arrives
// fires (through the data reader's forced release) only when the pen was
// still over the button it pressed.
#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "support/LinkFixture.h"
#include "hotkeys/HotkeyProfile.h"

namespace qx::hotkeys {
namespace {

using device::sim::BoardModel;
using device::sim::DeviceId;
using device::sim::PenFault;
using device::sim::Route;
using device::sim::SimContact;

enum class PenRoute { kDataReader, kRawInput };

struct ModelRoute {
    const BoardModel* model;
    PenRoute route;
};

std::string CaseName(const ModelRoute& c) {
    std::string name(c.model->name);
    for (char& ch : name)
        if (ch == '-') ch = '_';
    return name + (c.route == PenRoute::kDataReader ? "_data_reader" : "_raw_input");
}
std::string Name(const ::testing::TestParamInfo<ModelRoute>& info) { return CaseName(info.param); }
void PrintTo(const ModelRoute& c, std::ostream* out) { *out << CaseName(c); }

// `multiContactOnly`: the models whose reports carry several contacts.
std::vector<ModelRoute> ModelsAndRoutes(bool multiContactOnly) {
    std::vector<ModelRoute> cases;
    for (const BoardModel& m : device::sim::KnownBoardModels()) {
        if (multiContactOnly && !device::IsMultiContactProduct(m.productId)) continue;
        // A board that shows only its command interface has no data reader.
        if (m.dataInterface) cases.push_back({&m, PenRoute::kDataReader});
        cases.push_back({&m, PenRoute::kRawInput});
    }
    return cases;
}

constexpr int kScreenCx = 1024;
constexpr int kScreenCy = 768;
constexpr std::u16string_view kAddPage = u"Document AddPage";

// Raw board positions of the taps; hotkey 1's button is around kOn.
constexpr std::uint16_t kOnX = 6144;
constexpr std::uint16_t kOnY = 7000;
constexpr std::uint16_t kBesideX = 6144 + 1200;  // a few buttons away
constexpr std::uint16_t kFarX = 4600;

class HotkeyEveryModelTest : public test::LinkFixture, public ::testing::WithParamInterface<ModelRoute> {
protected:
    HotkeyEveryModelTest()
        : LinkFixture(GetParam().route == PenRoute::kRawInput ? test::kWindows10 : test::kWindows7),
          m_model(*GetParam().model) {
        core->SetContactSink(&core->Hotkeys());
        core->Hotkeys().m_strAutomationExe = u"C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe";
        core->Link().m_calibScreenCx = kScreenCx;
        core->Link().m_calibScreenCy = kScreenCy;
        DeliverRawInput();
    }

    bool RawRoute() const { return GetParam().route == PenRoute::kRawInput; }
    bool ScreenPlane() const {
        return device::IsScreenPixelPlane(m_model.family == device::sim::Family::ZN ? 0 : 1, m_model.productId,
                                          m_model.wireless, m_model.firmware);
    }
    // A raw board position in the board's plane.
    CHotkeyPoint InPlane(std::uint16_t rawX, std::uint16_t rawY) const {
        if (!ScreenPlane()) return {rawX, rawY};
        return {RawToScreen(rawX, kScreenCx), RawToScreen(rawY, kScreenCy)};
    }

    // A profile whose hotkey 1 holds kOn, and hotkey 0 lies far off, for
    // the board's family; then the board, connected on the wanted route.
    void Connect() {
        HotkeyProfile profile;
        profile.layout = {5, 5, 10, 5, 5, 50, 10, 0};
        const CHotkeyPoint on = InPlane(kOnX, kOnY);
        profile.points[1] = {on.x + 20, on.y - 20};  // the button spans x-50..x, y..y+50
        profile.points[0] = {on.x + 20, on.y + 200};
        profiles.Put(u"QXHotkey_ZN.hpf", EncodeHotkeyProfile(profile));
        profiles.Put(u"QXHotkey_YL.hpf", EncodeHotkeyProfile(profile));
        ASSERT_TRUE(core->LoadHotkeyProfile());

        WriteCatalogue({&m_model});
        m_board = bus.PlugBoard(m_model);
        // At the raw-input level the system holds the data interface of a
        // two-interface board: it cannot be opened, and pen reports come
        // through the raw-input library.
        if (RawRoute() && m_model.dataInterface) bus.HoldDataInterface(m_board);
        Pass();
        ASSERT_TRUE(WaitConnected(RawRoute() ? 1 : 2));
        ASSERT_EQ(core->Link().m_hidDevice2.IsUsable(), !RawRoute());
    }

    void Pen(std::uint16_t x, std::uint16_t y, bool touching, bool block = true) {
        SimContact c{1, touching, x, y, block};
        bus.Pen(m_board, std::span(&c, 1));
    }
    // Lets the data reader take what was queued.
    void Settle() {
        if (!RawRoute()) {
            ASSERT_TRUE(test::WaitUntil([&] { return bus.QueuedReports(m_board, Route::Data) == 0; }));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(RawRoute() ? 0 : 40));
    }
    std::size_t Fired() { return input.Commands().size() + input.Keys().size(); }

    const BoardModel& m_model;
    DeviceId m_board = 0;
};

TEST_P(HotkeyEveryModelTest, TapFiresOnceAtTheLiftAndNothingElseDoes) {
    Connect();
    if (HasFatalFailure()) return;

    // A pen held on the button, the board reporting all the while: nothing
    // fires until the lift, then exactly once.
    for (int k = 0; k < 12; ++k) {
        Pen(kOnX, kOnY, true);
        if (!RawRoute()) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    }
    Settle();
    EXPECT_EQ(Fired(), 0u) << "fired before the lift";
    Pen(kOnX, kOnY, false);
    ASSERT_TRUE(test::WaitUntil([&] { return Fired() == 1; }, 300)) << "the lift fired nothing";
    EXPECT_EQ(input.Commands(), std::vector<std::u16string>{std::u16string(kAddPage)});

    // A slide from the button to elsewhere, and a tap beside the buttons.
    Pen(kOnX, kOnY, true);
    Pen(kFarX, kOnY, true);
    Pen(kFarX, kOnY, false);
    Pen(kBesideX, kOnY, true);
    Pen(kBesideX, kOnY, false);
    Settle();
    // Well past the data reader's forced release: nothing was left pending.
    std::this_thread::sleep_for(std::chrono::milliseconds(RawRoute() ? 0 : 900));
    EXPECT_EQ(Fired(), 1u);
}

TEST_P(HotkeyEveryModelTest, LostLiftFiresOnlyWhenThePenWasStillOnTheButton) {
    Connect();
    if (HasFatalFailure()) return;
    const bool forcedRelease = !RawRoute();

    // Down on the button, the lift lost: the pen counts as lifted where it
    // was, on the button.
    Pen(kOnX, kOnY, true);
    bus.SetPenFault(m_board, PenFault::Lost, 1);
    Pen(kOnX, kOnY, false);
    Settle();
    if (forcedRelease) {
        ASSERT_TRUE(test::WaitUntil([&] { return Fired() == 1; }, 2000)) << "no forced release";
    } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_EQ(Fired(), 0u);
    }
    const std::size_t before = Fired();

    // Down on the button, moved off, the lift lost: nothing fires.
    if (RawRoute()) Pen(kFarX, kOnY, false);  // ends the contact left from above
    Pen(kOnX, kOnY, true);
    Pen(kFarX, kOnY, true);
    bus.SetPenFault(m_board, PenFault::Lost, 1);
    Pen(kFarX, kOnY, false);
    Settle();
    std::this_thread::sleep_for(std::chrono::milliseconds(RawRoute() ? 0 : 1200));
    EXPECT_EQ(Fired(), before);
}

INSTANTIATE_TEST_SUITE_P(Models, HotkeyEveryModelTest, ::testing::ValuesIn(ModelsAndRoutes(false)), Name);

// Multi-contact boards sometimes send a contact without its position block;
// its position must still land in the board's plane.
using HotkeyMultiContactTest = HotkeyEveryModelTest;

TEST_P(HotkeyMultiContactTest, ContactWithoutItsPositionBlockStillHitsTheButton) {
    Connect();
    if (HasFatalFailure()) return;
    Pen(kOnX, kOnY, true, false);
    Pen(kOnX, kOnY, false, false);
    ASSERT_TRUE(test::WaitUntil([&] { return Fired() == 1; }, 300));
}

INSTANTIATE_TEST_SUITE_P(Models, HotkeyMultiContactTest, ::testing::ValuesIn(ModelsAndRoutes(true)), Name);

}  // namespace
}  // namespace qx::hotkeys
