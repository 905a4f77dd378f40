// The rules of the profile name dialog: when its OK button is enabled and
// which file name a confirmed name becomes. A name is used unchanged,
// relative to the profile folder, so a name that would leave that folder or
// cannot be a Windows file name is refused outright.
#pragma once

#include <string>
#include <string_view>

namespace qx::calibration {

inline constexpr std::u16string_view kProfileExtension = u".pif";

// True when `name` ends in ".pif", compared without regard to case.
bool HasProfileExtension(std::u16string_view name);

// The file name for an entered name: the name itself when it ends in ".pif"
// in any case ("lab.PIF" stays), else the name with ".pif" appended.
std::u16string ProfileFileName(std::u16string_view name);

// Whether the dialog accepts `name` (OK enabled). Refused: an empty name; a
// name holding a path separator, ':', '*', '?', '"', '<', '>', '|' or a
// control character; a name whose part before ".pif" is empty or only dots;
// a device name of the system (CON, NUL, COM1, ...); a file name longer than
// 255 characters.
bool IsAcceptableProfileName(std::u16string_view name);

}  // namespace qx::calibration
