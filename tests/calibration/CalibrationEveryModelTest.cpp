// A screen calibration on every simulated board model, through every route
// a pen report takes while the calibration screen is up: the data reader,
// the command reader (a board that sends its pen reports on the command
// interface), and the raw-input library (the system holds the data
// interface, or the board shows only one). The board misbehaves on the way:
// writes that fail or time out, acknowledgements that come late, pen
// reports lost, cut short or repeated, one touch far off its target, and
// the board unplugged in the middle of a run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include "calibration/CalibrationCommands.h"
#include "device/sim/SimulatedBoard.h"
#include "support/LinkFixture.h"

namespace qx::test {
namespace {

using calibration::CalibPoints;
using device::sim::BoardModel;
using device::sim::DeviceId;
using device::HidIo;
using device::sim::PenFault;
using device::sim::ReplyMode;
using device::sim::Route;

enum class PenRoute { kDataReader, kCommandReader, kRawInput };

struct ModelRoute {
    const BoardModel* model;
    PenRoute route;
};

std::string CaseName(const ModelRoute& c) {
    std::string name(c.model->name);
    std::replace(name.begin(), name.end(), '-', '_');
    switch (c.route) {
        case PenRoute::kDataReader: return name + "_data_reader";
        case PenRoute::kCommandReader: return name + "_command_reader";
        case PenRoute::kRawInput: return name + "_raw_input";
    }
    return name;
}
std::string Name(const ::testing::TestParamInfo<ModelRoute>& info) { return CaseName(info.param); }
void PrintTo(const ModelRoute& c, std::ostream* out) { *out << CaseName(c); }

std::vector<ModelRoute> ModelsAndRoutes() {
    std::vector<ModelRoute> cases;
    for (const BoardModel& m : device::sim::KnownBoardModels()) {
        // Below the raw-input level a board that shows a single interface
        // is not taken at all.
        if (m.dataInterface) {
            cases.push_back({&m, PenRoute::kDataReader});
            cases.push_back({&m, PenRoute::kCommandReader});
        }
        cases.push_back({&m, PenRoute::kRawInput});
    }
    return cases;
}

constexpr int kScreenCx = 1024;
constexpr int kScreenCy = 768;

// Where the pen touches for target k: a grid in raw board units, in the
// targets' order (columns of three).
calibration::CalibPoint RawTouch(int k) { return {4500 + 400 * (k / 3), 4600 + 300 * (k % 3)}; }

std::vector<std::uint8_t> Command(const std::vector<std::uint8_t>& written) {
    return {written.begin(), written.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(64, written.size()))};
}
std::vector<std::uint8_t> Bytes(const calibration::CalibCommand& c) { return {c.begin(), c.end()}; }

class CalibrationEveryModelTest : public LinkFixture, public ::testing::WithParamInterface<ModelRoute> {
protected:
    CalibrationEveryModelTest()
        : LinkFixture(GetParam().route == PenRoute::kRawInput ? kWindows10 : kWindows7), m_model(*GetParam().model) {
        core->SetContactSink(&core->Hotkeys());
        core->Calibration().SetCalibrationScreen(kScreenCx, kScreenCy);
        DeliverRawInput();
    }

    PenRoute RouteOf() const { return GetParam().route; }

    void Connect() {
        WriteCatalogue({&m_model});
        m_board = bus.PlugBoard(m_model);
        if (RouteOf() == PenRoute::kRawInput && m_model.dataInterface) bus.HoldDataInterface(m_board);
        Pass();
        const bool dataReader = m_model.dataInterface && RouteOf() != PenRoute::kRawInput;
        ASSERT_TRUE(WaitConnected(dataReader ? 2 : 1));
        // A wired board from firmware 50 on is sent the usage request a
        // moment after it connected; the write faults below are meant for
        // the run.
        if (!m_model.wireless && m_model.firmware >= 50) {
            ASSERT_TRUE(WaitUntil([&] { return WrittenWith(m_board, {0x08, 0xDC}) == 1; }));
        }
    }
    void NewCalibration() {
        auto lock = uiLock.Take();
        core->OnNewCalibration();
    }
    // One touch held long enough to count, at a raw position.
    void Touch(calibration::CalibPoint at) {
        const Route route = RouteOf() == PenRoute::kCommandReader ? Route::Command : Route::Data;
        const auto x = static_cast<std::uint16_t>(at.x);
        const auto y = static_cast<std::uint16_t>(at.y);
        bus.Stroke(m_board, x, y, x, y, 24, route);
    }
    bool WaitAdvances(int n) {
        return WaitUntil([&] { return calibrationScreen.advances == n; });
    }
    int Posted(unsigned message) const { return log.Count("Post " + std::to_string(message) + " 0"); }

