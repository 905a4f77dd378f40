#include "lang/LanguageCatalogue.h"

#include <array>

namespace qx::lang {
namespace {

using Keys = std::span<const std::u16string_view>;

constexpr std::array kSingleTexts{
    texts::kCalibrationing, texts::kTrayIconTitle, texts::kSuccess,        texts::kCalibrationSuccess,
    texts::kOverWrite,      texts::kOverWriteTips, texts::kStartReadThreadFailed, texts::kWarning,
    texts::kCalibrationFailed, texts::kConnected,  texts::kNotConnect,     texts::kLowPower,
    texts::kNoQxError,
};

// Key groups: one key each, except "Wired" and "Wireless", which a file may
// hold in either order.
constexpr std::u16string_view kDriverName[] = {u"DriverName"};
constexpr std::u16string_view kUserProfile[] = {u"UserProfile"};
constexpr std::u16string_view kCalibration[] = {u"Calibration"};
constexpr std::u16string_view kSettings[] = {u"Settings"};
constexpr std::u16string_view kWirelessSettings[] = {u"WirelessSettings"};
constexpr std::u16string_view kHotkeySettings[] = {u"HotkeySettings"};
constexpr std::u16string_view kExit[] = {u"Exit"};
constexpr std::u16string_view kOK[] = {u"OK"};
constexpr std::u16string_view kCancel[] = {u"Cancel"};
constexpr std::u16string_view kNotConnect[] = {u"NotConnect"};
constexpr std::u16string_view kTitle[] = {u"Title"};
constexpr std::u16string_view kDevInfo[] = {u"DevInfo"};
constexpr std::u16string_view kStatus[] = {u"Status"};
constexpr std::u16string_view kWiredWireless[] = {u"Wired", u"Wireless"};
constexpr std::u16string_view kFirmware[] = {u"Firmware"};
constexpr std::u16string_view kSelectLanguage[] = {u"SelectLanguage"};
constexpr std::u16string_view kAutoRun[] = {u"AutoRun"};
constexpr std::u16string_view kInputName[] = {u"InputName"};
constexpr std::u16string_view kDelete[] = {u"Delete"};

constexpr Keys kMenuKeys[] = {kDriverName, kUserProfile, kCalibration, kSettings,
                              kWirelessSettings, kHotkeySettings, kExit};
constexpr Keys kCommonSettingKeys[] = {kOK, kCancel, kNotConnect};
constexpr Keys kSettingDlgKeys[] = {kTitle, kDevInfo, kStatus, kWiredWireless, kFirmware, kSelectLanguage, kAutoRun};
constexpr Keys kCommonProfileKeys[] = {kOK, kCancel};
constexpr Keys kInputProfileKeys[] = {kTitle, kInputName};
constexpr Keys kUserProfileKeys[] = {kTitle, kDelete};

constexpr OnePassSection kMenuSections[] = {{u"Menu", kMenuKeys}};
constexpr OnePassSection kSettingSections[] = {{u"Common", kCommonSettingKeys}, {u"SettingDlg", kSettingDlgKeys}};
constexpr OnePassSection kInputProfileSections[] = {{u"Common", kCommonProfileKeys},
                                                    {u"InputProfileDlg", kInputProfileKeys}};
constexpr OnePassSection kUserProfileSections[] = {{u"Common", kCommonProfileKeys},
                                                   {u"UserProfileDlg", kUserProfileKeys}};

constexpr OnePassReader kReaders[] = {
    {u"tray menu", kMenuSections},
    {u"settings dialog", kSettingSections},
    {u"profile name dialog", kInputProfileSections},
    {u"profile list dialog", kUserProfileSections},
};

}  // namespace

std::span<const LanguageText> SingleTexts() { return kSingleTexts; }

std::span<const OnePassReader> OnePassReaders() { return kReaders; }

}  // namespace qx::lang
