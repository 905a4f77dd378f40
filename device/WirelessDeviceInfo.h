// The 36-byte information block about the wireless receiver or the pen
// transmitter, kept by the driver and handed by address to KVWireless.dll.
// The byte layout is a binary interface shared with that library:
//
//   bytes  0-11  Identity: receiver identifier (reply F2 80) / paired pen's identifier (reply F5 80)
//   byte  12     always 0
//   bytes 13-24  Detail:   receiver name (reply F2 81) / name of the paired pen when heard (reply F3 80)
//   bytes 25-27  always 0
//   bytes 28-31  WirelessId: 32-bit value as received, unconverted (the receiver's version, reply F2 E2,
//                or the value of WM_SET_WIRELESS_ID)
//   bytes 32-35  TransmitterPresent: 32-bit flag (receiver block only), 1 or 0
//
// What the fields mean is the receiver protocol's (docs/companion.md); the
// driver stores and hands them over unchanged.
//
// Multi-byte fields are copied as they stand in the board's replies.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace qx::device {

struct WirelessDeviceInfo {
    std::uint8_t Identity[12] = {};
    std::uint8_t Reserved1 = 0;
    std::uint8_t Detail[12] = {};
    std::uint8_t Reserved2[3] = {};
    std::uint32_t WirelessId = 0;
    std::uint32_t TransmitterPresent = 0;
};

static_assert(sizeof(WirelessDeviceInfo) == 36, "the block is 36 bytes");
static_assert(offsetof(WirelessDeviceInfo, Detail) == 13);
static_assert(offsetof(WirelessDeviceInfo, WirelessId) == 28);
static_assert(offsetof(WirelessDeviceInfo, TransmitterPresent) == 32);
static_assert(std::is_standard_layout_v<WirelessDeviceInfo> && std::is_trivially_copyable_v<WirelessDeviceInfo>);

}  // namespace qx::device
