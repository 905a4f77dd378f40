// qxtool diag and run-entry over a fake system: where each setting came
// from, whether the Run entry starts this driver, Easiteach, the boards
// among the HID devices present, and when the installer's Run-entry removal
// deletes and when it keeps.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

#include "Diagnostics.h"
#include "platform/Paths.h"
#include "platform/Unicode.h"

namespace qx::tool {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// Turns the UTF-8 text of the test tables into the UTF-16 that IDiagSystem takes.
std::u16string U(std::string_view utf8) { return unicode::Utf8ToUtf16(utf8); }

// The driver folder "\qx\" with the separator of the platform the test runs on.
const std::u16string kFolder = platform::InFolder(u"", u"\\qx\\");
// The driver path that Run-entry data is compared against; ModulePath places qxtool.exe in the
// same folder.
const std::u16string kDriverExe = kFolder + u"QXHotkey.exe";

// An in-memory IDiagSystem whose maps and optionals a test fills before it calls DiagnosticsReport
// or RemoveRunEntry; the tests here use it from one thread, so it takes no locks.
class FakeDiagSystem final : public IDiagSystem {
public:
    std::u16string ModulePath() override { return kFolder + u"qxtool.exe"; }
    // An unknown path gives nullopt, and a stored text longer than maxBytes comes back cut to its
    // first maxBytes bytes.
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override {
        const auto it = files.find(std::u16string(path));
        if (it == files.end()) return std::nullopt;
        return it->second.substr(0, maxBytes);
    }
    // A path exists when it has stored contents or an openable mapping, so the catalogue, which is
    // registered only in `openable`, also counts as present.
    bool Exists(std::u16string_view path) override {
        return files.count(std::u16string(path)) || openable.count(std::u16string(path));
    }
    std::vector<platform::FileEntry> ListFiles(std::u16string_view, std::u16string_view) override { return {}; }
    std::optional<platform::FileVersion> GetFileVersion(std::u16string_view) override { return std::nullopt; }
    bool HasRegistry() override { return true; }
    // Joins key and name with '|' to match how tests fill userValues: key "Software\Acme\Settings"
    // with name "AutoRun" finds "Software\Acme\Settings|AutoRun".
    std::optional<std::u16string> ReadUserValue(std::u16string_view key, std::u16string_view name,
                                                std::size_t) override {
        std::u16string full(key);
        full += u'|';
        full += name;
        const auto it = userValues.find(full);
        return it == userValues.end() ? std::nullopt : std::optional(it->second);
    }
    std::optional<std::u16string> ReadRunValue(std::u16string_view name) override {
        const auto it = runValues.find(std::u16string(name));
        return it == runValues.end() ? std::nullopt : std::optional(it->second);
    }
    // Records every attempt before it checks bDeleteWorks, so a test can tell a failed delete
    // apart from no delete at all; the value is erased only when the delete succeeds.
    bool DeleteRunValue(std::u16string_view name) override {
        deleted.insert(std::u16string(name));
        if (!bDeleteWorks) return false;
        runValues.erase(std::u16string(name));
        return true;
    }
    // Every program and value name gets the same folder, so one field controls the Easiteach
    // lookup.
    std::optional<std::u16string> ReadAppPath(std::u16string_view, std::u16string_view) override {
        return easiteachFolder;
    }
    std::u16string DocumentsFolder() override { return {}; }
    // Maps a path to a real file on disk for readers that open files themselves; a path with no
    // mapping comes back unchanged.
    std::u16string OpenablePath(std::u16string_view path) override {
        const auto it = openable.find(std::u16string(path));
        return it == openable.end() ? std::u16string(path) : it->second;
    }
    bool OtherRelatedProductInstalled(std::u16string_view, std::u16string_view) override { return bOtherProduct; }
    std::optional<std::vector<HidInterfaceInfo>> HidInterfaces() override { return hid; }

