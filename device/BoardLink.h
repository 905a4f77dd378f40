// The board link: finds the board, opens its command and data interfaces,
// reads both on reader threads, applies the reply rules, keeps the board's
// identity and usage record, and writes commands (with the write-and-wait of
// the wireless library). It never touches a window: what the user should
// see, and what must happen on the UI thread, it tells the application
// through IBoardEvents; decoded pen reports go to an IPenContactSink.
//
// Threads: the detection pass and the connect and disconnect steps run on
// the UI thread; the command reader and the data reader each on a thread of
// their own; OnRawReport on the raw-input library's thread; WriteAndWait on
// any thread. Both readers run while m_bReading is set and their generation
// is the current one; clearing the flag cancels their reads, which they
// watch from before their last look at the flag (CancelWatch), so they stop
// at once (or after the pause that follows a failed read). The link waits for
// the UI thread only through IBoardEvents::OnBoardAnswered, which the UI
// thread never waits on in turn.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "device/BoardReports.h"
#include "device/DeviceLink.h"
#include "device/HIDDevice.h"
#include "device/PenReport.h"
#include "device/WirelessDeviceInfo.h"
#include "device/WirelessShare.h"
#include "platform/Clock.h"
#include "platform/Files.h"
#include "platform/OsVersion.h"

namespace qx::device {

// The 12-byte identifier a board gives in its information reply.
using BoardId = std::array<std::uint8_t, 12>;

// One board found by a detection pass, as the catalogue names it.
struct DeviceRecord {
    bool bWireless = false;
    std::uint8_t family = 1;  // 0: ZN, 1: YL
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    friend bool operator==(const DeviceRecord&, const DeviceRecord&) = default;
};

// Where usage records are kept (registry text values under "WhiteBoard").
// Any thread.
class IUsageStore {
public:
    virtual ~IUsageStore() = default;
    virtual std::optional<std::u16string> QueryUsage(std::u16string_view name) = 0;
    virtual void WriteUsage(std::u16string_view name, std::u16string_view text) = 0;
};

// The system's raw-input delivery of pen reports (the raw-input library).
// UI thread.
class IRawInputRoute {
public:
    virtual ~IRawInputRoute() = default;
    // Before every detection pass: the library looks at its devices again.
    virtual void Refresh() = 0;
    // Pen reports of this board come through raw input from now on.
    virtual void Register(std::uint16_t vendorId, std::uint16_t productId) = 0;
};

// Whether the data reader is to rest at the moment (hotkeys switched off,
// or the sibling driver asks for it). Data reader thread.
class IReadPause {
public:
    virtual ~IReadPause() = default;
    virtual bool IsReadingPaused() = 0;
    // While paused: whether the pause can end without ReadPauseChanged (the
    // sibling's flag clears on its own), so that the resting reader looks
    // again now and then. A pause that only ReadPauseChanged ends (hotkeys
    // switched off) is waited out without waking.
    virtual bool CanPauseEndUntold() = 0;
};

// What the link tells the application. The thread of each call is named.
class IBoardEvents {
public:
    virtual ~IBoardEvents() = default;
    // UI thread, connect steps: the command interface is open and the board
    // was asked who it is; the user learns it is connected, and the board
    // is put into its working mode (SendModeCommand).
    virtual void OnBoardConnected() = 0;
    // Command reader: the board answered its information request. Returns
    // once the UI thread has handled it there (TakeAnswer tells whether it
    // still counts, then the board is shown connected and put into its
    // working mode).
    virtual void OnBoardAnswered(unsigned generation) = 0;
    // UI thread, disconnect steps: the board is gone (or none was found).
    virtual void OnBoardLeaving() = 0;
    // UI thread: the calibration screen was hidden because the board left.
    virtual void OnCalibrationEnded() = 0;
    // UI thread: the command interface was closed; `bWasOpen` when a board
    // had been open.
    virtual void OnBoardClosed(bool bWasOpen) = 0;
    // UI thread: the sibling driver was started for its boards; this driver
    // is to end.
    virtual void OnSiblingStarted() = 0;
    // UI thread: a board showed no command interface; another detection pass
    // is wanted a little later.
    virtual void OnDetectionPassWanted() = 0;
    // Reader threads: the pen's battery is low (once per reminder interval).
    virtual void OnLowBattery() = 0;
    // Command reader: the board acknowledged the command whose code is
    // `code` (a calibration command, or the usage request).
    virtual void OnReplyAcknowledged(std::uint8_t code) = 0;
    // Command reader: a reply of the wireless receiver (byte 1 0xAA), after
    // the wireless rules took it (CWirelessShare).
    virtual void OnWirelessReply(const std::uint8_t* report, std::size_t length) = 0;
};

// Everything the link reaches the system and the application through. All
// must outlive the link.
struct BoardLinkServices {
    platform::IClock& clock;
    platform::IOsVersion& os;
    platform::IFiles& files;  // the executable's folder, for the catalogue
    IUsageStore& usage;
    IRawInputRoute& rawInput;
    IReadPause& pause;
    IBoardEvents& events;
    // The callback handed to the wireless library: it reaches this link's
    // WriteAndWait from the library's threads for as long as the link takes
    // callbacks.
    WriteAndWaitFn writeAndWait;
};

class CBoardLink {
public:
    explicit CBoardLink(const BoardLinkServices& services);
    ~CBoardLink();
    CBoardLink(const CBoardLink&) = delete;
    CBoardLink& operator=(const CBoardLink&) = delete;

