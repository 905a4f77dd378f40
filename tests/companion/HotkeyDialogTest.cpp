// KVHotkey.dll's hotkey-size settings dialog: it shows the layout it was
// given, in the language file's texts; its capture runs from the Start
// button until the driver reports the last hotkey (22), while the report
// readers' calls arrive from other threads; OK hands edited values back.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>

#include "WaitFor.h"
#include "companion/KVHotkey.h"
#include "companion/win/KVHotkeyResource.h"
#include "hotkeys/HotkeyLayout.h"
#include "support/Screenshot.h"
#include "support/TempDir.h"

namespace {

using qx::hotkeys::CHotkeyLayout;
using qx::test::WaitFor;
using qx::test::WindowText;

// Runs ShowSettingDlg on a thread of its own, as the driver's UI thread
// would, and finds the dialog it shows.
class OpenDialog {
public:
    OpenDialog(std::wstring languageFile, int family) : m_state(std::make_shared<State>()) {
        std::thread([state = m_state, languageFile, family] {
            state->threadId = GetCurrentThreadId();
            state->result = ShowSettingDlg(languageFile.empty() ? nullptr : languageFile.c_str(), family);
            state->bDone = true;
        }).detach();
        WaitFor([this] {
            EnumThreadWindows(
                m_state->threadId.load(),
                [](HWND window, LPARAM found) {
                    // The settings dialog, once shown (not an IME or other helper window).
                    if (!IsWindowVisible(window) || !GetDlgItem(window, IDC_HK_CAPTURE)) return TRUE;
                    *reinterpret_cast<HWND*>(found) = window;
                    return FALSE;
                },
                reinterpret_cast<LPARAM>(&m_hWnd));
            return m_hWnd != nullptr;
        });
    }
    // Closes a dialog that a failed test left open; never hangs the run.
    ~OpenDialog() {
        WaitFor([this] {
            if (!m_state->bDone && m_hWnd) PostMessageW(m_hWnd, WM_COMMAND, IDCANCEL, 0);
            return m_state->bDone.load();
        });
    }
    OpenDialog(const OpenDialog&) = delete;
    OpenDialog& operator=(const OpenDialog&) = delete;