    const BoardModel& m_model;
    DeviceId m_board = 0;
};

// Nine targets, the centre one touched where the last target lies and then
// again where it belongs, with the board misbehaving all along: the finish
// command carries the nine raw points the pen really rested on, and the run
// is kept.
TEST_P(CalibrationEveryModelTest, RunEndsWithTheMeasuredPointsThroughAMisbehavingBoard) {
    Connect();
    if (HasFatalFailure()) return;
    bus.SetAckMode(m_board, ReplyMode::Late, 150);
    bus.FailWrites(m_board, Route::Command, 2);  // the start command's first two tries
    NewCalibration();
    ASSERT_TRUE(calibrationView.visible);
    const CalibPoints targets = calibration::ComputeTargets(kScreenCx, kScreenCy, 50);
    EXPECT_EQ(Command(bus.LastCalibrationCommand(m_board, 0xD2)),
              Bytes(calibration::StartCommand(kScreenCx, kScreenCy, 9, targets)));

    CalibPoints measured{};
    int advances = 0;
    for (int k = 0; k < 9; ++k) {
        measured[static_cast<std::size_t>(k)] = RawTouch(k);
        switch (k) {
            case 1: bus.SetPenFault(m_board, PenFault::Truncated, 1, 5); break;  // too short to read
            case 2: bus.SetPenFault(m_board, PenFault::Lost, 3); break;
            case 3: bus.SetPenFault(m_board, PenFault::Duplicated, 4); break;
            default: break;
        }
        Touch(k == 4 ? RawTouch(8) : RawTouch(k));
        ASSERT_TRUE(WaitAdvances(++advances)) << "target " << k;
    }
    // The stray touch is caught before anything reaches the board.
    ASSERT_TRUE(WaitUntil([&] { return Posted(app::WM_CALIBRATION_DONE) == 1; }));
    {
        auto lock = uiLock.Take();
        EXPECT_EQ(core->OnCalibrationDone(), 0);
    }
    EXPECT_EQ(calibrationScreen.repeats, 1);
    EXPECT_EQ(calibrationScreen.current, 4);
    EXPECT_TRUE(calibrationView.visible);
    EXPECT_TRUE(bus.LastCalibrationCommand(m_board, 0xD3).empty());

    // Touched again where it belongs; the finish command's first write
    // times out and is tried again.
    Touch(RawTouch(4));
    ASSERT_TRUE(WaitAdvances(++advances));
    ASSERT_TRUE(WaitUntil([&] { return Posted(app::WM_CALIBRATION_DONE) == 2; }));
    bus.FailWrites(m_board, Route::Command, 1, HidIo::Timeout);
    {
        auto lock = uiLock.Take();
        EXPECT_EQ(core->OnCalibrationDone(), 1);
    }
    EXPECT_EQ(Command(bus.LastCalibrationCommand(m_board, 0xD3)),
              Bytes(calibration::FinishCommand(kScreenCx, kScreenCy, 9, measured)));
    const auto saved = profiles.File(u"Default.pif");
    ASSERT_TRUE(saved);
    const auto reading =
        calibration::ReadProfile(std::span(reinterpret_cast<const std::uint8_t*>(saved->data()), saved->size()));
    EXPECT_TRUE(reading.valid);
    EXPECT_EQ(reading.run.boardPoints, measured);
    EXPECT_TRUE(hotkeyLibrary.Get(u"Settings", u"WhiteboardWidth"));
    // The pen rested exactly on a grid: the fit is exact.
    const auto accuracy = core->Calibration().Accuracy();
    ASSERT_TRUE(accuracy);
    EXPECT_LT(accuracy->maxPx, 1.0);
    EXPECT_EQ(log.Count("Ask Success: Calibration success,Save profile?\r\nAccuracy: about " +
                        std::to_string(std::lround(accuracy->maxPx)) + " pixels"),
              1);
    EXPECT_EQ(core->Calibration().State(), calibration::RunState::kIdle);
    EXPECT_EQ(calibrationScreen.cursorShows, 1);
}

// Unplugged after three targets: the run ends, nothing is written to the
// board that left, nothing is kept, and the driver is ready for the next.
TEST_P(CalibrationEveryModelTest, UnplugInTheMiddleEndsTheRun) {
    Connect();
    if (HasFatalFailure()) return;
    NewCalibration();
    for (int k = 0; k < 3; ++k) {
        Touch(RawTouch(k));
        ASSERT_TRUE(WaitAdvances(k + 1)) << "target " << k;
    }
    const std::size_t writtenBefore = bus.Written(m_board).size();
    bus.Unplug(m_board);
    Pass();
    EXPECT_FALSE(calibrationView.visible);
    EXPECT_EQ(Posted(app::WM_END_CALIBRATION), 1);
    {
        auto lock = uiLock.Take();
        EXPECT_EQ(core->OnEndCalibration(), 1);
        EXPECT_EQ(core->OnCalibrationDone(), 0);
    }
    EXPECT_EQ(bus.Written(m_board).size(), writtenBefore);
    EXPECT_FALSE(profiles.File(u"Default.pif"));
    EXPECT_EQ(core->Calibration().State(), calibration::RunState::kIdle);
    EXPECT_EQ(calibrationScreen.cursorShows, 1);

    // Plugged again, the next run starts afresh.
    m_board = bus.PlugBoard(m_model);
    if (RouteOf() == PenRoute::kRawInput && m_model.dataInterface) bus.HoldDataInterface(m_board);
    log.clear();
    Pass();
    ASSERT_TRUE(WaitConnected(m_model.dataInterface && RouteOf() != PenRoute::kRawInput ? 2 : 1));
    NewCalibration();
    EXPECT_TRUE(calibrationView.visible);
    EXPECT_EQ(calibrationScreen.current, 0);
    Touch(RawTouch(0));
    EXPECT_TRUE(WaitAdvances(4));
}

INSTANTIATE_TEST_SUITE_P(Models, CalibrationEveryModelTest, ::testing::ValuesIn(ModelsAndRoutes()), Name);

}  // namespace
}  // namespace qx::test
