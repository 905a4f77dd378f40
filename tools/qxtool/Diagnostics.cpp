/*
 * Builds the JSON report for `qxtool diag` and carries out Run-entry removal, reading everything
 * through an IDiagSystem so the same code runs against the real system or a fake.
 * DiagnosticsReport resolves the driver folder first, then adds members through Report in a fixed
 * order: driver, profile-system values, registry, settings, Run entry, Easiteach, catalogue, HID,
 * language and profiles. The language member uses the path captured in the settings loop, and the
 * HID member uses the catalogue items, so those steps must stay in that order. RemoveRunEntry
 * deletes the Run value only when it starts this folder's driver and no related product is
 * installed.
 */
#include "Diagnostics.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

#include "Json.h"
#include "app/AutomationProgram.h"
#include "app/CompanionLibraries.h"
#include "app/SettingsStore.h"
#include "calibration/ProfileFile.h"
#include "device/DeviceCatalogue.h"
#include "hotkeys/HotkeyLayout.h"
#include "hotkeys/HotkeyProfile.h"
#include "lang/LanguageCheck.h"
#include "platform/Paths.h"

namespace qx::tool {
namespace {

constexpr std::u16string_view kDriverExe = u"QXHotkey.exe";
constexpr std::u16string_view kCatalogueFile = u"HidDevice.xml";
constexpr std::u16string_view kProfileFolderName = u"QXHotkey";

bool IsSeparator(char16_t c) {
#ifdef _WIN32
    // On Windows either slash separates path parts; elsewhere only '/' does.
    return c == u'\\' || c == u'/';
#else
    return c == u'/';
#endif
}

// Returns a whole JSON string value, since callers place it straight after a key or a comma.
std::string Str(std::u16string_view text) {
    std::string out;
    AppendJsonString(out, text);
    return out;
}

std::string Str(std::string_view utf8) {
    std::string out;
    AppendJsonString(out, utf8);
    return out;
}

// A missing value becomes JSON null.
std::string OptStr(const std::optional<std::u16string>& text) { return text ? Str(*text) : std::string("null"); }

const char* Bool(bool b) { return b ? "true" : "false"; }

// The 8-byte buffer fits "0x", four digits and the terminator, because the value is 16 bits; 0x2AB
// prints as "0x02AB".
std::string Hex4(std::uint16_t v) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "0x%04X", static_cast<unsigned>(v));
    return buffer;
}

// Windows paths compare without case (ASCII letters are enough for the
// paths the driver writes itself).
bool SamePath(std::u16string_view a, std::u16string_view b) {
    // Only ASCII letters fold, and any separator matches any other, so on Windows "C:/A" equals
    // "c:\a".
    auto fold = [](char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c - u'A' + u'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char16_t x, char16_t y) {
               return fold(x) == fold(y) || (IsSeparator(x) && IsSeparator(y));
           });
}

// A Run entry's program: the text in quotes, or all of an unquoted entry.
std::u16string_view RunEntryProgram(std::u16string_view data) {
    // An opening quote without a closing one yields everything after it. An unquoted entry with
    // arguments is returned whole, so it never matches a bare program path.
    if (!data.empty() && data.front() == u'"') {
        data.remove_prefix(1);
        const std::size_t end = data.find(u'"');
        return data.substr(0, end);
    }
    return data;
}

// The registry key of a settings section below the main key, as the hotkey
// companion library forms it (leading and trailing backslashes ignored).
std::u16string SectionKey(std::u16string_view mainKey, std::u16string_view section) {
    while (!mainKey.empty() && mainKey.front() == u'\\') mainKey.remove_prefix(1);
    while (!mainKey.empty() && mainKey.back() == u'\\') mainKey.remove_suffix(1);
    // A main key of "\Software\Q\" with section "Settings" gives "Software\Q\Settings"; an empty
    // main key gives the section alone.
    std::u16string key(mainKey);
    if (!key.empty()) key += u'\\';
    key += section;
    return key;
}

