// Arbitrary bytes as a hotkey profile file, and as a layout file: a valid
// profile encodes back to its own first 436 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyProfile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    if (const auto profile = qx::hotkeys::DecodeHotkeyProfile(bytes)) {
        if (qx::hotkeys::EncodeHotkeyProfile(*profile) != bytes.substr(0, qx::hotkeys::kHotkeyProfileSize))
            std::abort();
    }
    qx::hotkeys::CIniText ini(bytes);
    const qx::hotkeys::CHotkeyLayout layout = qx::hotkeys::LoadHotkeyLayout(ini, std::u16string(u"7"));
    if (layout.Count > qx::hotkeys::kMaxHotkeyCount || layout.Size != 70) std::abort();
    return 0;
}
