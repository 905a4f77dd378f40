// Arbitrary bytes as a report read from the board's command interface, run
// through the command reader's rules on a driver record with fake services
// (wired or wireless board, calibration window shown or not): no report may
// crash the driver or make it read outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/FakeServices.h"
#include "app/DriverCore.h"
#include "device/BoardReports.h"

namespace {

class Calibration : public qx::device::ICalibrationView {
public:
    bool IsVisible() override { return visible; }
    void Hide() override { visible = false; }
    bool visible = false;
};

class Wireless : public qx::device::IWirelessLibrary {
public:
    void QueryReceiverVersion(qx::device::WriteAndWaitFn, int) override {}
    int IsWirelessSetting() override { return setting; }
    void RawData(unsigned char* report, int length) override {
        // The library may look at every byte it is told about.
        volatile unsigned sum = 0;
        for (int i = 0; i < length; ++i) sum = sum + report[i];
    }
    int setting = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    static qx::test::FakeDriverServices fakes;
    static Calibration calibration;
    static Wireless wireless;
    static qx::app::CDriverCore core(fakes.Services(), fakes.Hotkeys());
    static bool attached = false;
    if (!attached) {
        core.AttachDeviceLink({qx::device::NoDeviceLink().bus, wireless, qx::device::NoDeviceLink().launcher,
                               calibration});
        attached = true;
    }
    fakes.log.clear();
    fakes.tray.records.clear();
    fakes.hotkeyLibrary.queries.clear();
    fakes.hotkeyLibrary.values.clear();
    const std::uint8_t flags = data[0];
    core.Link().m_bWireless = (flags & 1) != 0;
    calibration.visible = (flags & 2) != 0;
    wireless.setting = (flags & 4) != 0;
    core.Link().m_nDeviceFamily = (flags & 8) ? 1 : 0;

    // The reader's buffer: 65 bytes, cleared, with at most 64 bytes read.
    qx::device::ReportBuffer report{};
    const std::size_t length = std::min<std::size_t>(size - 1, 64);
    std::memcpy(report.data(), data + 1, length);
    // As the running reader sees it: its generation is the current one.
    core.Link().m_bReading = true;
    core.Link().HandleCommandReport(report, length, core.Link().ReaderGeneration());
    return 0;
}