    // Gives the link its HID bus and the device link's other services
    // (defaults: no board, nothing started, a hidden calibration screen).
    // Before the first detection pass.
    void Attach(const DeviceLinkServices& link);
    // Where decoded pen contacts go (null: nowhere).
    void SetContactSink(IPenContactSink* sink);

    // ---- UI thread ----

    // The detection pass of the connection monitor (timer 1000).
    void DetectionPass();
    // Whether an answer the command reader reported (OnBoardAnswered) still
    // counts: the board was not let go since. Marks the board connected
    // then.
    bool TakeAnswer(unsigned generation);
    // A device arrived or left: a board that showed no command interface is
    // tried again from scratch.
    void DevicesChanged() { m_nConnectRetries = 0; }
    // The system resumed from sleep: the board's handles may lead nowhere
    // now (it was enumerated anew, or removed, while the system slept, with
    // no device notice). The connection is let go without a balloon (a run
    // calibration ends), and the next detection pass takes whatever is
    // present as a fresh arrival.
    void SystemResumed();
    // Forgets the board state at start-up; the decoder scales to `screen`.
    void ResetBoardState(int screenCx, int screenCy);

    // ---- Any thread ----

    // Writes one board command on the command interface (padded by the HID
    // layer to the interface's output report length). The one way commands
    // reach the board.
    HIDStatus WriteCommand(const BoardCommand& command);
    // Writes the working-mode command; 1 when it was written, else 0.
    int SendModeCommand();
    // Adds the minutes since m_dwUsageTick to the usage record of
    // m_recordBoardId, optionally sends the record to the board, and starts
    // counting for m_boardId.
    void UpdateUsageRecord(bool bSendToBoard);
    // The write-and-wait callback's work: writes `length` bytes as one
    // output report on the command interface. Returns 1 at once when the
    // write succeeded; retries every 100 ms while under 5000 ms have passed,
    // returning 1 as soon as a report was read from the command interface
    // meanwhile and 0 when the time is up. 0 without writing before the
    // first connect, and once the link was withdrawn.
    int WriteAndWait(const unsigned char* report, int length);
    // A write-and-wait in progress gives up; later ones do nothing.
    void Withdraw() { m_bWithdrawn = true; }
    // A report delivered by the raw-input library. Its thread.
    void OnRawReport(const std::uint8_t* report, std::size_t length);
    // One report read from the command interface (65-byte buffer, `length`
    // bytes read): the command reader's rules. `generation` is the reading
    // reader's. Command reader.
    void HandleCommandReport(ReportBuffer& report, std::size_t length, unsigned generation);
    // Stops the readers and waits until they ended (each ends at once, or
    // after the pause that follows a failed read). Only where no reader
    // waits for the caller: when the main window is gone, or in tests.
    void StopReaders();
    // Clears the run flag and ends the readers' reads: they leave at once.
    void ReleaseReaders() { StopReading(); }
    // The read pause may have changed (hotkeys switched on or off): a paused
    // data reader looks again at once, a waiting one stops its read and
    // looks. Any thread.
    void ReadPauseChanged();
    // The generation of the readers that run now.
    unsigned ReaderGeneration() const { return m_readerGeneration; }
    // How many reader threads (command and data) are inside their loops.
    int ActiveReaders() const { return m_activeReaders; }
    // The board's identifiers (copies; the command reader writes them).
    BoardId BoardIdCopy() const;
    BoardId RecordBoardIdCopy() const;
    // Usage counting starts now, for no board yet.
    void StartUsageClock();
    // The operating-system level 0 to 3 (3: the raw-input route).
    int GetOsGeneration();
    // The wireless-settings command: both blocks to the wireless library,
    // then its pairing window (language file, owner). UI thread.
    void OpenWirelessSettings(std::u16string_view languageFile, platform::WindowHandle owner);

