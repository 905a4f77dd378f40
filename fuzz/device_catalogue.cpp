// Arbitrary bytes as a device catalogue (each byte one character), and as
// the identifier text of the catalogue's vid and pid attributes.
#include <cstddef>
#include <cstdint>
#include <string>

#include "device/DeviceCatalogue.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::u16string text(data, data + size);
    qx::device::ParseCatalogueId(text);
    const auto items = qx::device::ReadDeviceCatalogueText(std::move(text));
    static_cast<void>(items);
    return 0;
}
