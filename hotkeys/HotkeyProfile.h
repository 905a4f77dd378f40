// The hotkey profile file: the layout record and the 50 captured positions
// of one board family, kept in the per-user profile folder between runs.
//
// Binary, little-endian, 436 bytes:
//   0    4  magic C3 54 46 43 (the float 198.3311)
//   4   32  the layout record: Top, Right, Button, Left, Bottom, Size, Count, Code
//  36  400  50 positions, x then y, each x XOR 0x5A9 and each y XOR 0x5B3
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyServices.h"

namespace qx::hotkeys {

inline constexpr std::size_t kHotkeyProfileSize = 436;
inline constexpr std::array<unsigned char, 4> kHotkeyProfileMagic = {0xC3, 0x54, 0x46, 0x43};
inline constexpr std::int32_t kHotkeyXMask = 0x5A9;
inline constexpr std::int32_t kHotkeyYMask = 0x5B3;

struct HotkeyProfile {
    CHotkeyLayout layout;
    HotkeyPoints points{};

    friend bool operator==(const HotkeyProfile&, const HotkeyProfile&) = default;
};

// The file's 436 bytes for `profile`.
std::string EncodeHotkeyProfile(const HotkeyProfile& profile);
// The profile in `bytes`, or nullopt when they are fewer than 436 or do not
// start with the magic (a partial file would leave garbage positions).
// Bytes past the 436th are ignored.
std::optional<HotkeyProfile> DecodeHotkeyProfile(std::string_view bytes);

// "QXHotkey_ZN.hpf" for family 0, "QXHotkey_YL.hpf" for any other.
std::u16string_view HotkeyProfileName(int deviceFamily);

// The per-user profile folder, ending in a separator: the documents folder
// followed by "QXHotkey", created when missing. Empty when the documents
// folder is unknown. Any thread.
std::u16string GetProfileFolder(IProfileFiles& files);

// Writes the family's profile file so that a failure never leaves a
// damaged file in place of the previous one. True when written. Any thread.
bool SaveHotkeyProfile(IProfileFiles& files, int deviceFamily, const HotkeyProfile& profile);
// The family's profile file, or nullopt when it is missing, short or
// carries a wrong magic. Any thread.
std::optional<HotkeyProfile> LoadHotkeyProfile(IProfileFiles& files, int deviceFamily);

}  // namespace qx::hotkeys