// `room` is passed to ReadUserValue as the length limit for the stored value, terminator included.
struct Setting {
    std::u16string_view section;
    std::u16string_view name;
    std::size_t room;
    std::optional<std::u16string> defaultText;  // nullopt: the driver falls back to what it read elsewhere
};

// Collects the top-level members of one JSON object: the first member opens the brace, and each
// later member is separated by a comma and a new line with a two-space indent.
class Report {
public:
    void Member(std::string_view name, const std::string& json) {
        m_out += m_out.empty() ? "{\n  \"" : ",\n  \"";
        m_out += name;
        m_out += "\": ";
        m_out += json;
    }
    std::string Finish() { return m_out + "\n}\n"; }

private:
    std::string m_out;
};

// An empty path counts as missing without asking the system. The check reads the file through
// OpenablePath, as the driver's readers do.
std::string LanguageMember(IDiagSystem& system, const std::u16string& path, bool bFromRegistry) {
    std::string out = "{\"path\": " + Str(path) + ", \"from\": " + (bFromRegistry ? "\"registry\"" : "\"default\"");
    const bool present = !path.empty() && system.Exists(path);
    out += std::string(", \"present\": ") + Bool(present);
    if (present) {
        const lang::LanguageCheckResult check = lang::CheckLanguageFile(system.OpenablePath(path));
        out += std::string(", \"ok\": ") + Bool(check.bOk) + ", \"problems\": [";
        for (std::size_t i = 0; i < check.problems.size(); ++i) out += (i ? ", " : "") + Str(check.problems[i]);
        out += "]";
    } else {
        out += ", \"ok\": false, \"problems\": [\"the language file is missing: the driver shows its English texts\"]";
    }
    return out + "}";
}

// Produces members without braces, so that callers can wrap them or append further members.
std::string BoardJson(const device::CatalogueItem& item) {
    return "\"vid\": \"" + Hex4(item.vendorId) + "\", \"pid\": \"" + Hex4(item.productId) + "\", \"family\": \"" +
           (item.deviceFamily == 0 ? "ZN" : "YL") + "\", \"wireless\": " + Bool(item.wireless);
}

std::string CatalogueMember(const std::u16string& path, bool present, bool loaded,
                            const std::vector<device::CatalogueItem>& items) {
    std::string out = "{\"path\": " + Str(path) + ", \"present\": " + Bool(present) + ", \"loaded\": " + Bool(loaded) +
                      ", \"boards\": [";
    for (std::size_t i = 0; i < items.size(); ++i) out += (i ? ", {" : "{") + BoardJson(items[i]) + "}";
    out += "]";
    // Only the first matching problem is reported, in the order missing, not loaded, then no
    // boards.
    if (!present) {
        out += ", \"problem\": \"the catalogue is missing: the driver looks for no board\"";
    } else if (!loaded) {
        out += ", \"problem\": \"the catalogue does not load: the driver looks for no board\"";
    } else if (items.empty()) {
        out += ", \"problem\": \"the catalogue names no board: the driver looks for none\"";
    }
    return out + "}";
}

// The HID interfaces present, and for each catalogue board found among
// them, its interfaces.
std::string HidMember(const std::optional<std::vector<HidInterfaceInfo>>& hid,
                      const std::vector<device::CatalogueItem>& items) {
    // A system that cannot list devices reports nulls instead of an empty list.
    if (!hid) return "{\"listed\": false, \"interfaces\": null, \"boards\": null}";
    // "interfaces" counts every interface present, not just those matching a board.
    std::string out = "{\"listed\": true, \"interfaces\": " + std::to_string(hid->size()) + ", \"boards\": [";
    bool firstBoard = true;
    for (const device::CatalogueItem& item : items) {
        std::string interfaces;
        for (const HidInterfaceInfo& info : *hid) {
            // Matching is by vendor and product id only. For an interface that did not open, these
            // ids come from its path.
            if (info.vendorId != item.vendorId || info.productId != item.productId) continue;
            interfaces += interfaces.empty() ? "" : ", ";
            interfaces += "{\"path\": " + Str(info.path) + ", \"opened\": " + Bool(info.bOpened);
            // Report lengths and the role are written only when the lengths were actually read.
            if (info.bCaps) {
                interfaces += ", \"inputReportLength\": " + std::to_string(info.inputReportLength) +
                              ", \"outputReportLength\": " + std::to_string(info.outputReportLength) +
                              ", \"featureReportLength\": " + std::to_string(info.featureReportLength) +
                              // The driver talks to a board through the interface with an output report.
                              ", \"role\": \"" + (info.outputReportLength > 0 ? "command" : "data") + "\"";
            }
            interfaces += "}";
        }
        // Boards with no matching interface are left out of the list.
        if (interfaces.empty()) continue;
        out += firstBoard ? "{" : ", {";
        firstBoard = false;
        out += BoardJson(item) + ", \"interfaces\": [" + interfaces + "]}";
    }
    return out + "]}";
}