    std::map<std::u16string, std::string> files;
    std::map<std::u16string, std::u16string> openable;  // path -> a real file the core readers open
    std::map<std::u16string, std::u16string> userValues;  // "key|name" -> text
    std::map<std::u16string, std::u16string> runValues;
    std::set<std::u16string> deleted;
    bool bDeleteWorks = true;
    bool bOtherProduct = false;
    std::optional<std::u16string> easiteachFolder;
    std::optional<std::vector<HidInterfaceInfo>> hid;
};

// The first line of Profile.sys, written with a leading backslash, names the main key whose
// Settings subkey is read, and the third line names the Run value. The Korvel value lies under
// another key, so EnableHotkey falls back to its default.
TEST(DiagnosticsTest, SettingsAreReadBelowTheMainKeyOfProfileSysAndMissingOnesShowTheirDefault) {
    FakeDiagSystem system;
    system.files[platform::InFolder(kFolder, u"Resource\\Profile.sys")] = "\\Software\\Acme\\\r\n1\r\nAcmeRun\r\n";
    system.userValues[u"Software\\Acme\\Settings|AutoRun"] = u"0";
    system.userValues[u"Software\\Acme\\Settings|LanguageFilePath"] = u"C:\\Lang\\de_DE.xml";
    system.userValues[u"Software\\Korvel\\Settings|EnableHotkey"] = u"0";  // another main key: not ours

    const std::string report = DiagnosticsReport(system, u"", u"");
    EXPECT_THAT(report, HasSubstr(R"("Settings\\AutoRun": {"from": "registry", "value": "0"})"));
    EXPECT_THAT(report, HasSubstr(R"("Settings\\EnableHotkey": {"from": "default", "value": "1"})"));
    // A setting whose default has no value shows null.
    EXPECT_THAT(report, HasSubstr(R"("Hotkey\\HotkeyButtonSize": {"from": "default", "value": null})"));
    // The language file the driver would use is the one the setting names.
    EXPECT_THAT(report, HasSubstr(R"("language": {"path": "C:\\Lang\\de_DE.xml", "from": "registry", "present": false)"));
    // The Run entry is looked up under the name taken from Profile.sys; runValues is empty here,
    // so the entry is absent.
    EXPECT_THAT(report, HasSubstr(R"("runEntry": {"name": "AcmeRun", "present": false)"));
}

TEST(DiagnosticsTest, RunEntryIsJudgedByTheProgramItStarts) {
    struct Case {
        const char* data;
        const char* expected;
    };
    const std::string here = unicode::Utf16ToUtf8(kDriverExe);
    std::string upper = here;
    // Uppercasing the whole path checks that the comparison ignores case; each char goes through
    // unsigned char so that toupper never sees a negative value.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // A missing value gives null for startsThisDriver, while empty data or data naming another
    // path gives false.
    const Case cases[] = {
        {nullptr, R"("present": false, "data": null, "startsThisDriver": null)"},
        {"", R"("startsThisDriver": false)"},
        {"\"C:\\Old\\QXHotkey.exe\"", R"("startsThisDriver": false)"},
    };
    for (const Case& c : cases) {
        FakeDiagSystem system;
        if (c.data) system.runValues[u"QXHotkeyDriver"] = U(c.data);
        EXPECT_THAT(DiagnosticsReport(system, u"", u""), HasSubstr(c.expected)) << (c.data ? c.data : "(none)");
    }
    // The quoted path, the quoted uppercase path and the bare path must all count as this driver.
    for (const std::string& data : {"\"" + here + "\"", "\"" + upper + "\"", here}) {
        FakeDiagSystem system;
        system.runValues[u"QXHotkeyDriver"] = U(data);
        EXPECT_THAT(DiagnosticsReport(system, u"", u""), HasSubstr(R"("startsThisDriver": true)")) << data;
    }
}

// One fake is used in three steps: no App Paths folder, then a folder without the automation
// program, then the program present in `files`, where Exists sees it.
TEST(DiagnosticsTest, EasiteachIsFoundOnlyWhenItsAutomationProgramExists) {
    FakeDiagSystem system;
    EXPECT_THAT(DiagnosticsReport(system, u"", u""),
                HasSubstr(R"("easiteach": {"found": false, "appPathsFolder": null, "program": null, "problem")"));

    system.easiteachFolder = u"C:\\Easiteach";
    EXPECT_THAT(DiagnosticsReport(system, u"", u""),
                HasSubstr(R"("found": false, "appPathsFolder": "C:\\Easiteach", "program": "C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe", "problem")"));

    // Any contents will do here, because the fake's Exists checks only the map.
    system.files[u"C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe"] = "MZ";
    const std::string report = DiagnosticsReport(system, u"", u"");
    EXPECT_THAT(report, HasSubstr(R"("easiteach": {"found": true, "appPathsFolder": "C:\\Easiteach", "program": "C:\\Easiteach\\LightboxEducation.Easiteach.Automation.exe"})"));
}

TEST(DiagnosticsTest, CatalogueBoardsPresentAreListedWithTheirInterfaces) {
    // The catalogue is written as a real file because it is read through OpenablePath, which maps
    // the expected driver-folder path to this temp file.
    const std::filesystem::path catalogue = std::filesystem::temp_directory_path() / "qx_diag_catalogue.xml";
    {
        std::ofstream out(catalogue, std::ios::binary);
        out << R"(<Device><Item vid="2AB8" pid="0501" type="1" isWireless="0"/>)"
            << R"(<Item vid="1F3A" pid="D214" type="2" isWireless="0"/>)"
            << R"(<Item vid="1F3A" pid="0100" type="2" isWireless="0"/></Device>)";
    }
    FakeDiagSystem system;
    system.openable[platform::InFolder(kFolder, u"HidDevice.xml")] = U(catalogue.string());
    // By the expected JSON, `command` has output length 64 and the role "command", while `data`
    // has output length 0 and the role "data".
    HidInterfaceInfo command{u"cmd", true, 0x2AB8, 0x0501, true, 64, 64, 0};
    HidInterfaceInfo data{u"data", true, 0x2AB8, 0x0501, true, 64, 0, 0};
    HidInterfaceInfo closed{u"\\\\?\\hid#vid_1f3a&pid_d214#1", false, 0x1F3A, 0xD214, false, 0, 0, 0};
    HidInterfaceInfo other{u"mouse", true, 0x845E, 0x0001, true, 8, 0, 0};
    // The interfaces are given in mixed order (command, other, data, closed), yet the report
    // groups command and data under board 2AB8. The count "interfaces": 4 includes the mouse,
    // which matches no catalogue item.
    system.hid = std::vector{command, other, data, closed};

    const std::string report = DiagnosticsReport(system, u"", u"");
    // The temp file is removed right after the report is built, before any check runs.
    std::filesystem::remove(catalogue);
    EXPECT_THAT(report, HasSubstr(R"("catalogue": {"path": ")"));
    // All three catalogue items appear under the catalogue, even though only 0501 and D214 have
    // HID interfaces.
    EXPECT_THAT(report, HasSubstr(R"("present": true, "loaded": true, "boards": [{"vid": "0x2AB8", "pid": "0x0501", "family": "ZN", "wireless": false}, {"vid": "0x1F3A", "pid": "0xD214", "family": "YL", "wireless": false}, {"vid": "0x1F3A", "pid": "0x0100", "family": "YL", "wireless": false}]})"));
    EXPECT_THAT(report, HasSubstr(
        R"("hid": {"listed": true, "interfaces": 4, "boards": [)"
        R"({"vid": "0x2AB8", "pid": "0x0501", "family": "ZN", "wireless": false, "interfaces": [)"
        R"({"path": "cmd", "opened": true, "inputReportLength": 64, "outputReportLength": 64, "featureReportLength": 0, "role": "command"}, )"
        R"({"path": "data", "opened": true, "inputReportLength": 64, "outputReportLength": 0, "featureReportLength": 0, "role": "data"}]}, )"
        R"({"vid": "0x1F3A", "pid": "0xD214", "family": "YL", "wireless": false, "interfaces": [)"
        R"({"path": "\\\\?\\hid#vid_1f3a&pid_d214#1", "opened": false}]}]})"));
    EXPECT_THAT(report, Not(HasSubstr("mouse")));
}

TEST(DiagnosticsTest, DeviceIdsAreReadFromADevicePath) {
    // Both ids start at 1 so the test can see that they were overwritten; a path without a
    // VID_/PID_ part sets both to 0.
    std::uint16_t vid = 1, pid = 1;
    IdsFromDevicePath(u"\\\\?\\HID#VID_2AB8&PID_0501&MI_00#7&1a2b#{4d1e55b2-f16f-11cf-88cb-001111000030}", vid, pid);
    EXPECT_EQ(vid, 0x2AB8);
    EXPECT_EQ(pid, 0x0501);
    IdsFromDevicePath(u"\\\\?\\root#unknown#0000", vid, pid);
    EXPECT_EQ(vid, 0);
    EXPECT_EQ(pid, 0);
}

// A delete is attempted only when the entry starts this driver and no other related product is
// installed; `ok` is false only when an attempted delete fails.
TEST(RemoveRunEntryTest, DeletesOnlyThisDriversEntryAndNotDuringAnUpgrade) {
    struct Case {
        const char* name;
        std::optional<std::u16string> data;
        bool bOtherProduct;
        bool bDeleteWorks;
        bool expectDeleteCalled;
        bool expectOk;
        const char* expectJson;
    };
    const std::u16string ours = u"\"" + kDriverExe + u"\"";
    const Case cases[] = {
        {"this driver's entry", ours, false, true, true, true, R"("startsThisDriver": true, "upgrading": false, "removed": true})"},
        {"another copy's entry", u"\"C:\\Other\\QXHotkey.exe\"", false, true, false, true, R"("startsThisDriver": false, "upgrading": false, "removed": false})"},
        {"no entry", std::nullopt, false, true, false, true, R"("data": null, "startsThisDriver": false, "upgrading": false, "removed": false})"},
        {"an upgrade's removal", ours, true, true, false, true, R"("startsThisDriver": true, "upgrading": true, "removed": false})"},
        {"a failed delete", ours, false, false, true, false, R"("startsThisDriver": true, "upgrading": false, "removed": false})"},
    };
    for (const Case& c : cases) {
        FakeDiagSystem system;
        if (c.data) system.runValues[u"QXHotkeyDriver"] = *c.data;
        system.bOtherProduct = c.bOtherProduct;
        system.bDeleteWorks = c.bDeleteWorks;
        // `ok` starts as the opposite of the expected value, so the check proves that
        // RemoveRunEntry writes it.
        bool ok = !c.expectOk;
        const std::string json = RemoveRunEntry(system, u"", u"{UPGRADE}", u"{PRODUCT}", ok);
        // `deleted` records attempts, so the failed-delete case still counts as a call.
        EXPECT_EQ(system.deleted.count(u"QXHotkeyDriver") == 1, c.expectDeleteCalled) << c.name;
        EXPECT_EQ(ok, c.expectOk) << c.name;
        EXPECT_THAT(json, HasSubstr(c.expectJson)) << c.name;
    }
}

// The third line of Profile.sys names the Run value. With both values present, only SchoolDriver
// is removed and QXHotkeyDriver stays.
TEST(RemoveRunEntryTest, UsesTheValueNameOfProfileSys) {
    FakeDiagSystem system;
    system.files[platform::InFolder(kFolder, u"Resource\\Profile.sys")] = "Software\\Korvel\\\r\n1\r\nSchoolDriver\r\n";
    system.runValues[u"SchoolDriver"] = u"\"" + kDriverExe + u"\"";
    system.runValues[u"QXHotkeyDriver"] = u"\"" + kDriverExe + u"\"";
    bool ok = false;
    RemoveRunEntry(system, u"", u"", u"", ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(system.runValues.count(u"SchoolDriver"), 0u);
    EXPECT_EQ(system.runValues.count(u"QXHotkeyDriver"), 1u);
}

}  // namespace
}  // namespace qx::tool