    HWND Window() const { return m_hWnd; }
    std::wstring Item(int id) const { return WindowText(GetDlgItem(m_hWnd, id)); }
    void Command(int id) const { SendMessageW(m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
    // Ends the dialog with `id` and returns ShowSettingDlg's result (-2 when
    // it did not return).
    int Close(int id) {
        Command(id);
        if (!WaitFor([this] { return m_state->bDone.load(); })) return -2;
        return m_state->result;
    }
    bool WaitForStatus(const std::wstring& part) const {
        return WaitFor([&] { return Item(IDC_HK_STATUS).find(part) != std::wstring::npos; });
    }

private:
    // Shared with the dialog's thread, which may outlive a failed test.
    struct State {
        std::atomic<DWORD> threadId{0};
        std::atomic<bool> bDone{false};
        std::atomic<int> result{-2};
    };
    std::shared_ptr<State> m_state;
    HWND m_hWnd = nullptr;
};

constexpr CHotkeyLayout kLayout{5, 6, 10, 7, 8, 50, 10, 3};

// A throwaway main key for the settings the dialog stores, removed afterwards.
class ScratchMainKey {
public:
    ScratchMainKey() : m_key(L"Software\\QXHotkeyTest\\" + std::to_wstring(std::random_device{}())) {
        SetMainRegKey(m_key.c_str());
    }
    ~ScratchMainKey() {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_key.c_str());
        RegDeleteKeyW(HKEY_CURRENT_USER, L"Software\\QXHotkeyTest");  // only when empty
    }
    ScratchMainKey(const ScratchMainKey&) = delete;
    ScratchMainKey& operator=(const ScratchMainKey&) = delete;

    // The button size the driver reads at its next start, as it reads it.
    static std::optional<std::u16string> StoredButtonSize() {
        wchar_t buffer[1024] = {};
        if (!QueryRegKey(L"HotkeyButtonSize", buffer, L"Hotkey", 0)) return std::nullopt;
        return qx::platform::win::FromWide(buffer);
    }

private:
    std::wstring m_key;
};

TEST(HotkeyDialog, CaptureRunsFromStartUntilTheLastHotkeyAndOkKeepsEditedValues) {
    SetHotkeSizeInfo(&kLayout);
    OpenDialog dialog(L"", 1);  // YL board: 10 hotkeys
    ASSERT_NE(dialog.Window(), nullptr) << "no dialog appeared";
    EXPECT_EQ(WindowText(dialog.Window()), L"Hotkey Settings");
    EXPECT_EQ(dialog.Item(IDC_HK_SIZE), L"50");
    EXPECT_EQ(dialog.Item(IDC_HK_CODE), L"3");
    EXPECT_EQ(dialog.Item(IDC_HK_BOARD), L"Hotkeys on this board: 10");
    EXPECT_EQ(ShowSettingDlg(nullptr, 1), 0) << "a second dialog is not opened";

    CalibrationHotkeyIndex(0);  // not capturing yet: ignored
    EXPECT_FALSE(IsCalibrationingHotkey());

    dialog.Command(IDC_HK_CAPTURE);
    EXPECT_TRUE(IsCalibrationingHotkey());
    EXPECT_TRUE(dialog.WaitForStatus(L"Touch hotkey 1 with the pen."));
    EXPECT_EQ(dialog.Item(IDC_HK_CAPTURE), L"Stop capture");

    std::thread reader([] {  // the report reader's side
        CalibrationHotkeyIndex(0);
        CalibrationHotkeyIndex(1);
        CalibrationHotkeyIndex(57);  // not a hotkey index: ignored
    });
    reader.join();
    EXPECT_TRUE(dialog.WaitForStatus(L"Hotkey 2 of 10 captured.")) << qx::test::Utf8(dialog.Item(IDC_HK_STATUS));
    EXPECT_TRUE(dialog.WaitForStatus(L"Touch hotkey 3 with the pen."));
    qx::test::PaintAndSaveScreenshot(dialog.Window(), L"companion_hotkey_dialog_capturing");

    std::thread([] { CalibrationHotkeyIndex(22); }).join();
    EXPECT_FALSE(IsCalibrationingHotkey()) << "22 ends the capture at once";
    EXPECT_TRUE(dialog.WaitForStatus(L"All 10 hotkeys captured."));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog.Window(), IDC_HK_CAPTURE)));

    SetDlgItemTextW(dialog.Window(), IDC_HK_SIZE, L"70");
    SetDlgItemTextW(dialog.Window(), IDC_HK_COUNT, L"25");  // above 10: refused
    SetDlgItemTextW(dialog.Window(), IDC_HK_TOP, L"x1");    // not a number: refused
    EXPECT_EQ(dialog.Close(IDOK), 1);

    CHotkeyLayout expected = kLayout;
    expected.Size = 70;
    CHotkeyLayout layout;
    GetHotkeSizeInfo(&layout);
    EXPECT_EQ(std::memcmp(&layout, &expected, sizeof layout), 0)
        << layout.Top << ' ' << layout.Size << ' ' << layout.Count;
}

// The driver reads the button size at start as "HotkeyButtonSize" n, size
// n x 10: OK stores a changed size there, so that it survives a restart.
TEST(HotkeyDialog, OkStoresAChangedButtonSizeForTheNextStartAndCancelStoresNothing) {
    struct Case {
        const wchar_t* sizeText;
        int button;
        int size;                            // the library's layout afterwards
        std::optional<std::u16string> stored;  // "HotkeyButtonSize" afterwards
    };
    const Case cases[] = {
        {L"70", IDOK, 70, u"7"},
        {L"120", IDOK, 120, u"12"},
        {L"70", IDCANCEL, 50, std::nullopt},
        {L"75", IDOK, 50, std::nullopt},  // not a size the setting can hold: refused
        {L"50", IDOK, 50, std::nullopt},  // unchanged: the layout file's size stays in charge
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(qx::test::Utf8(c.sizeText) + (c.button == IDOK ? " OK" : " Cancel"));
        ScratchMainKey settings;
        SetHotkeSizeInfo(&kLayout);
        OpenDialog dialog(L"", 1);
        ASSERT_NE(dialog.Window(), nullptr) << "no dialog appeared";
        SetDlgItemTextW(dialog.Window(), IDC_HK_SIZE, c.sizeText);
        EXPECT_EQ(dialog.Close(c.button), c.button == IDOK ? 1 : 0);

        CHotkeyLayout layout;
        GetHotkeSizeInfo(&layout);
        EXPECT_EQ(layout.Size, c.size);
        const std::optional<std::u16string> stored = ScratchMainKey::StoredButtonSize();
        EXPECT_EQ(stored, c.stored);
        qx::hotkeys::CIniText noLayoutFile;
        EXPECT_EQ(qx::hotkeys::LoadHotkeyLayout(noLayoutFile, stored).Size, c.stored ? c.size : 50)
            << "the size the driver starts with next time";
    }
}

