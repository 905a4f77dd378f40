// Every text the driver reads from a language file: the texts fetched one at
// a time (with their English defaults) and the sections that the menu and
// the dialogs read in one pass, in the order those readers need.
#pragma once

#include <span>
#include <string_view>

namespace qx::lang {

// One text fetched with GetLanguageString.
struct LanguageText {
    std::u16string_view section;
    std::u16string_view key;
    std::u16string_view defaultText;
};

namespace texts {
inline constexpr LanguageText kCalibrationing{
    u"CalibrationTips", u"Calibrationing",
    u"Please point to the red cross to calibrate\r\nPress ESC to exit.\r\n\t\t\t\t\t\tPoint on each coordinates "
    u"accurately.\r\n\t\t\t\t\t\tThe coordinates will be moved continuously until the calibration is completed."};
inline constexpr LanguageText kTrayIconTitle{u"CalibrationTips", u"TrayIconTitle", u"Tavlo"};
inline constexpr LanguageText kSuccess{u"CalibrationTips", u"Success", u"Success"};
inline constexpr LanguageText kCalibrationSuccess{u"CalibrationTips", u"CalibrationSuccess",
                                                  u"Calibration success,Save profile?"};
inline constexpr LanguageText kOverWrite{u"CalibrationTips", u"OverWrite", u"Overwrite?"};
inline constexpr LanguageText kOverWriteTips{u"CalibrationTips", u"OverWriteTips",
                                             u"File already exist,overwrite it?"};
inline constexpr LanguageText kStartReadThreadFailed{u"CalibrationTips", u"StartReadThreadFailed",
                                                     u"Start Read data thread error,please retry."};
inline constexpr LanguageText kWarning{u"CalibrationTips", u"Warning", u"WarningCommon"};
inline constexpr LanguageText kCalibrationFailed{u"CalibrationTips", u"CalibrationFailed", u"Calibration failed"};
inline constexpr LanguageText kConnected{u"Common", u"Connected", u"Tavlo Connected!"};
inline constexpr LanguageText kNotConnect{u"Common", u"NotConnect", u"Tavlo disconnected"};
inline constexpr LanguageText kLowPower{u"Common", u"LowPower", u"Battery power is low, please replace the battery"};
inline constexpr LanguageText kNoQxError{u"NoQX", u"Error", u"QX is not install.Driver will now exit."};
}  // namespace texts

// Every text fetched one at a time, in the order of the table above.
std::span<const LanguageText> SingleTexts();

// One section as a one-pass reader reads it. Each entry of `keys` is a group
// of keys: a group of one is searched after the key found before it; the
// keys of a larger group may stand in either order among themselves.
struct OnePassSection {
    std::u16string_view section;
    std::span<const std::span<const std::u16string_view>> keys;
};

// One reader that reads several sections of the file in one pass.
struct OnePassReader {
    std::u16string_view name;  // what reads them, for a translator's report
    std::span<const OnePassSection> sections;
};

// The tray menu, the settings dialog and the two profile dialogs.
std::span<const OnePassReader> OnePassReaders();

}  // namespace qx::lang
