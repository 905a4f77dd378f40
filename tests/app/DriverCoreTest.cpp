// The main window's start-up, shutdown and message handlers, driven through
// fake services.
#include "app/DriverCore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "support/FakeServices.h"
#include "app/DriverMessages.h"
#include "lang/LanguageTable.h"
#include "platform/Paths.h"
#include "res/resource.h"
#include "support/TempDir.h"

namespace qx::app {
namespace {

using lang::g_strLanguageFile;
using test::FakeHandle;
using test::Narrow;

// Expected paths below are built from this folder with InFolder, the same helper the code uses, so
// they match however InFolder joins its parts.
const std::u16string kDriverDir = platform::InFolder(u"", u"\\qx\\");
const std::u16string kEasiteachFolder = u"C:\\Easiteach\\";
const std::u16string kAutomationExe = kEasiteachFolder + u"LightboxEducation.Easiteach.Automation.exe";

class DriverCoreTest : public ::testing::Test {
protected:
    // The fixture sets things up so that start-up takes its full path. The App Paths entry names
    // the folder, the automation program exists there, and Profile.sys gives the main registry key
    // on line one and the run value name on line three. Line two is read by neither.
    DriverCoreTest() {
        fakes.registry.appPaths[u"LightboxEducation.Easiteach.Shell.exe|Path"] = kEasiteachFolder;
        fakes.files.existing.insert(kAutomationExe);
        fakes.files.files[platform::InFolder(kDriverDir, u"Resource\\Profile.sys")] =
            "Software\\Korvel\\\r\nignored\r\nQXHotkeyDriver\r\n";
    }
    // g_strLanguageFile is global, so each test resets it here; otherwise one test's language file
    // would carry into the next.
    ~DriverCoreTest() override { g_strLanguageFile.Set(u""); }

    bool Logged(const std::string& entry) const {
        return fakes.log.Contains(entry);
    }
    // Position of `entry` in the log; the log's size when absent.
    std::size_t Position(const std::string& entry) const {
        return fakes.log.Find(entry);
    }

