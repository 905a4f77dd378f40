// The driver's share of wireless pairing: the receiver and transmitter
// blocks, filled from the receiver's replies (byte 1 0xAA) and handed to the
// wireless library at the moments its query chain needs them.
//
// Reply rules, applied in this order of bytes 2 and 3 (a reply that fails
// its condition, or has other values, changes nothing):
//
//   F2 E2  byte 8 = 0x55  receiver WirelessId = byte 4;
//                         QueryReceiverID, then SetDeviceInfo
//   F2 80  byte 4 = 1     receiver Identity = bytes 5-16;  QueryReceiverName
//   F2 81  byte 4 = 1     receiver Detail = bytes 5-16;    QueryReceiverLockInfo
//   F5 80  -              receiver TransmitterPresent = (byte 4 = 0xCD); only
//                         then transmitter Identity = bytes 6-17 and
//                         QueryTransmitterName with the transmitter block
//   F3 80  byte 4 = 1     CompareID(bytes 5-16, transmitter); when non-zero:
//                         transmitter Detail = bytes 17-28, LockTransmitter
//                         with the receiver block and bytes 5-16, then
//                         SetDeviceInfo
//
// The command reader writes the blocks while the UI thread (the
// wireless-settings command, WM_SET_WIRELESS_ID) reads and writes them:
// every access is under one lock, and the library is handed copies taken
// under it after the new bytes went in, never the blocks themselves, so it
// cannot read them half-written. The library is called outside the lock
// (its calls write to the board and may wait up to five seconds).
#pragma once

#include <cstdint>
#include <mutex>
#include <string_view>

#include "device/BoardReports.h"
#include "device/DeviceLink.h"
#include "device/WirelessDeviceInfo.h"
#include "platform/Handles.h"

namespace qx::device {

// Both blocks at one moment.
struct WirelessBlocks {
    WirelessDeviceInfo receiver{};
    WirelessDeviceInfo transmitter{};
};

class CWirelessShare {
public:
    // One reply of the receiver (a 65-byte buffer whose byte 1 is 0xAA):
    // the rules above, with `writeAndWait` as every callback argument.
    // Command reader thread.
    void HandleReply(const ReportBuffer& report, IWirelessLibrary& library, WriteAndWaitFn writeAndWait);
    // The wireless-settings command: SetDeviceInfo with both blocks (all
    // zero when no board ever answered), then WirelessSetup. UI thread.
    void OpenSettings(IWirelessLibrary& library, std::u16string_view languageFile, WriteAndWaitFn writeAndWait,
                      platform::WindowHandle owner);
    // WM_SET_WIRELESS_ID: bytes 28-31 of both blocks. Any thread.
    void SetWirelessId(std::uint32_t id);
    // A copy of both blocks. Any thread.
    WirelessBlocks Copy() const;

private:
    mutable std::mutex m_mutex;
    WirelessBlocks m_blocks;  // m_receiverInfo, m_transmitterInfo
};

}  // namespace qx::device
