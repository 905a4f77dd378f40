// Every text the driver reads from a language file, each key written once
// with its section and its English text: the texts fetched one at a time and
// the sections that the tray menu and the dialogs read in one pass, in the
// order those readers need.
#pragma once

#include <span>
#include <string_view>

namespace qx::lang {

// One key of a language file. `defaultText` is its English text, as
// Lang\en_US.xml holds it. A text fetched one at a time falls back to it; a
// one-pass reader leaves its control's own template text instead.
struct LanguageText {
    std::u16string_view section;
    std::u16string_view key;
    std::u16string_view defaultText;
};

namespace sections {
inline constexpr std::u16string_view kCalibrationTips = u"CalibrationTips";
inline constexpr std::u16string_view kMenu = u"Menu";
inline constexpr std::u16string_view kCommon = u"Common";
inline constexpr std::u16string_view kSettingDlg = u"SettingDlg";
inline constexpr std::u16string_view kInputProfileDlg = u"InputProfileDlg";
inline constexpr std::u16string_view kUserProfileDlg = u"UserProfileDlg";
inline constexpr std::u16string_view kNoQx = u"NoQX";
inline constexpr std::u16string_view kStartTips = u"StartTips";
inline constexpr std::u16string_view kWirelessDlg = u"WirelessDlg";
}  // namespace sections

namespace texts {
// Fetched one at a time with GetLanguageString.
inline constexpr LanguageText kCalibrationing{
    sections::kCalibrationTips, u"Calibrationing",
    u"Please point to the red cross to calibrate\r\nPress ESC to exit.\r\n\t\t\t\t\t\tPoint on each coordinates "
    u"accurately.\r\n\t\t\t\t\t\tThe coordinates will be moved continuously until the calibration is completed."};
inline constexpr LanguageText kTrayIconTitle{sections::kCalibrationTips, u"TrayIconTitle", u"Tavlo"};
inline constexpr LanguageText kSuccess{sections::kCalibrationTips, u"Success", u"Success"};
inline constexpr LanguageText kCalibrationSuccess{sections::kCalibrationTips, u"CalibrationSuccess",
                                                  u"Calibration success,Save profile?"};
inline constexpr LanguageText kOverWrite{sections::kCalibrationTips, u"OverWrite", u"Overwrite?"};
inline constexpr LanguageText kOverWriteTips{sections::kCalibrationTips, u"OverWriteTips",
                                             u"File already exist,overwrite it?"};
inline constexpr LanguageText kStartReadThreadFailed{sections::kCalibrationTips, u"StartReadThreadFailed",
                                                     u"Start Read data thread error,please retry."};
inline constexpr LanguageText kWarning{sections::kCalibrationTips, u"Warning", u"WarningCommon"};
inline constexpr LanguageText kCalibrationFailed{sections::kCalibrationTips, u"CalibrationFailed",
                                                 u"Calibration failed"};
// The calibration screen's line above the instruction when a touch lay off
// the fit of the others.
inline constexpr LanguageText kTouchAgain{sections::kCalibrationTips, u"TouchAgain",
                                          u"That touch was off. Please touch the red cross again."};
// Below the "Save profile?" question; %1 stands for a number of pixels.
inline constexpr LanguageText kAccuracy{sections::kCalibrationTips, u"Accuracy", u"Accuracy: about %1 pixels"};
// Tray balloons after the screen's size changed: %1 x %2 the new size, %3
// a profile's name.
inline constexpr LanguageText kDisplayProfileOffer{
    sections::kCalibrationTips, u"DisplayProfileOffer",
    u"The screen is now %1 x %2. Click here to apply the profile \"%3\" made for it."};
inline constexpr LanguageText kDisplayCalibrate{
    sections::kCalibrationTips, u"DisplayCalibrate",
    u"The screen is now %1 x %2 and the calibration no longer fits. Click here to calibrate again."};
inline constexpr LanguageText kConnected{sections::kCommon, u"Connected", u"Tavlo Connected!"};
// Also the settings dialog's status text while no board is connected.
inline constexpr LanguageText kNotConnect{sections::kCommon, u"NotConnect", u"Tavlo disconnected"};
inline constexpr LanguageText kLowPower{sections::kCommon, u"LowPower",
                                        u"Battery power is low, please replace the battery"};
inline constexpr LanguageText kNoQxError{sections::kNoQx, u"Error", u"QX is not install.Driver will now exit."};
// A Start-menu action (calibrate, profiles, wireless pairing) that needs a board.
inline constexpr LanguageText kNoBoardForCommand{sections::kStartTips, u"NoBoard",
                                                 u"No whiteboard is connected. Connect the board and try again."};

// The wireless library's pairing window (KVWireless.dll), fetched one at a
// time; %1 stands for a pen's name or a number of seconds.
inline constexpr LanguageText kWirelessTitle{sections::kWirelessDlg, u"Title",
                                               u"Wireless Settings"};
inline constexpr LanguageText kWirelessReceiverGroup{sections::kWirelessDlg, u"ReceiverGroup",
                                               u"Receiver"};
inline constexpr LanguageText kWirelessName{sections::kWirelessDlg, u"Name",
                                               u"Name:"};
inline constexpr LanguageText kWirelessIdentifier{sections::kWirelessDlg, u"Identifier",
                                               u"Identifier:"};
inline constexpr LanguageText kWirelessVersion{sections::kWirelessDlg, u"Version",
                                               u"Version:"};
inline constexpr LanguageText kWirelessNoReceiver{sections::kWirelessDlg, u"NoReceiver",
                                               u"No receiver has answered yet."};
inline constexpr LanguageText kWirelessPenGroup{sections::kWirelessDlg, u"PenGroup",
                                               u"Pen"};
inline constexpr LanguageText kWirelessNoPen{sections::kWirelessDlg, u"NoPen",
                                               u"No pen is paired."};
inline constexpr LanguageText kWirelessPenPaired{sections::kWirelessDlg, u"PenPaired",
                                               u"%1 is paired."};
inline constexpr LanguageText kWirelessPenAway{sections::kWirelessDlg, u"PenAway",
                                               u"A pen is paired; it is switched off or out of range."};
inline constexpr LanguageText kWirelessPairNew{sections::kWirelessDlg, u"PairNew",
                                               u"Pair a new pen"};
inline constexpr LanguageText kWirelessUnpair{sections::kWirelessDlg, u"Unpair",
                                               u"Unpair"};
inline constexpr LanguageText kWirelessClose{sections::kWirelessDlg, u"Close",
                                               u"Close"};
inline constexpr LanguageText kWirelessStarting{sections::kWirelessDlg, u"Starting",
                                               u"Asking the receiver to look for a new pen..."};
inline constexpr LanguageText kWirelessWaiting{sections::kWirelessDlg, u"Waiting",
                                               u"Press the pair button on the pen now. %1 seconds left."};
inline constexpr LanguageText kWirelessLocking{sections::kWirelessDlg, u"Locking",
                                               u"Pairing %1..."};
inline constexpr LanguageText kWirelessPaired{sections::kWirelessDlg, u"Paired",
                                               u"%1 is now paired with this receiver."};
inline constexpr LanguageText kWirelessTimedOut{sections::kWirelessDlg, u"TimedOut",
                                               u"No pen was found within %1 seconds. Pairing has ended."};
inline constexpr LanguageText kWirelessForeign{sections::kWirelessDlg, u"Foreign",
                                               u"%1 is paired with another receiver. Unpair it there first, then try again."};
inline constexpr LanguageText kWirelessRefused{sections::kWirelessDlg, u"Refused",
                                               u"The receiver did not accept the pen. Please try again."};
inline constexpr LanguageText kWirelessNoAnswer{sections::kWirelessDlg, u"NoAnswer",
                                               u"The receiver does not answer. Pairing has ended."};
inline constexpr LanguageText kWirelessReceiverGone{sections::kWirelessDlg, u"ReceiverGone",
                                               u"The receiver was removed. Pairing has ended."};
inline constexpr LanguageText kWirelessUnpairing{sections::kWirelessDlg, u"Unpairing",
                                               u"Unpairing the pen..."};
inline constexpr LanguageText kWirelessUnpaired{sections::kWirelessDlg, u"Unpaired",
                                               u"The pen is no longer paired."};

// The tray menu. Its title line starts from the driver name's English text
// when the file has none.
inline constexpr LanguageText kMenuDriverName{sections::kMenu, u"DriverName", u"QX Hotkey Driver"};
inline constexpr LanguageText kMenuUserProfile{sections::kMenu, u"UserProfile", u"User Profile"};
inline constexpr LanguageText kMenuCalibration{sections::kMenu, u"Calibration", u"Calibration"};
inline constexpr LanguageText kMenuSettings{sections::kMenu, u"Settings", u"Settings"};
inline constexpr LanguageText kMenuWirelessSettings{sections::kMenu, u"WirelessSettings", u"Wireless Settings"};
inline constexpr LanguageText kMenuHotkeySettings{sections::kMenu, u"HotkeySettings", u"Hotkey Calibration"};
inline constexpr LanguageText kMenuExit{sections::kMenu, u"Exit", u"Exit"};

// The buttons of the dialogs.
inline constexpr LanguageText kOK{sections::kCommon, u"OK", u"OK"};
inline constexpr LanguageText kCancel{sections::kCommon, u"Cancel", u"Cancel"};

// The settings dialog: caption, group box, the parts of the status text,
// label and check box.
inline constexpr LanguageText kSettingTitle{sections::kSettingDlg, u"Title", u"Settings"};
inline constexpr LanguageText kSettingDevInfo{sections::kSettingDlg, u"DevInfo", u"Device Information"};
inline constexpr LanguageText kSettingStatus{sections::kSettingDlg, u"Status", u"Device Status:"};
inline constexpr LanguageText kSettingWired{sections::kSettingDlg, u"Wired", u"Wired"};
inline constexpr LanguageText kSettingWireless{sections::kSettingDlg, u"Wireless", u"Wireless"};
inline constexpr LanguageText kSettingFirmware{sections::kSettingDlg, u"Firmware", u"Firmware Version: "};
inline constexpr LanguageText kSettingSelectLanguage{sections::kSettingDlg, u"SelectLanguage", u"Select Language:"};
inline constexpr LanguageText kSettingAutoRun{sections::kSettingDlg, u"AutoRun", u"Auto Run"};

// The profile name dialog and the profile list dialog.
inline constexpr LanguageText kInputProfileTitle{sections::kInputProfileDlg, u"Title", u"User Profile Name"};
inline constexpr LanguageText kInputProfileName{sections::kInputProfileDlg, u"InputName", u"Input Name:"};
inline constexpr LanguageText kUserProfileTitle{sections::kUserProfileDlg, u"Title", u"Select Profile"};
inline constexpr LanguageText kUserProfileDelete{sections::kUserProfileDlg, u"Delete", u"Delete"};
}  // namespace texts

// The texts fetched one at a time (the first group of `texts`), in that order.
std::span<const LanguageText> SingleTexts();

// One section as a one-pass reader reads it. Each entry of `keys` is a group
// of keys of that section: a group of one is searched after the key found
// before it; the keys of a larger group may stand in either order among
// themselves.
struct OnePassSection {
    std::u16string_view section;
    std::span<const std::span<const LanguageText>> keys;
};

// One reader that reads several sections of the file in one pass.
struct OnePassReader {
    std::u16string_view name;  // what reads them, for a translator's report
    std::span<const OnePassSection> sections;
};

// The tray menu: "Menu".
const OnePassReader& TrayMenuReader();
// The settings dialog: "Common", then "SettingDlg" ("Wired" and "Wireless"
// in either order).
const OnePassReader& SettingDialogReader();
// The profile name dialog: "Common", then "InputProfileDlg".
const OnePassReader& ProfileNameDialogReader();
// The profile list dialog: "Common", then "UserProfileDlg".
const OnePassReader& ProfileListDialogReader();
// The four readers above, in that order.
std::span<const OnePassReader> OnePassReaders();

}  // namespace qx::lang