    // fakes is declared before core so it is built first; core takes its services and hotkeys from
    // it in core's initializer.
    test::FakeDriverServices fakes;
    CDriverCore core{fakes.Services(), fakes.Hotkeys()};
};

// Comparing the whole log means any step that is added, dropped or reordered in OnInitDialog fails
// this test. For example, tray and notification registration come before the timer, and the
// library starts last.
TEST_F(DriverCoreTest, StartUpRunsItsStepsInOrder) {
    EXPECT_TRUE(core.OnInitDialog());
    const test::Log expected = {
        "LoadIcon Driver.ico",
        "SetMainRegKey Software\\Korvel\\",
        "SetWindowIcons 257",  // the driver icon replaced the resource icon
        "LoadIcon Connect.ico",
        "LoadIcon DisConnect.ico",
        "SetDriverHwnd",
        "Hide",
        "TrayAdd",
        "RegisterBoardNotification",
        "EnableBoardButtons 0",
        "CreateCalibrationWindow",
        "SetTimer 1000 1500",
        "Post " + std::to_string(WM_SET_AUTORUN) + " 1",
        "StartLibrary",
    };
    EXPECT_EQ(fakes.log, expected);

    EXPECT_EQ(core.Hotkeys().m_strAutomationExe, kAutomationExe);
    EXPECT_EQ(g_pCalibrationDlg.load(), &core);
    // No LanguageFilePath setting exists in the fakes, so the path falls back to Lang\en_US.xml in
    // the driver folder.
    EXPECT_EQ(g_strLanguageFile.Get(), platform::InFolder(kDriverDir, u"Lang\\en_US.xml"));
    EXPECT_FLOAT_EQ(fakes.netShare.value, 15.239f);
    EXPECT_EQ(fakes.netShare.flag, 1);
    EXPECT_EQ(core.m_screenCx, 1024);
    EXPECT_EQ(core.Link().m_calibScreenCy, 768);
    EXPECT_EQ(core.Calibration().m_nCalibPointCount, 9);
    EXPECT_EQ(core.Link().m_dwUsageTick, 5000u);
    EXPECT_EQ(core.m_hRawInputWnd, fakes.rawInput.window);
    EXPECT_EQ(core.m_rawInputMsg, 0xC123u);
    EXPECT_TRUE(core.m_bAutoRun);
    EXPECT_TRUE(core.m_bEnableHotkey);
    EXPECT_FALSE(core.Link().m_bConnected);
    EXPECT_EQ(core.m_hDevNotify, fakes.window.notify);
    // Settings are read from "Settings" with family 0; the whiteboard size
    // with the selector of the board family (2: ZN, the family before any
    // board is known).
    ASSERT_FALSE(fakes.hotkeyLibrary.Queries().empty());
    // Each settings query is checked. Those whose name starts with Settings/Whiteboard must use
    // family 2, and all others must use family 0. Exactly two whiteboard queries are expected:
    // width and height.
    int whiteboardQueries = 0;
    for (const auto& query : fakes.hotkeyLibrary.Queries()) {
        const bool whiteboard = query.what.rfind("Settings/Whiteboard", 0) == 0;
        whiteboardQueries += whiteboard ? 1 : 0;
        EXPECT_EQ(query.family, whiteboard ? 2 : 0) << query.what;
    }
    EXPECT_EQ(whiteboardQueries, 2);
    // The language file path is the first setting read, with a 2048-unit buffer.
    EXPECT_EQ(fakes.hotkeyLibrary.Queries().front().what, "Settings/LanguageFilePath");
    EXPECT_EQ(fakes.hotkeyLibrary.Queries().front().room, 2048u);
}

// Start-up resets the gestures and reads the whiteboard size the last
// calibration stored, for the hit test.
TEST_F(DriverCoreTest, StartUpResetsGesturesAndLoadsTheWhiteboardSize) {
    fakes.hotkeyLibrary.Set(u"Settings", u"WhiteboardWidth", u"3324");
    fakes.hotkeyLibrary.Set(u"Settings", u"WhiteboardHeight", u"2299");
    hotkeys::GestureState& gesture = core.Hotkeys().m_gesture;
    // The gesture fields are filled with non-initial values so that the reset is visible; counter
    // values of 0 and mode/step of 1 after start-up can only come from OnInitDialog.
    gesture = {2, 2, 5, 6, {7, 8}};
    ASSERT_TRUE(core.OnInitDialog());
    EXPECT_EQ(gesture.mode, 1);
    EXPECT_EQ(gesture.step, 1);
    EXPECT_EQ(gesture.counter1, 0);
    EXPECT_EQ(gesture.counter2, 0);
    EXPECT_EQ(core.Hotkeys().m_nWhiteboardWidth, 3324);
    EXPECT_EQ(core.Hotkeys().m_nWhiteboardHeight, 2299);
}

// bFileThere is false in both cases. The App Paths lookup fails in one, and in the other the
// folder is found but the program file is absent. Either way the driver must warn and quit.
TEST_F(DriverCoreTest, WithoutAutomationProgramItWarnsAndQuitsBeforeAnyTimerOrLibrary) {
    struct Case {
        const char* what;
        bool bAppPaths;
        bool bFileThere;
    } cases[] = {{"no App Paths entry", false, false}, {"program file missing", true, false}};
    for (const Case& c : cases) {
        test::FakeDriverServices local;
        if (c.bAppPaths) local.registry.appPaths[u"LightboxEducation.Easiteach.Shell.exe|Path"] = kEasiteachFolder;
        if (c.bFileThere) local.files.existing.insert(kAutomationExe);
        // A fresh set of fakes is used per case so that the fixture's own App Paths entry and
        // program file don't leak in.
        CDriverCore driver(local.Services(), local.Hotkeys());
        // OnInitDialog still reports success; the quit is requested by posting, not by its return
        // value.
        EXPECT_TRUE(driver.OnInitDialog()) << c.what;
        const std::vector<std::string> lines = local.log.Lines();
        const auto message =
            std::find(lines.begin(), lines.end(), "Message Warning: QX is not install.Driver will now exit.");
        ASSERT_NE(message, lines.end()) << c.what;
        // The message box comes after the tray icon and is the last thing
        // before the quit message; nothing else starts.
        EXPECT_LT(std::find(lines.begin(), lines.end(), "TrayAdd"), message) << c.what;
        const std::vector<std::string> tail(message + 1, lines.end());
        // PostQuit 0 must be the only step after the warning: no timer, no auto-run post, no
        // library start.
        EXPECT_EQ(tail, std::vector<std::string>{"PostQuit 0"}) << c.what;
        EXPECT_TRUE(local.ui.Posted().empty()) << c.what;

        // The normal shutdown then removes the icon again.
        driver.ShutdownBeforeWindow();
        EXPECT_EQ(local.log.back(), "TrayDelete");
    }
}

// The warning text comes from NoQX/Error in the language file named by the LanguageFilePath
// setting. Clearing the existing files removes the automation program, so the warning path is
// taken.
TEST_F(DriverCoreTest, NoQxMessageComesFromTheLanguageFile) {
    test::TempDir dir;
    const std::u16string file = dir.Write("fr.xml", "<L><NoQX><Error>QX manque.</Error></NoQX></L>");
    fakes.hotkeyLibrary.Set(u"Settings", u"LanguageFilePath", file);
    fakes.files.existing.clear();
    core.OnInitDialog();
    EXPECT_TRUE(Logged("Message Warning: QX manque."));
}

// Only an absent value or exactly "1" turns auto-run on: "1 ", "yes" and the empty string do not.
// The WM_SET_AUTORUN post with wParam 1 happens exactly when auto-run is on.
TEST_F(DriverCoreTest, AutoRunAndEnableHotkeySettingsAtStart) {
    struct Case {
        std::optional<std::u16string> autoRun;
        bool bPostsAutoRun;
    } autoRunCases[] = {
        {std::nullopt, true}, {u"1", true}, {u"0", false}, {u"yes", false}, {u"1 ", false}, {u"", false},
    };
    // Each case builds its own fakes because OnInitDialog posts messages and writes the log, which
    // would otherwise pile up across cases.
    for (const Case& c : autoRunCases) {
        test::FakeDriverServices local;
        local.registry.appPaths[u"LightboxEducation.Easiteach.Shell.exe|Path"] = kEasiteachFolder;
        local.files.existing.insert(kAutomationExe);
        if (c.autoRun) local.hotkeyLibrary.Set(u"Settings", u"AutoRun", *c.autoRun);
        CDriverCore driver(local.Services(), local.Hotkeys());
        driver.OnInitDialog();
        const std::string what = c.autoRun ? "\"" + Narrow(*c.autoRun) + "\"" : "absent";
        EXPECT_EQ(driver.m_bAutoRun, c.bPostsAutoRun) << what;
        EXPECT_EQ(local.ui.Posted().size(), c.bPostsAutoRun ? 1u : 0u) << what;
        if (c.bPostsAutoRun) {
            EXPECT_EQ(local.ui.Posted()[0].message, WM_SET_AUTORUN);
            EXPECT_EQ(local.ui.Posted()[0].wParam, 1u);
        }
    }

    // EnableHotkey is on when absent; otherwise the leading integer decides. "12abc" reads as 12
    // and "  -3" as -3, so both are on. "abc", "" and "-0" give 0, so all are off. A long run of
    // zeros ending in 1 still reads as 1.
    struct HotkeyCase {
        std::optional<std::u16string> text;
        bool bEnabled;
    } hotkeyCases[] = {
        {std::nullopt, true}, {u"1", true}, {u"0", false}, {u"12abc", true}, {u"  -3", true},
        {u"abc", false},      {u"", false}, {u"-0", false}, {u"00000000000000000000001", true},
    };
    for (const HotkeyCase& c : hotkeyCases) {
        test::FakeDriverServices local;
        local.registry.appPaths[u"LightboxEducation.Easiteach.Shell.exe|Path"] = kEasiteachFolder;
        local.files.existing.insert(kAutomationExe);
        if (c.text) local.hotkeyLibrary.Set(u"Settings", u"EnableHotkey", *c.text);
        CDriverCore driver(local.Services(), local.Hotkeys());
        driver.OnInitDialog();
        EXPECT_EQ(driver.m_bEnableHotkey, c.bEnabled) << (c.text ? Narrow(*c.text) : "absent");
    }
}

TEST_F(DriverCoreTest, RawInputLibraryOnlyOnLevelThree) {
    struct Case {
        platform::OsVersionInfo version;
        int level;
    } cases[] = {
        {{6, 2, 9200, true, false}, 3},   // Windows 8 and later as this program sees them
        {{6, 1, 7601, true, false}, 2},   // Windows 7
        {{6, 0, 6002, true, false}, 1},   // Vista
        {{5, 1, 2600, true, false}, 0},   // XP
        {{6, 1, 7601, true, true}, 0},    // a Starter edition
        {{6, 2, 9200, true, true}, 0},
        {{6, 0, 6002, false, false}, 0},  // Server 2008
        {{6, 1, 7601, false, false}, 2},  // Server 2008 R2 SP1
        {{6, 2, 9200, false, false}, 3},
    };
    for (const Case& c : cases) {
        // The generation is checked directly first, so a mismatch below can be told apart from a
        // wrong mapping.
        EXPECT_EQ(platform::OsGenerationOf(c.version), c.level)
            << c.version.major << "." << c.version.minor << "." << c.version.build;
        test::FakeDriverServices local;
        local.registry.appPaths[u"LightboxEducation.Easiteach.Shell.exe|Path"] = kEasiteachFolder;
        local.files.existing.insert(kAutomationExe);
        local.os.version = c.version;
        CDriverCore driver(local.Services(), local.Hotkeys());
        driver.OnInitDialog();
        // Shutdown is run as well, to prove that ShutdownLibrary is called exactly when
        // StartLibrary was, and never otherwise.
        driver.ShutdownBeforeWindow();
        const bool bStarted = local.log.Count("StartLibrary") == 1;
        const bool bShutDown = local.log.Count("ShutdownLibrary") == 1;
        EXPECT_EQ(bStarted, c.level == 3);
        EXPECT_EQ(bShutDown, c.level == 3);
        EXPECT_EQ(driver.m_hRawInputWnd, c.level == 3 ? local.rawInput.window : nullptr);
    }
}

TEST_F(DriverCoreTest, MissingIconFilesFallBackToTheWindowIcon) {
    // The core is preset to the resource icon's handle; when Driver.ico fails to load, this is
    // what stays in m_hIcon and goes to the window.
    core.m_hIcon = FakeHandle(0x5);  // the resource icon
    fakes.window.missingIcons = {"Driver.ico", "Connect.ico"};
    core.OnInitDialog();
    EXPECT_EQ(core.m_hIcon, FakeHandle(0x5));
    EXPECT_TRUE(Logged("SetWindowIcons 5"));
    ASSERT_FALSE(fakes.tray.Records().empty());
    // Connect.ico is missing, so the first tray record falls back to the window icon as well.
    EXPECT_EQ(fakes.tray.Records()[0].icon, FakeHandle(0x5));  // only one status icon loaded
}

TEST_F(DriverCoreTest, ShutdownRunsInOrderAndReleasesWhatWasTaken) {
    core.OnInitDialog();
    // The device is marked open and reading is flagged, so shutdown has something to stop and
    // close.
    test::MarkOpen(core.Link().m_hidDevice);
    core.Link().m_bReading = true;
    // Start-up steps are cleared so that only the shutdown and release steps are compared.
    fakes.log.clear();
    core.ShutdownBeforeWindow();
    core.ReleaseAfterWindow();
    // The usage record of the (not yet identified) board is kept on the way out.
    const test::Log expected = {
        "ShutdownLibrary",
        "WriteRegKey WhiteBoard/000000000000000000000000=" + std::string(120, '0'),
        "Sleep 100", "TrayDelete", "UnregisterBoardNotification",
        "DestroyIcon 257", "DestroyIcon 258", "DestroyIcon 259",
    };
    // The order is: library shutdown, then the usage record under the all-zero board id, then a
    // 100 ms sleep, tray removal and unregistering the notification. ReleaseAfterWindow then
    // destroys the three handles the fake gave the icons loaded at start.
    EXPECT_EQ(fakes.log, expected);
    EXPECT_FALSE(core.Link().m_bReading);
    EXPECT_FALSE(core.Link().m_hidDevice.IsUsable());
    EXPECT_EQ(core.m_hDevNotify, nullptr);
    EXPECT_EQ(core.m_hIconDriver, nullptr);

    // Nothing is released twice, and a failed registration is not undone.
    fakes.log.clear();
    // A second release must log nothing: handles are cleared once released, so nothing is
    // destroyed or unregistered twice.
    core.ReleaseAfterWindow();
    EXPECT_TRUE(fakes.log.empty());
}

// OnSetAutoRun returns 1 in each case here. With 1 it stores the quoted module path under the run
// value name and writes Settings/AutoRun "1"; otherwise it deletes that value and writes "0".
TEST_F(DriverCoreTest, SetAutoRunWritesQuotedPathOrDeletesTheEntry) {
    EXPECT_EQ(core.OnSetAutoRun(1), 1);
    EXPECT_EQ(fakes.registry.runValues[u"QXHotkeyDriver"], u"\"" + fakes.files.modulePath + u"\"");
    EXPECT_EQ(fakes.hotkeyLibrary.Get(u"Settings", u"AutoRun"), u"1");
    EXPECT_TRUE(core.m_bAutoRun);

    EXPECT_EQ(core.OnSetAutoRun(0), 1);
    EXPECT_EQ(fakes.registry.runValues.count(u"QXHotkeyDriver"), 0u);
    EXPECT_EQ(fakes.hotkeyLibrary.Get(u"Settings", u"AutoRun"), u"0");
    EXPECT_FALSE(core.m_bAutoRun);

    // Deleting an absent entry is fine; any value but 1 means off.
    EXPECT_EQ(core.OnSetAutoRun(2), 1);
    EXPECT_FALSE(core.m_bAutoRun);
    EXPECT_EQ(fakes.hotkeyLibrary.Get(u"Settings", u"AutoRun"), u"0");
}

// When the Run key cannot be opened, neither m_bAutoRun nor the AutoRun setting changes, though
// the handler still returns 1.
TEST_F(DriverCoreTest, SetAutoRunChangesNothingWhenTheRunKeyIsUnavailable) {
    fakes.registry.bRunKeyAvailable = false;
    core.m_bAutoRun = true;
    EXPECT_EQ(core.OnSetAutoRun(0), 1);
    EXPECT_TRUE(core.m_bAutoRun);
    EXPECT_FALSE(fakes.hotkeyLibrary.Get(u"Settings", u"AutoRun").has_value());
}

// The run value name is line three of Profile.sys, split on either CRLF or LF. Without the file it
// defaults to QXHotkeyDriver; with fewer than three lines it is empty, which writes the key's
// unnamed value.
TEST_F(DriverCoreTest, RunValueNameComesFromLineThreeOfProfileSys) {
    const std::u16string profile = platform::InFolder(kDriverDir, u"Resource\\Profile.sys");
    struct Case {
        std::optional<std::string> content;
        const char16_t* name;
    } cases[] = {
        {std::nullopt, u"QXHotkeyDriver"},  // no file
        {"Software\\Maker\\\nx\nMyDriver", u"MyDriver"},
        {"Software\\Maker\\\r\nx\r\nMyDriver\r\nmore\r\n", u"MyDriver"},
        {"Software\\Maker\\", u""},  // one line: the unnamed value
        {"", u""},
    };
    for (const Case& c : cases) {
        fakes.files.files.erase(profile);
        if (c.content) fakes.files.files[profile] = *c.content;
        fakes.registry.runValues.clear();
        core.OnSetAutoRun(1);
        // Exactly one run value must be written per call, so the map's first entry is the name
        // that was used.
        ASSERT_EQ(fakes.registry.runValues.size(), 1u);
        EXPECT_EQ(fakes.registry.runValues.begin()->first, c.name) << (c.content ? *c.content : "no file");
    }
}

// Only 0x8000 and 0x8004, the well-known arrival and remove-complete device events, restart the
// 1000 timer at 1500. Query-remove, node changes and remove-pending leave it alone, and every
// event returns true.
TEST_F(DriverCoreTest, DeviceArrivalAndRemovalRestartTheDetectionTimer) {
    struct Case {
        unsigned event;
        bool bRestarts;
    } cases[] = {{0x8000, true}, {0x8004, true}, {0x8001, false}, {0x0007, false}, {0x8003, false}};
    for (const Case& c : cases) {
        fakes.log.clear();
        EXPECT_TRUE(core.OnDeviceChange(c.event));
        EXPECT_EQ(fakes.log.size(), c.bRestarts ? 1u : 0u) << std::hex << c.event;
        if (c.bRestarts) {
            EXPECT_EQ(fakes.log[0], "SetTimer 1000 1500");
        }
    }
}

TEST_F(DriverCoreTest, WirelessIdGoesIntoBothBlocks) {
    // OnSetWirelessId returns 0 and writes the same id into both the receiver and the transmitter
    // block of the shared wireless copy.
    EXPECT_EQ(core.OnSetWirelessId(0x12345678), 0);
    const qx::device::WirelessBlocks blocks = core.Link().m_wirelessShare.Copy();
    EXPECT_EQ(blocks.receiver.WirelessId, 0x12345678u);
    EXPECT_EQ(blocks.transmitter.WirelessId, 0x12345678u);
    // Setting the id leaves the rest of the block, such as Identity, untouched.
    EXPECT_EQ(blocks.receiver.Identity[0], 0);
    // Bytes 28-31 as they stand in memory: the value, unconverted.
    std::uint32_t raw = 0;
    // The id occupies bytes 28 to 31 of the transmitter block in native byte order, with no
    // conversion.
    std::memcpy(&raw, reinterpret_cast<const unsigned char*>(&blocks.transmitter) + 28, 4);
    EXPECT_EQ(raw, 0x12345678u);
}

TEST_F(DriverCoreTest, OutsideCommandsAndKeys) {
    // Outside commands 50001 to 50003 are accepted only with a second argument of 0; a nonzero
    // second argument, or an id just outside the range, is not handled.
    for (unsigned id : {50001u, 50002u, 50003u}) EXPECT_TRUE(core.OnOutsideCommand(id, 0)) << id;
    EXPECT_FALSE(core.OnOutsideCommand(50001, 1));
    EXPECT_FALSE(core.OnOutsideCommand(50000, 0));
    EXPECT_FALSE(core.OnOutsideCommand(50004, 0));

    // SwallowsKey keeps Escape and Return key-downs, a released Space and Alt+F4 (0x0104 with
    // 0x73) from the driver's own windows. Keys aimed at other windows pass through, as do non-key
    // messages such as 0x0200.
    EXPECT_TRUE(CDriverCore::SwallowsKey(kKeyDownMessage, kVirtualKeyEscape, true));
    EXPECT_TRUE(CDriverCore::SwallowsKey(kKeyDownMessage, kVirtualKeyReturn, true));
    EXPECT_TRUE(CDriverCore::SwallowsKey(0x0101, ' ', true));   // Space released on a button clicks it
    EXPECT_TRUE(CDriverCore::SwallowsKey(0x0104, 0x73, true));  // Alt+F4
    EXPECT_FALSE(CDriverCore::SwallowsKey(kKeyDownMessage, kVirtualKeyReturn, false));  // other windows keep theirs
    EXPECT_FALSE(CDriverCore::SwallowsKey(0x0200, 0, true));    // not a key
}

class HotkeyCommandTest : public DriverCoreTest {
protected:
    // Every hotkey test starts with a known language file and the driver's layout, so what reaches
    // the library can be compared exactly.
    HotkeyCommandTest() {
        g_strLanguageFile.Set(u"lang.xml");
        core.Hotkeys().m_hotkeyLayout = kDriverLayout;
    }
    static constexpr hotkeys::CHotkeyLayout kDriverLayout{5, 5, 10, 5, 5, 50, 10, 0};
};

// OnHotkeyCalibration resets the capture index to 0 and passes the size info first. It then opens
// the library dialog with the current language file and device family, handing the library the
// driver's layout.
TEST_F(HotkeyCommandTest, OpensTheLibraryDialogInTheDriverLanguageWithTheDriversLayout) {
    core.Hotkeys().m_nHotkeyCalibIndex = 7;
    core.Link().m_nDeviceFamily = 1;
    core.OnHotkeyCalibration();
    EXPECT_EQ(core.Hotkeys().m_nHotkeyCalibIndex, 0);
    EXPECT_EQ(fakes.log, (test::Log{"SetHotkeSizeInfo", "ShowSettingDlg lang.xml 1"}));
    EXPECT_EQ(fakes.hotkeyLibrary.layout, kDriverLayout);
}

// The dialog is modal, but the tray menu keeps working under it: the command
// can arrive again from inside ShowSettingDlg, in the middle of a capture.
TEST_F(HotkeyCommandTest, ChosenAgainWhileTheDialogIsOpenItOnlyBringsTheDialogToTheFront) {
    core.Link().m_nDeviceFamily = 0;
    // This callback runs inside ShowSettingDlg, so the nested OnHotkeyCalibration call below
    // happens while the first call is still open.
    fakes.hotkeyLibrary.user = [&](hotkeys::CHotkeyLayout& library) {
        core.Hotkeys().m_nHotkeyCalibIndex = 3;  // three hotkeys captured so far
        library.Size = 70;             // taken from the dialog when the capture started
        core.OnHotkeyCalibration();
        // The nested call must not reset the capture index or hand the layout over again; it only
        // logs BringSettingDlgToFront.
        EXPECT_EQ(core.Hotkeys().m_nHotkeyCalibIndex, 3) << "the next captured point would overwrite the first";
        EXPECT_EQ(library.Size, 70) << "the layout was handed to the library again";
        return false;
    };
    core.OnHotkeyCalibration();
    EXPECT_EQ(fakes.log, (test::Log{"SetHotkeSizeInfo", "ShowSettingDlg lang.xml 0", "BringSettingDlgToFront"}));
}

// OK copies the whole eight-field layout back from the library, and Cancel leaves the driver's
// layout as it was.
TEST_F(HotkeyCommandTest, OkHandsEveryConfirmedValueBackAndCancelKeepsTheDriversLayout) {
    const hotkeys::CHotkeyLayout confirmed{9, 8, 12, 7, 6, 70, 8, 3};
    for (const bool ok : {true, false}) {
        // The layout is reset each pass because the OK pass has overwritten it.
        core.Hotkeys().m_hotkeyLayout = kDriverLayout;
        fakes.hotkeyLibrary.user = [&](hotkeys::CHotkeyLayout& library) {
            library = confirmed;
            return ok;
        };
        core.OnHotkeyCalibration();
        EXPECT_EQ(core.Hotkeys().m_hotkeyLayout, ok ? confirmed : kDriverLayout) << (ok ? "OK" : "Cancel");
    }
}

class SettingsCommandTest : public DriverCoreTest {
protected:
    // The settings tests start with a current language file and both switches on, so that changes,
    // or their absence, can be seen.
    SettingsCommandTest() {
        g_strLanguageFile.Set(u"current.xml");
        core.m_bAutoRun = true;
        core.m_bEnableHotkey = true;
    }
};

TEST_F(SettingsCommandTest, OkAppliesLanguageAndHotkeySwitch) {
    fakes.settingDialog.user = [](dialogs::CSettingDialogModel& model) {
        model.m_strLanguageFile = u"chosen.xml";
        model.m_bEnableHotkey = false;
        return true;
    };
    core.OnSettings();
    // The dialog is seeded from the driver's current state before it runs: language file,
    // auto-run, hotkey switch, and connection flag (false here).
    EXPECT_EQ(fakes.settingDialog.seenOnRun.m_strLanguageFile, u"current.xml");
    EXPECT_TRUE(fakes.settingDialog.seenOnRun.m_bAutoRun);
    EXPECT_TRUE(fakes.settingDialog.seenOnRun.m_bEnableHotkey);
    EXPECT_FALSE(fakes.settingDialog.seenOnRun.m_bConnected);
    EXPECT_EQ(g_strLanguageFile.Get(), u"chosen.xml");
    EXPECT_FALSE(core.m_bEnableHotkey);
    // On OK both choices are also written back to Settings, the switch as "0" or "1".
    EXPECT_EQ(fakes.hotkeyLibrary.Get(u"Settings", u"LanguageFilePath"), u"chosen.xml");
    EXPECT_EQ(fakes.hotkeyLibrary.Get(u"Settings", u"EnableHotkey"), u"0");
}

TEST_F(SettingsCommandTest, CancelChangesAndWritesNothing) {
    fakes.settingDialog.user = [](dialogs::CSettingDialogModel& model) {
        model.m_strLanguageFile = u"chosen.xml";
        model.m_bEnableHotkey = false;
        return false;
    };
    core.OnSettings();
    EXPECT_EQ(g_strLanguageFile.Get(), u"current.xml");
    EXPECT_TRUE(core.m_bEnableHotkey);
    // Cancel must write no setting at all and post nothing, including WM_SET_AUTORUN.
    for (const std::string& line : fakes.log.Lines()) EXPECT_NE(line.rfind("WriteRegKey", 0), 0u) << line;
    EXPECT_TRUE(fakes.ui.Posted().empty());
}

// Firmware version, wireless flag and board id are copied into the model only while the board is
// connected. When it is disconnected the model keeps its earlier values, such as firmware 11.
TEST_F(SettingsCommandTest, BoardStateIsHandedOverOnlyWhileConnected) {
    fakes.settingDialog.model.m_nFirmwareVersion = 11;
    core.Link().m_nFirmwareVersion = 23;
    core.Link().m_bWireless = true;
    core.OnSettings();
    EXPECT_EQ(fakes.settingDialog.seenOnRun.m_nFirmwareVersion, 11);  // kept from before
    EXPECT_FALSE(fakes.settingDialog.seenOnRun.m_bWireless);

    core.Link().m_bConnected = true;
    core.Link().m_boardId[0] = 0x1F;
    core.OnSettings();
    EXPECT_TRUE(fakes.settingDialog.seenOnRun.m_bConnected);
    EXPECT_EQ(fakes.settingDialog.seenOnRun.m_nFirmwareVersion, 23);
    EXPECT_TRUE(fakes.settingDialog.seenOnRun.m_bWireless);
    EXPECT_EQ(fakes.settingDialog.seenOnRun.m_boardId[0], 0x1F);
}

// When the dialog is already open, the command only shows it; the model, with whatever the user
// has picked, is not reseeded.
TEST_F(SettingsCommandTest, SecondCommandWhileOpenOnlyShowsTheDialog) {
    fakes.settingDialog.bOpen = true;
    fakes.settingDialog.model.m_strLanguageFile = u"picked in the open dialog.xml";
    core.OnSettings();
    EXPECT_EQ(fakes.log, test::Log{"SettingDialogShow"});
    EXPECT_EQ(fakes.settingDialog.model.m_strLanguageFile, u"picked in the open dialog.xml");
}

}  // namespace
}  // namespace qx::app
