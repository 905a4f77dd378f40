// The report readers of the board link: the command reader (replies of the
// board on the command interface), the data reader (pen reports on the data
// interface), the raw-input route, the low-battery reminder and the
// working-mode command.
//
// Both readers run while m_bReading is set and their generation is the
// current one. They wait for a report without waking in between; stopping
// (StopReading, a disconnect) ends their reads at once. A stop that comes
// just before a read starts is seen when that read's time-out ends. Nothing here waits for the UI
// thread except the ready steps' OnBoardAnswered (the UI thread never waits
// for a reader).
#include <chrono>
#include <memory>
#include <system_error>

#include "device/BoardLink.h"
#include "device/PenReport.h"

namespace qx::device {

namespace {

constexpr int kRawInputLevel = 3;
constexpr std::uint32_t kFailedReadPauseMs = 3;
// How often a paused data reader looks at the sibling driver's pause flag.
constexpr auto kPauseLookInterval = std::chrono::milliseconds(100);
constexpr std::uint32_t kAfterReadyMs = 200;
constexpr std::uint32_t kDataTimeoutMs = 100;
constexpr int kFailuresBeforeRelease = 7;
constexpr int kUsageRequestFirmware = 50;

}  // namespace

bool CBoardLink::ReadersRun(unsigned generation) const {
    return m_bReading && m_readerGeneration == generation;
}

// ---- Command reader ----

void CBoardLink::StartCommandReader() {
    // Join the readers that already ended; never wait for a running one.
    std::erase_if(m_commandReaders, [](ReaderThread& reader) {
        if (!*reader.ended) return false;
        reader.thread.join();
        return true;
    });
    auto ended = std::make_shared<std::atomic<bool>>(false);
    try {
        std::thread thread([this, ended] {
            CommandReaderThread();
            *ended = true;
        });
        m_commandReaders.push_back({std::move(thread), std::move(ended)});
    } catch (const std::system_error&) {
        // No thread to be had: the board stays unread until the next connect.
    }
}

void CBoardLink::CommandReaderThread() {
    // A second start while the readers run does nothing.
    bool expected = false;
    if (!m_bReading.compare_exchange_strong(expected, true)) return;
    const unsigned generation = ++m_readerGeneration;
    ++m_activeReaders;
    m_bReplyReceived = false;
    StartDataReader(generation);

    ReportBuffer report{};
    for (;;) {
        // Taken before the look at the run flag: a stop that clears the flag
        // after the look still ends the read below (see CancelWatch).
        const std::uint32_t seenCancels = m_hidDevice.CancelCount();
        if (!ReadersRun(generation)) break;
        std::size_t length = 0;
        if (m_hidDevice.Read(report.data(), length, seenCancels) != HIDS_OK) {
            if (!ReadersRun(generation)) break;
            m_services.clock.Sleep(kFailedReadPauseMs);
            continue;
        }
        m_bReplyReceived = true;
        HandleCommandReport(report, length, generation);
        report.fill(0);
    }
    // The command interface is the connection monitor's to close.
    --m_activeReaders;
}

void CBoardLink::HandleCommandReport(ReportBuffer& report, std::size_t length, unsigned generation) {
    const bool bCalibrating = m_calibrationView->IsVisible();
    const bool bWireless = m_bWireless;
    // Replies of the wireless receiver and transmitter (byte 1 0xAA) fill
    // the wireless blocks and drive the library's query chain; like every
    // report they go on through the rules below (during pairing they reach
    // the library's RawData too).
    if (report[1] == kWirelessReplyCode) {
        m_wirelessShare.HandleReply(report, *m_wireless, m_services.writeAndWait);
        m_services.events.OnWirelessReply(report.data(), length);
    }
    switch (ClassifyCommandReport(report, bCalibrating, bWireless)) {
        case CommandReport::kCalibrationSample:
            m_contactSink.load()->CollectCalibrationSample(Decode(report.data(), length, false));
            break;
        case CommandReport::kInformation: {
            // A reply that comes in after the board was disconnected belongs
            // to nobody: the board is not ready again.
            if (!ReadersRun(generation)) break;
            const auto reply = ParseInformationReply(report);
            m_nFirmwareVersion = reply->firmwareVersion;
            if (reply->boardId) {
                std::lock_guard lock(m_boardMutex);
                m_boardId = *reply->boardId;
            }
            RunReadySteps(generation);
            break;
        }
        case CommandReport::kUsageReply:
            {
                std::lock_guard lock(m_boardMutex);
                m_recordBoardId = m_boardId;
                m_dwUsageTick = m_services.clock.TickCount();
            }
            UpdateUsageRecord(false);
            m_services.events.OnReplyAcknowledged(report[1]);
            break;
        case CommandReport::kAcknowledgement:
            m_services.events.OnReplyAcknowledged(report[1]);
            break;
        case CommandReport::kWirelessOther:
            if (m_wireless->IsWirelessSetting() != 0)
                m_wireless->RawData(report.data(), static_cast<int>(length));
            else if (IsReceiverVersionTrigger(report))
                QueryReceiverVersion();
            break;
        case CommandReport::kOtherReply:
        case CommandReport::kDropped: break;
    }
}

// After the information reply: the board is there and answering. What the
// user sees (connected state, buttons, balloon) is the UI thread's to
// change: it takes the answer with this reader's generation (TakeAnswer) and
// does nothing when the board was disconnected meanwhile, which on its own
// thread cannot interleave with the disconnect.
void CBoardLink::RunReadySteps(unsigned generation) {
    m_services.events.OnBoardAnswered(generation);
    m_services.clock.Sleep(kAfterReadyMs);
    if (!ReadersRun(generation)) return;
    if (m_bWireless) {
        QueryReceiverVersion();
    } else if (m_nFirmwareVersion >= kUsageRequestFirmware) {
        WriteCommand(UsageRequest());  // a failure is ignored
    }
}

void CBoardLink::QueryReceiverVersion() {
    m_wireless->QueryReceiverVersion(m_services.writeAndWait, m_nDeviceFamily == 0 ? 1 : 0);
}

void CBoardLink::OpenWirelessSettings(std::u16string_view languageFile, platform::WindowHandle owner) {
    m_wirelessShare.OpenSettings(*m_wireless, languageFile, m_services.writeAndWait, owner);
}

bool CBoardLink::TakeAnswer(unsigned generation) {
    if (!ReadersRun(generation)) return false;
    m_bConnected = true;
    return true;
}

HIDStatus CBoardLink::WriteCommand(const BoardCommand& command) {
    return m_hidDevice.Write(command.size(), command.data());
}

int CBoardLink::SendModeCommand() { return WriteCommand(ModeCommand()) == HIDS_OK ? 1 : 0; }

// ---- Data reader ----

void CBoardLink::StartDataReader(unsigned generation) {
    std::lock_guard lock(m_dataReaderMutex);
    // The reader of an earlier connection ends within one read; it closes
    // the data interface, so it must be gone before the interface opens again.
    if (m_dataReader.joinable()) m_dataReader.join();
    if (!ReadersRun(generation)) return;
    const std::uint16_t vendorId = m_vendorId;
    const std::uint16_t productId = m_productId;
    // At the raw-input level a single visible interface means the system
    // holds the data interface: pen reports come through raw input.
    if (GetOsGeneration() == kRawInputLevel && CountDevices(*m_bus, vendorId, productId) == 1) return;
    for (unsigned index = 0; index < 2; ++index) {
        m_hidDevice2.Open(*m_bus, m_services.clock, index, vendorId, productId);
        // The interface with an output report is the command interface.
        if (m_hidDevice2.IsUsable() && m_hidDevice2.m_wOutputReportLength != 0) m_hidDevice2.Close();
    }
    if (!m_hidDevice2.IsUsable()) {
        m_hidDevice2.Reset();
        return;
    }
    m_hidDevice2.m_dwReadTimeout = kDataTimeoutMs;
    m_hidDevice2.m_dwWriteTimeout = kDataTimeoutMs;
    ++m_activeReaders;
    try {
        m_dataReader = std::thread([this, generation] {
            DataReaderThread(generation);
            --m_activeReaders;
        });
    } catch (const std::system_error&) {
        --m_activeReaders;
        m_hidDevice2.Close();
    }
}

void CBoardLink::DataReaderThread(unsigned generation) {
    IPenContactSink& sink = *m_contactSink.load();
    sink.DropPendingHotkey();
    int failures = 0;
    bool bPaused = false;
    ReportBuffer report{};
    for (;;) {
        // Taken before the looks at the run flag and the pause: a stop or a
        // pause change after them still ends the read below.
        const std::uint32_t seenCancels = m_hidDevice2.CancelCount();
        if (!ReadersRun(generation) || !m_hidDevice2.IsUsable()) break;
        if (m_services.pause.IsReadingPaused()) {
            sink.DropPendingHotkey();
            bPaused = true;
            WaitWhilePaused(generation);
            continue;
        }
        if (bPaused) {
            // The system kept queuing pen reports while nobody read them:
            // taps made then must not fire hotkeys now.
            m_hidDevice2.FlushQueue();
            bPaused = false;
            failures = 0;
        }
        // Only a pressed hotkey waiting for the lift needs the reads to give
        // up now and then (seven empty reads release it); otherwise the read
        // waits for the next report, or for a stop or pause change.
        m_hidDevice2.m_dwReadTimeout = sink.IsWaitingForLift() ? kDataTimeoutMs : kHidInfinite;
        std::size_t length = 0;
        if (m_hidDevice2.Read(report.data(), length, seenCancels) != HIDS_OK) {
            if (!ReadersRun(generation)) break;
            m_services.clock.Sleep(kFailedReadPauseMs);
            // Seven failed reads in a row: the pen is taken as lifted.
            if (++failures >= kFailuresBeforeRelease) {
                failures = 0;
                sink.ReleasePendingHotkey();
            }
            continue;
        }
        failures = 0;
        // The pause may have begun while the read waited.
        if (m_services.pause.IsReadingPaused()) continue;
        RoutePenReport(report.data(), length, true);
        report.fill(0);
    }
    m_hidDevice2.Close();
}

void CBoardLink::WaitWhilePaused(unsigned generation) {
    // Asked before the wait: a change after this sets m_bPauseChanged, which
    // the wait sees, so no change is missed whichever kind of wait it is.
    const bool bLook = m_services.pause.CanPauseEndUntold();
    std::unique_lock lock(m_pauseMutex);
    const auto told = [&] { return !ReadersRun(generation) || m_bPauseChanged; };
    if (bLook) {
        m_pauseChanged.wait_for(lock, kPauseLookInterval, told);
    } else {
        m_pauseChanged.wait(lock, told);
    }
    m_bPauseChanged = false;
}

void CBoardLink::WakePausedReader() {
    {
        std::lock_guard lock(m_pauseMutex);
        m_bPauseChanged = true;
    }
    m_pauseChanged.notify_all();
}

void CBoardLink::ReadPauseChanged() {
    WakePausedReader();
    m_hidDevice2.CancelTransfers();
}

// ---- Pen reports from either route ----

void CBoardLink::OnRawReport(const std::uint8_t* report, std::size_t length) {
    if (!report) return;
    RoutePenReport(report, length, false);
}

PenFrame CBoardLink::Decode(const std::uint8_t* report, std::size_t length, bool bDataInterface) {
    PenDecodeContext context;
    context.deviceFamily = m_nDeviceFamily;
    context.productId = m_productId;
    context.firmwareVersion = m_nFirmwareVersion;
    context.screenCx = m_calibScreenCx;
    context.screenCy = m_calibScreenCy;
    context.now = m_services.clock.TickCount();
    context.bWireless = m_bWireless;
    context.route = bDataInterface ? PenRoute::kDataReader : PenRoute::kRawInput;
    return DecodePenFrame(report, length, context);
}

void CBoardLink::RoutePenReport(const std::uint8_t* report, std::size_t length, bool bDataInterface) {
    IPenContactSink& sink = *m_contactSink.load();
    const PenFrame frame = Decode(report, length, bDataInterface);
    if (sink.IsCapturing() || m_calibrationView->IsVisible()) {
        sink.CollectCalibrationSample(frame);
        return;
    }
    if (frame.battery.reported) RunLowBatteryReminder(frame.battery);
    if (frame.count != 1) {
        sink.DropPendingHotkey();
        return;
    }
    sink.TrackHotkeyContact(frame);
}

// Only one route (data reader or raw input) runs for a board, so the
// counters have one writer at a time.
void CBoardLink::RunLowBatteryReminder(const PenBattery& battery) {
    LowBatteryState state{m_nBatteryWarnCount, m_dwBatteryWarnTick};
    const bool bDue = StepLowBatteryReminder(state, battery, m_services.clock.TickCount());
    m_nBatteryWarnCount = state.warnCount;
    m_dwBatteryWarnTick = state.warnTick;
    if (bDue) m_services.events.OnLowBattery();
}

// ---- Stopping ----

void CBoardLink::StopReading() {
    m_bReading = false;
    WakePausedReader();
    m_hidDevice.CancelTransfers();
    m_hidDevice2.CancelTransfers();
}

void CBoardLink::StopReaders() {
    StopReading();
    for (ReaderThread& reader : m_commandReaders)
        if (reader.thread.joinable()) reader.thread.join();
    m_commandReaders.clear();
    std::lock_guard lock(m_dataReaderMutex);
    if (m_dataReader.joinable()) m_dataReader.join();
}

}  // namespace qx::device