std::string ProfilesMember(IDiagSystem& system, std::u16string folder) {
    // The separator is added so that `folder + name` forms a path to a file inside the folder.
    if (!folder.empty() && !IsSeparator(folder.back())) folder += platform::kPathSeparator;
    const bool present = !folder.empty() && system.Exists(folder);
    std::string out = "{\"folder\": " + (folder.empty() ? std::string("null") : Str(folder)) +
                      ", \"present\": " + Bool(present) + ", \"calibration\": [";
    std::vector<std::u16string> names;
    if (present) {
        // Directories are skipped, and the names are sorted so the output order does not depend on
        // the listing order.
        for (const auto& entry : system.ListFiles(folder, u"*.pif")) {
            if (!entry.bDirectory) names.push_back(entry.name);
        }
        std::sort(names.begin(), names.end());
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        // A failed read gives an empty span, so ReadProfile still runs, but its reason is replaced
        // by "cannot be read".
        const auto bytes = system.ReadFile(folder + names[i], calibration::kProfileFileSize);
        const std::string_view view = bytes ? std::string_view(*bytes) : std::string_view();
        const calibration::ProfileReading reading = calibration::ReadProfile(
            std::span(reinterpret_cast<const std::uint8_t*>(view.data()), view.size()));
        out += i ? ", " : "";
        out += "{\"file\": " + Str(names[i]) + ", \"valid\": " + Bool(reading.valid);
        if (reading.valid) {
            out += ", \"screen\": [" + std::to_string(reading.run.screenCx) + ", " +
                   std::to_string(reading.run.screenCy) + "], \"points\": " + std::to_string(reading.run.pointCount);
        } else {
            out += ", \"reason\": " + Str(std::string_view(bytes ? reading.reason : "the file cannot be read"));
        }
        out += "}";
    }
    out += "], \"hotkeys\": [";
    // Each of the two families is checked. When the folder is missing, no read is tried, and
    // "present" means only that the read succeeded.
    for (int family = 0; family < 2; ++family) {
        const std::u16string name(hotkeys::HotkeyProfileName(family));
        const auto bytes = present ? system.ReadFile(folder + name, hotkeys::kHotkeyProfileSize) : std::nullopt;
        const bool valid = bytes && hotkeys::DecodeHotkeyProfile(*bytes).has_value();
        out += family ? ", " : "";
        out += "{\"file\": " + Str(name) + ", \"present\": " + Bool(bytes.has_value()) + ", \"valid\": " + Bool(valid) +
               "}";
    }
    return out + "]}";
}

}  // namespace

// Works on a lowercased copy, so "VID_" matches too. It takes the first occurrence of each tag and
// at most four characters after it, or fewer at the end of the path; a missing tag gives 0.
void IdsFromDevicePath(std::u16string_view path, std::uint16_t& vendorId, std::uint16_t& productId) {
    auto idAfter = [&](std::u16string_view tag) -> std::uint16_t {
        std::u16string lower(path);
        for (char16_t& c : lower) {
            if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
        }
        const std::size_t at = lower.find(tag);
        if (at == std::u16string::npos) return 0;
        return device::ParseCatalogueId(std::u16string_view(lower).substr(at + tag.size(), 4));
    };
    vendorId = idAfter(u"vid_");
    productId = idAfter(u"pid_");
}