    // ---- The link's members ----

    // Board found by the connection monitor (written on the UI thread at
    // connect, read by the readers).
    std::atomic<std::uint16_t> m_vendorId{0};
    std::atomic<std::uint16_t> m_productId{0};
    // The boards of the last detection pass, the first one connected.
    std::vector<DeviceRecord> m_deviceList;

    // Flags shared with the reader threads.
    std::atomic<bool> m_bReplyReceived{false};
    std::atomic<bool> m_bReading{false};
    std::atomic<bool> m_bConnected{false};
    std::atomic<bool> m_bWireless{false};

    // Board interfaces: the command interface (opened by the connection
    // monitor) and the data interface (opened and closed by the readers).
    CHIDDevice m_hidDevice;
    CHIDDevice m_hidDevice2;

    // The screen the current calibration belongs to (the pen decoder scales
    // to it on the reader threads).
    std::atomic<int> m_calibScreenCx{0};
    std::atomic<int> m_calibScreenCy{0};

    // Board state read from the board.
    std::atomic<int> m_nFirmwareVersion{0};
    std::atomic<int> m_nDeviceFamily{0};  // 0: ZN family, otherwise YL
    // m_receiverInfo and m_transmitterInfo with their reply rules, under
    // one lock (the command reader writes them, the UI thread reads them).
    CWirelessShare m_wirelessShare;
    int m_nBatteryWarnCount = 0;
    std::uint32_t m_dwBatteryWarnTick = 0;
    // Written by the command reader and the UI thread: under m_boardMutex.
    BoardId m_boardId{};
    BoardId m_recordBoardId{};
    std::uint32_t m_dwUsageTick = 0;

private:
    std::u16string ModuleFolder();
    // Connection monitor.
    void ReadDeviceList();
    void ConnectBoard(const DeviceRecord& board);
    void DisconnectBoard(bool bMayHandOver);
    void CloseBoard();
    bool HandOverToSibling();
    void StartCommandReader();
    // Report readers.
    bool ReadersRun(unsigned generation) const;
    void CommandReaderThread();
    void StartDataReader(unsigned generation);
    void DataReaderThread(unsigned generation);
    void RunReadySteps(unsigned generation);
    void QueryReceiverVersion();
    // The one decoding of a pen report, with the connected board's context.
    PenFrame Decode(const std::uint8_t* report, std::size_t length, bool bDataInterface);
    void RoutePenReport(const std::uint8_t* report, std::size_t length, bool bDataInterface);
    void RunLowBatteryReminder(const PenBattery& battery);

    BoardLinkServices m_services;
    IHidBus* m_bus;
    IWirelessLibrary* m_wireless;
    IProgramLauncher* m_launcher;
    ICalibrationView* m_calibrationView;
    std::atomic<IPenContactSink*> m_contactSink;

    // Passes retried because a board showed no command interface (UI thread).
    int m_nConnectRetries = 0;
    // The command interface the write-and-wait callback writes on: none
    // until the first connect, then m_hidDevice for good.
    std::atomic<CHIDDevice*> m_writeAndWaitDevice{nullptr};
    mutable std::mutex m_boardMutex;  // m_boardId, m_recordBoardId, m_dwUsageTick
    // Readers of an older connection end when this moves on, even when the
    // run flag is set again before they looked at it.
    std::atomic<unsigned> m_readerGeneration{0};
    std::atomic<bool> m_bWithdrawn{false};
    std::atomic<int> m_activeReaders{0};
    // Command reader threads: started on the UI thread, joined once they
    // ended (never waited for) or by StopReaders.
    struct ReaderThread {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> ended;
    };
    std::vector<ReaderThread> m_commandReaders;
    std::mutex m_dataReaderMutex;  // m_dataReader and opening m_hidDevice2
    // A paused data reader waits here for ReadPauseChanged or a stop.
    std::mutex m_pauseMutex;
    std::condition_variable m_pauseChanged;
    bool m_bPauseChanged = false;  // under m_pauseMutex
    // Clears the run flag and ends the readers' reads: they leave at once.
    void StopReading();
    // A paused data reader looks again at its run flag, generation and pause.
    void WakePausedReader();
    // The data reader rests until the pause may be over.
    void WaitWhilePaused(unsigned generation);
    std::thread m_dataReader;
};

}  // namespace qx::device
