// The pen report path of the driver record: one report decoded and handed
// to the contact sink, as the data reader and the raw-input route do it,
// for each report layout.
#include <benchmark/benchmark.h>

#include <vector>

#include "support/FakeServices.h"
#include "app/DriverCore.h"
#include "device/sim/SimulatedBoard.h"

namespace {

// Folds each tracked contact into `sum`, so the decoded result has a use the optimiser must keep;
// calibration samples are only counted.
class CountingSink : public qx::device::IPenContactSink {
public:
    void CollectCalibrationSample(const qx::device::PenFrame&) override { ++samples; }
    void TrackHotkeyContact(const qx::device::PenFrame& frame) override {
        sum += frame.contacts[0].x + (frame.bLifted ? 1 : 0);
    }
    void DropPendingHotkey() override {}
    void ReleasePendingHotkey() override {}
    long sum = 0;
    long samples = 0;
};

void ReportPath(benchmark::State& state, const char* modelName) {
    const qx::device::sim::BoardModel& model = *qx::device::sim::FindBoardModel(modelName);
    qx::test::FakeDriverServices fakes;
    qx::app::CDriverCore core(fakes.Services(), fakes.Hotkeys());
    CountingSink sink;
    core.SetContactSink(&sink);
    // ZN models map to family 0, and every other family is set to 1.
    core.Link().m_nDeviceFamily = model.family == qx::device::sim::Family::ZN ? 0 : 1;
    core.Link().m_productId = model.productId;
    core.Link().m_nFirmwareVersion = model.firmware;
    // The link fields are set directly, with no board detection, before any report is fed in.
    core.Link().m_calibScreenCx = 1920;
    core.Link().m_calibScreenCy = 1080;
    // The single touching contact is built once into the model's report bytes, so each iteration
    // times only OnRawReport.
    const qx::device::sim::SimContact contact{1, true, 6000, 5000};
    const std::vector<std::uint8_t> report = qx::device::sim::BuildPenReport(model, {&contact, 1}, false);
    for (auto _ : state) {
        core.Link().OnRawReport(report.data(), report.size());
        benchmark::DoNotOptimize(sink.sum);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each capture runs the same path for one report layout, named after its simulated board model.
BENCHMARK_CAPTURE(ReportPath, yl_d214, "yl-d214");
BENCHMARK_CAPTURE(ReportPath, yl_0100, "yl-0100");
BENCHMARK_CAPTURE(ReportPath, zn_fw35, "zn-fw35");
BENCHMARK_CAPTURE(ReportPath, zn_multi, "zn-multi-d505");

}  // namespace

BENCHMARK_MAIN();