// An empty folder argument means the folder of the running module; otherwise the given folder gets
// a trailing separator if it has none.
std::u16string DriverFolder(IDiagSystem& system, std::u16string_view folder) {
    if (folder.empty()) return platform::FolderOf(system.ModulePath());
    std::u16string result(folder);
    if (!IsSeparator(result.back())) result += platform::kPathSeparator;
    return result;
}

std::string DiagnosticsReport(IDiagSystem& system, std::u16string_view folderArg, std::u16string_view profileFolder) {
    const std::u16string folder = DriverFolder(system, folderArg);
    Report report;
    report.Member("folder", Str(folder));

    const std::u16string exe = platform::InFolder(folder, kDriverExe);
    const bool exePresent = system.Exists(exe);
    // The file version is asked for only when the executable exists, so a missing driver reports
    // null.
    const auto version = exePresent ? system.GetFileVersion(exe) : std::nullopt;
    std::string driver = "{\"path\": " + Str(exe) + ", \"present\": " + Bool(exePresent) + ", \"version\": ";
    if (version) {
        driver += "\"" + std::to_string(version->major) + "." + std::to_string(version->minor) + "." +
                  std::to_string(version->build) + "." + std::to_string(version->revision) + "\"";
    } else {
        driver += "null";
    }
    report.Member("driver", driver + "}");

    // The main key and Run value name are read whether or not the profile-system lines could be
    // read.
    const bool profileSys = app::ReadProfileLines(system, folder).has_value();
    const std::u16string mainKey = app::ReadMainRegKey(system, folder);
    const std::u16string runName = app::ReadRunValueName(system, folder);
    report.Member("profileSys", "{\"path\": " + Str(platform::InFolder(folder, app::kProfileSysFile)) +
                                    ", \"present\": " + Bool(profileSys) + ", \"mainKey\": " + Str(mainKey) +
                                    ", \"runValueName\": " + Str(runName) + "}");

    const bool registry = system.HasRegistry();
    report.Member("registry", registry ? "\"read\"" : "\"not on this system: every setting shows its default\"");

    const std::u16string defaultLanguage = platform::InFolder(folder, app::kDefaultLanguageFile);
    // Each entry's default is what the driver uses when the registry has no value; nullopt
    // defaults print as null.
    const Setting settings[] = {
        {app::kSettingsSection, app::kLanguageFilePathValue, app::IHotkeyLibrary::kLanguagePathRoom, defaultLanguage},
        {app::kSettingsSection, app::kEnableHotkeyValue, app::IHotkeyLibrary::kSettingRoom, u"1"},
        {app::kSettingsSection, app::kAutoRunValue, app::IHotkeyLibrary::kSettingRoom, u"1"},
        {app::kSettingsSection, u"WhiteboardWidth", app::IHotkeyLibrary::kSettingRoom, std::nullopt},
        {app::kSettingsSection, u"WhiteboardHeight", app::IHotkeyLibrary::kSettingRoom, std::nullopt},
        {hotkeys::kHotkeySection, hotkeys::kHotkeyButtonSizeValue, app::IHotkeyLibrary::kSettingRoom, std::nullopt},
    };
    std::string values = "{";
    std::optional<std::u16string> languagePath;
    for (const Setting& s : settings) {
        const std::u16string key = SectionKey(mainKey, s.section);
        const auto stored = system.ReadUserValue(key, s.name, s.room);
        // Only the registry value is kept here; the language member applies the default itself and
        // reports where the path came from.
        if (s.name == app::kLanguageFilePathValue) languagePath = stored;
        // A size above 1 means something has been written after the opening brace.
        values += values.size() > 1 ? ", " : "";
        std::u16string name(s.section);
        name += u'\\';
        name += s.name;
        values += Str(name) + ": {\"from\": " + (stored ? "\"registry\"" : "\"default\"") +
                  ", \"value\": " + OptStr(stored ? stored : s.defaultText) + "}";
    }
    report.Member("settings", values + "}");

    const auto runData = system.ReadRunValue(runName);
    std::string run = "{\"name\": " + Str(runName) + ", \"present\": " + Bool(runData.has_value()) +
                      ", \"data\": " + OptStr(runData) + ", \"startsThisDriver\": ";
    // When there is no Run entry, "startsThisDriver" is null rather than false.
    run += runData ? Bool(SamePath(RunEntryProgram(*runData), exe)) : "null";
    report.Member("runEntry", run + "}");

    const auto easiteachFolder = system.ReadAppPath(app::kEasiteachAppPathsKey, app::kEasiteachPathValue);
    const std::u16string program = easiteachFolder ? app::AutomationProgramIn(*easiteachFolder) : std::u16string();
    // The program counts as found only when App Paths gives a folder and the program inside it
    // exists.
    const bool programPresent = !program.empty() && system.Exists(program);
    std::string easiteach = "{\"found\": " + std::string(Bool(programPresent)) +
                            ", \"appPathsFolder\": " + OptStr(easiteachFolder) + ", \"program\": " +
                            (program.empty() ? std::string("null") : Str(program));
    if (!programPresent) easiteach += ", \"problem\": \"the driver exits at start: Easiteach's automation program was not found\"";
    report.Member("easiteach", easiteach + "}");

    const std::u16string cataloguePath = platform::InFolder(folder, kCatalogueFile);
    const bool cataloguePresent = system.Exists(cataloguePath);
    bool catalogueLoaded = false;
    // The catalogue is parsed only when the file exists, and it is opened through OpenablePath as
    // the driver would open it.
    const auto items = cataloguePresent ? device::ReadDeviceCatalogue(system.OpenablePath(cataloguePath), &catalogueLoaded)
                                        : std::vector<device::CatalogueItem>{};
    report.Member("catalogue", CatalogueMember(cataloguePath, cataloguePresent, catalogueLoaded, items));
    // HidInterfaces is called once here, and the board matching uses the catalogue items read just
    // above.
    report.Member("hid", HidMember(system.HidInterfaces(), items));

    report.Member("language", LanguageMember(system, languagePath.value_or(defaultLanguage), languagePath.has_value()));

    // A given profile folder overrides the default. Otherwise it is the documents folder plus
    // "QXHotkey", or empty, and so reported as null, when the documents folder is unknown.
    std::u16string profiles(profileFolder);
    if (profiles.empty()) {
        const std::u16string documents = system.DocumentsFolder();
        if (!documents.empty()) profiles = documents + std::u16string(kProfileFolderName);
    }
    report.Member("profiles", ProfilesMember(system, profiles));
    return report.Finish();
}

std::string RemoveRunEntry(IDiagSystem& system, std::u16string_view folderArg, std::u16string_view upgradeCode,
                           std::u16string_view product, bool& removed) {
    const std::u16string folder = DriverFolder(system, folderArg);
    const std::u16string name = app::ReadRunValueName(system, folder);
    const std::u16string exe = platform::InFolder(folder, kDriverExe);
    const auto data = system.ReadRunValue(name);
    const bool ours = data && SamePath(RunEntryProgram(*data), exe);
    // An empty upgrade code skips the installer query, so the run is never treated as an upgrade.
    const bool upgrading = !upgradeCode.empty() && system.OtherRelatedProductInstalled(upgradeCode, product);
    const bool remove = ours && !upgrading;
    // DeleteRunValue is called only when removal is due; when nothing is to be removed, `removed`
    // is true, while the JSON "removed" is true only after an actual deletion.
    removed = !remove || system.DeleteRunValue(name);
    return "{\"name\": " + Str(name) + ", \"data\": " + OptStr(data) + ", \"startsThisDriver\": " + Bool(ours) +
           ", \"upgrading\": " + Bool(upgrading) + ", \"removed\": " + Bool(remove && removed) + "}\n";
}

}  // namespace qx::tool
