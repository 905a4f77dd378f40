// Arbitrary bytes as a report read from the board's command interface, run
// through the command reader's rules on a driver record with fake services
// (wired or wireless board, calibration window shown or not), with the
// wireless library's own logic behind the wireless replies and the pairing
// window's RawData: no report may crash the driver or the library or make
// either read outside its buffer.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "support/FakeServices.h"
#include "app/DriverCore.h"
#include "companion/WirelessPairing.h"
#include "device/BoardReports.h"

namespace {

class Calibration : public qx::device::ICalibrationView {
public:
    bool IsVisible() override { return visible; }
    void Hide() override { visible = false; }
    bool visible = false;
};

// The library's logic; its writes go through the driver's callback, which
// writes nothing here (no board was ever connected).
class Wireless : public qx::device::IWirelessLibrary {
public:
    using Block = qx::device::WirelessDeviceInfo;
    void QueryReceiverVersion(qx::device::WriteAndWaitFn fn, int zn) override { pairing.QueryReceiverVersion(fn, zn); }
    int IsWirelessSetting() override { return setting; }
    void RawData(unsigned char* report, int length) override {
        (void)pairing.OnReport(report, length, now += 700);
        (void)pairing.Tick(now);
    }
    void QueryReceiverID(qx::device::WriteAndWaitFn fn) override { pairing.QueryReceiverID(fn); }
    void QueryReceiverName(qx::device::WriteAndWaitFn fn) override { pairing.QueryReceiverName(fn); }
    void QueryReceiverLockInfo(qx::device::WriteAndWaitFn fn) override { pairing.QueryReceiverLockInfo(fn); }
    void QueryTransmitterName(qx::device::WriteAndWaitFn fn, Block* t) override { pairing.QueryTransmitterName(fn, t); }
    int CompareID(const std::uint8_t* id, const Block* t) override { return pairing.CompareID(id, t); }
    void LockTransmitter(qx::device::WriteAndWaitFn fn, Block* r, const std::uint8_t* id) override {
        pairing.LockTransmitter(fn, r, id);
    }
    void SetDeviceInfo(Block* r, Block* t) override { pairing.SetDeviceInfo(r, t); }
    qx::companion::wireless::CWirelessPairing pairing;
    std::uint32_t now = 0;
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
    fakes.ui.ClearPosted();
    fakes.tray.ClearRecords();
    fakes.hotkeyLibrary.Clear();
    const std::uint8_t flags = data[0];
    core.Link().m_bWireless = (flags & 1) != 0;
    calibration.visible = (flags & 2) != 0;
    wireless.setting = (flags & 4) != 0;
    // Some runs find the pairing window waiting for a pen.
    if ((flags & 0x10) != 0) {
        wireless.pairing.SetActive(true);
        (void)wireless.pairing.StartPairing(wireless.now);
    }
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
