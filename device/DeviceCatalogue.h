// The device catalogue "HidDevice.xml": which boards the driver looks for.
//
//   <Device>
//     <Item vid="2AB" pid="0x1234" type="1" isWireless="0"/>
//     ...
//   </Device>
//
// vid and pid are hexadecimal (an optional 0x prefix, reading stops at the
// first non-hexadecimal character, missing reads as 0, low 16 bits kept);
// type "1" is a ZN board, anything else YL; isWireless "1" is wireless.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::device {

struct CatalogueItem {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    int deviceFamily = 1;   // 0: ZN (type exactly "1"), 1: YL
    bool wireless = false;  // isWireless exactly "1"
};

// Reads a hexadecimal identifier the way the catalogue writes it.
std::uint16_t ParseCatalogueId(std::u16string_view text);

// The items of the catalogue at `path` in file order. Empty when the file
// does not load, or has no Device element; `loaded` (optional) says
// whether the file loaded.
std::vector<CatalogueItem> ReadDeviceCatalogue(std::u16string_view path, bool* loaded = nullptr);

// The same from a document already in memory.
std::vector<CatalogueItem> ReadDeviceCatalogueText(std::u16string text);

}  // namespace qx::device