TEST(HotkeyDialog, WhileOpenItSaysSoAndComesToTheFrontWhenAsked) {
    EXPECT_FALSE(IsSettingDlgOpen());
    BringSettingDlgToFront();  // none open: nothing happens
    SetHotkeSizeInfo(&kLayout);
    OpenDialog dialog(L"", 0);
    ASSERT_NE(dialog.Window(), nullptr) << "no dialog appeared";
    EXPECT_TRUE(IsSettingDlgOpen());

    const HWND other = CreateWindowExW(0, L"STATIC", L"Another program", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50,
                                       300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    SetForegroundWindow(other);
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == other; }));
    BringSettingDlgToFront();
    EXPECT_TRUE(WaitFor([&] { return GetForegroundWindow() == dialog.Window(); }));
    qx::test::PaintAndSaveScreenshot(dialog.Window(), L"companion_hotkey_dialog_in_front");
    DestroyWindow(other);

    EXPECT_EQ(dialog.Close(IDCANCEL), 0);
    EXPECT_FALSE(IsSettingDlgOpen());
}

TEST(HotkeyDialog, TextsComeFromTheLanguageFileAndCancelEndsTheCapture) {
    qx::test::TempDir folder;
    const std::u16string file = folder.Write("fr.xml",
                                             "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                             "<Lang><Tavlo>3</Tavlo><Language>Fran\xC3\xA7" "ais</Language>"
                                             "<Common><OK>Valider</OK><Cancel>Annuler</Cancel></Common>"
                                             "<HotkeyDlg><Title>R\xC3\xA9glage des touches</Title>"
                                             "<Board>Touches sur ce tableau : %1</Board>"
                                             "<Start>D\xC3\xA9marrer</Start></HotkeyDlg></Lang>");
    SetHotkeSizeInfo(&kLayout);
    OpenDialog dialog(qx::platform::win::Wide(file), 0);  // ZN board: 20 hotkeys
    ASSERT_NE(dialog.Window(), nullptr) << "no dialog appeared";
    EXPECT_EQ(WindowText(dialog.Window()), L"R\u00E9glage des touches");
    EXPECT_EQ(dialog.Item(IDC_HK_BOARD), L"Touches sur ce tableau : 20");
    EXPECT_EQ(dialog.Item(IDOK), L"Valider");
    EXPECT_EQ(dialog.Item(IDC_HK_CAPTURE), L"D\u00E9marrer");
    EXPECT_EQ(dialog.Item(IDC_HK_SIZE_LABEL), L"Button size") << "a key the file lacks keeps its English text";
    qx::test::PaintAndSaveScreenshot(dialog.Window(), L"companion_hotkey_dialog_french");

    dialog.Command(IDC_HK_CAPTURE);
    EXPECT_TRUE(IsCalibrationingHotkey());
    SetDlgItemTextW(dialog.Window(), IDC_HK_SIZE, L"99");  // read-only while capturing; Cancel drops it anyway
    EXPECT_EQ(dialog.Close(IDCANCEL), 0);
    EXPECT_FALSE(IsCalibrationingHotkey()) << "closing the dialog ends the capture";
    CHotkeyLayout layout;
    GetHotkeSizeInfo(&layout);
    EXPECT_EQ(layout.Size, kLayout.Size);
}

}  // namespace
