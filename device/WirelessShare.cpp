/*
 * Applies the receiver's wireless replies to the shared blocks and moves the wireless library's
 * query chain one step on each. Every branch writes its bytes inside a lock scope and leaves that
 * scope before calling the library. The library gets either a fresh Copy() or a local snapshot
 * taken in the same scope as the write. OpenSettings and SetWirelessId are the entries from
 * outside the command reader; Copy() serves every path.
 */
#include "device/WirelessShare.h"

#include <algorithm>
#include <array>

namespace qx::device {

namespace {

// Values of byte 2 (the reply group); the three after it are values of byte 3 (the code).
constexpr std::uint8_t kReceiver = 0xF2;
constexpr std::uint8_t kTransmitterLock = 0xF5;
constexpr std::uint8_t kTransmitter = 0xF3;
constexpr std::uint8_t kReceiverValue = 0xE2;
constexpr std::uint8_t kFirst = 0x80;
constexpr std::uint8_t kSecond = 0x81;
constexpr std::uint8_t kValueMark = 0x55;  // byte 8 of a valid F2 E2 reply
constexpr std::uint8_t kAnswered = 0x01;   // byte 4 of a reply that carries its fields
constexpr std::uint8_t kTransmitterKnown = 0xCD;
constexpr std::size_t kFieldBytes = 12;

using Identifier = std::array<std::uint8_t, kFieldBytes>;

// Copies 12 report bytes starting at `from`, with no bounds check; the largest start used, 17,
// reads up to byte 28 of the report.
void CopyField(std::uint8_t (&field)[kFieldBytes], const ReportBuffer& report, std::size_t from) {
    std::copy_n(report.begin() + static_cast<std::ptrdiff_t>(from), kFieldBytes, field);
}

}  // namespace

void CWirelessShare::HandleReply(const ReportBuffer& r, IWirelessLibrary& library, WriteAndWaitFn writeAndWait) {
    // A report whose byte 1 is anything else leaves the blocks and the library untouched.
    if (r[1] != kWirelessReplyCode) return;
    const std::uint8_t group = r[2];
    const std::uint8_t code = r[3];

    if (group == kReceiver && code == kReceiverValue && r[8] == kValueMark) {
        {
            std::lock_guard lock(m_mutex);
            m_blocks.receiver.WirelessId = r[4];
        }
        library.QueryReceiverID(writeAndWait);
        // The copy is taken after QueryReceiverID returns, so it also holds anything SetWirelessId
        // wrote during that call.
        WirelessBlocks blocks = Copy();
        library.SetDeviceInfo(&blocks.receiver, &blocks.transmitter);
    } else if (group == kReceiver && code == kFirst && r[4] == kAnswered) {
        {
            std::lock_guard lock(m_mutex);
            CopyField(m_blocks.receiver.Identity, r, 5);
        }
        library.QueryReceiverName(writeAndWait);
    } else if (group == kReceiver && code == kSecond && r[4] == kAnswered) {
        {
            std::lock_guard lock(m_mutex);
            CopyField(m_blocks.receiver.Detail, r, 5);
        }
        library.QueryReceiverLockInfo(writeAndWait);
    } else if (group == kTransmitterLock && code == kFirst) {
        // Any byte 4 other than 0xCD clears the flag, keeps the transmitter Identity it had and
        // starts no query.
        const bool bKnown = r[4] == kTransmitterKnown;
        WirelessDeviceInfo transmitter;
        {
            std::lock_guard lock(m_mutex);
            m_blocks.receiver.TransmitterPresent = bKnown ? 1 : 0;
            if (bKnown) CopyField(m_blocks.transmitter.Identity, r, 6);
            // The snapshot is taken in the same scope as the write, so the query sees the identity
            // just stored.
            transmitter = m_blocks.transmitter;
        }
        if (bKnown) library.QueryTransmitterName(writeAndWait, &transmitter);
    } else if (group == kTransmitter && code == kFirst && r[4] == kAnswered) {
        // Kept apart from the blocks because CompareID and LockTransmitter take the 12 bytes by
        // pointer, and the comparison runs before any block changes.
        Identifier identifier;
        std::copy_n(r.begin() + 5, kFieldBytes, identifier.begin());
        const WirelessDeviceInfo transmitter = Copy().transmitter;
        // A zero result leaves both blocks unchanged and skips LockTransmitter and SetDeviceInfo.
        if (library.CompareID(identifier.data(), &transmitter) == 0) return;
        WirelessDeviceInfo receiver;
        {
            std::lock_guard lock(m_mutex);
            CopyField(m_blocks.transmitter.Detail, r, 17);
            receiver = m_blocks.receiver;
        }
        library.LockTransmitter(writeAndWait, &receiver, identifier.data());
        // A fresh copy after LockTransmitter, so SetDeviceInfo carries the Detail just written.
        WirelessBlocks blocks = Copy();
        library.SetDeviceInfo(&blocks.receiver, &blocks.transmitter);
    }
}

void CWirelessShare::OpenSettings(IWirelessLibrary& library, std::u16string_view languageFile,
                                  WriteAndWaitFn writeAndWait, platform::WindowHandle owner) {
    WirelessBlocks blocks = Copy();
    library.SetDeviceInfo(&blocks.receiver, &blocks.transmitter);
    library.WirelessSetup(languageFile, writeAndWait, owner);
}

void CWirelessShare::SetWirelessId(std::uint32_t id) {
    std::lock_guard lock(m_mutex);
    m_blocks.receiver.WirelessId = id;
    // Both blocks get the same id in one lock scope, so no copy can hold two different values.
    m_blocks.transmitter.WirelessId = id;
}

WirelessBlocks CWirelessShare::Copy() const {
    std::lock_guard lock(m_mutex);
    return m_blocks;
}

}  // namespace qx::device
