/*
 * Builds compile-time tables of every language text the driver reads. There is one flat list of
 * texts fetched one at a time, and four one-pass readers, each made of sections whose keys come in
 * ordered groups. The accessors return references and spans into these static arrays, so
 * TrayMenuReader and the other three readers depend on the position of their entry in kReaders. A
 * static_assert checks at build time that every key sits under the section it names.
 */
#include "lang/LanguageCatalogue.h"

#include <array>

namespace qx::lang {
namespace {

using Group = std::span<const LanguageText>;

// SingleTexts returns this list as it stands, and CheckSingleTexts walks it in this order, so its
// reports follow this order.
constexpr std::array kSingleTexts{
    texts::kCalibrationing, texts::kTrayIconTitle, texts::kSuccess,        texts::kCalibrationSuccess,
    texts::kOverWrite,      texts::kOverWriteTips, texts::kStartReadThreadFailed, texts::kWarning,
    texts::kCalibrationFailed, texts::kTouchAgain, texts::kAccuracy, texts::kDisplayProfileOffer, texts::kDisplayCalibrate, texts::kConnected,  texts::kNotConnect,     texts::kLowPower,
    texts::kNoQxError,      texts::kNoBoardForCommand,
    texts::kWirelessTitle,
    texts::kWirelessReceiverGroup,
    texts::kWirelessName,
    texts::kWirelessIdentifier,
    texts::kWirelessVersion,
    texts::kWirelessNoReceiver,
    texts::kWirelessPenGroup,
    texts::kWirelessNoPen,
    texts::kWirelessPenPaired,
    texts::kWirelessPenAway,
    texts::kWirelessPairNew,
    texts::kWirelessUnpair,
    texts::kWirelessClose,
    texts::kWirelessStarting,
    texts::kWirelessWaiting,
    texts::kWirelessLocking,
    texts::kWirelessPaired,
    texts::kWirelessTimedOut,
    texts::kWirelessForeign,
    texts::kWirelessRefused,
    texts::kWirelessNoAnswer,
    texts::kWirelessReceiverGone,
    texts::kWirelessUnpairing,
    texts::kWirelessUnpaired,
};

// Key groups: one key each, except "Wired" and "Wireless", which a file may
// hold in either order.
constexpr LanguageText kDriverName[] = {texts::kMenuDriverName};
constexpr LanguageText kUserProfile[] = {texts::kMenuUserProfile};
constexpr LanguageText kCalibration[] = {texts::kMenuCalibration};
constexpr LanguageText kSettings[] = {texts::kMenuSettings};
constexpr LanguageText kWirelessSettings[] = {texts::kMenuWirelessSettings};
constexpr LanguageText kHotkeySettings[] = {texts::kMenuHotkeySettings};
constexpr LanguageText kExit[] = {texts::kMenuExit};
constexpr LanguageText kOK[] = {texts::kOK};
constexpr LanguageText kCancel[] = {texts::kCancel};
constexpr LanguageText kNotConnect[] = {texts::kNotConnect};
constexpr LanguageText kSettingTitle[] = {texts::kSettingTitle};
constexpr LanguageText kDevInfo[] = {texts::kSettingDevInfo};
constexpr LanguageText kStatus[] = {texts::kSettingStatus};
// A group of two keys. The checker searches both from the same position, as NextKeysInAnyOrder
// does, so either order in the file passes.
constexpr LanguageText kWiredWireless[] = {texts::kSettingWired, texts::kSettingWireless};
constexpr LanguageText kFirmware[] = {texts::kSettingFirmware};
constexpr LanguageText kSelectLanguage[] = {texts::kSettingSelectLanguage};
constexpr LanguageText kAutoRun[] = {texts::kSettingAutoRun};
constexpr LanguageText kInputProfileTitle[] = {texts::kInputProfileTitle};
constexpr LanguageText kInputName[] = {texts::kInputProfileName};
constexpr LanguageText kUserProfileTitle[] = {texts::kUserProfileTitle};
constexpr LanguageText kDelete[] = {texts::kUserProfileDelete};

// The order of the groups is the order the keys must follow in the section. Each single-key group
// is searched only after the furthest key found before it.
constexpr Group kMenuKeys[] = {kDriverName, kUserProfile, kCalibration, kSettings,
                               kWirelessSettings, kHotkeySettings, kExit};
// The groups for OK and Cancel are shared with kCommonProfileKeys, and NotConnect is also listed
// among the single texts. Add drops any duplicate report.
constexpr Group kCommonSettingKeys[] = {kOK, kCancel, kNotConnect};
constexpr Group kSettingDlgKeys[] = {kSettingTitle, kDevInfo, kStatus, kWiredWireless,
                                     kFirmware, kSelectLanguage, kAutoRun};
constexpr Group kCommonProfileKeys[] = {kOK, kCancel};
constexpr Group kInputProfileKeys[] = {kInputProfileTitle, kInputName};
constexpr Group kUserProfileKeys[] = {kUserProfileTitle, kDelete};

// The sections of a reader are listed in the order they must appear among the root's children.
constexpr OnePassSection kMenuSections[] = {{sections::kMenu, kMenuKeys}};
constexpr OnePassSection kSettingSections[] = {{sections::kCommon, kCommonSettingKeys},
                                               {sections::kSettingDlg, kSettingDlgKeys}};
constexpr OnePassSection kInputProfileSections[] = {{sections::kCommon, kCommonProfileKeys},
                                                    {sections::kInputProfileDlg, kInputProfileKeys}};
constexpr OnePassSection kUserProfileSections[] = {{sections::kCommon, kCommonProfileKeys},
                                                   {sections::kUserProfileDlg, kUserProfileKeys}};

// TrayMenuReader and the other three accessors return entries 0 to 3, so reordering this array
// changes which reader each accessor returns. Each name is spliced into the checker's messages as
// "the <name> does not find it".
constexpr OnePassReader kReaders[] = {
    {u"tray menu", kMenuSections},
    {u"settings dialog", kSettingSections},
    {u"profile name dialog", kInputProfileSections},
    {u"profile list dialog", kUserProfileSections},
};

// Each key of a one-pass section belongs to that section.
constexpr bool KeysStandInTheirSections() {
    // Runs during constant evaluation. For example, putting kNotConnect (section "Common") into
    // kSettingDlgKeys would compare "Common" with "SettingDlg", return false and stop the build.
    for (const OnePassReader& reader : kReaders)
        for (const OnePassSection& section : reader.sections)
            for (const Group& group : section.keys)
                for (const LanguageText& text : group)
                    if (text.section != section.section) return false;
    return true;
}
// Fails compilation rather than letting a misplaced key reach the checker.
static_assert(KeysStandInTheirSections());

}  // namespace

// The span views a static array, so it stays valid for the whole program.
std::span<const LanguageText> SingleTexts() { return kSingleTexts; }

const OnePassReader& TrayMenuReader() { return kReaders[0]; }
const OnePassReader& SettingDialogReader() { return kReaders[1]; }
const OnePassReader& ProfileNameDialogReader() { return kReaders[2]; }
const OnePassReader& ProfileListDialogReader() { return kReaders[3]; }

// All four readers in kReaders order. The checker visits them in this order, so its reports follow
// it.
std::span<const OnePassReader> OnePassReaders() { return kReaders; }

}  // namespace qx::lang
