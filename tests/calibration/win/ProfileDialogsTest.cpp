// The profile dialogs under Wine, used as a person uses them: typing a name,
// clicking and double-clicking profiles, deleting. A helper thread plays the
// person (xdotool at the keyboard and mouse) while the test thread runs the
// dialog modally; it notes what it sees, and the test checks that afterwards.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "DriverHarness.h"
#include "WinTestUtil.h"
#include "calibration/ProfileFile.h"
#include "calibration/win/ProfileDialogs.h"
#include "res/resource.h"

namespace qx::calibration::win {
namespace {

using namespace std::chrono_literals;
using wintest::WaitUntil;
using wintest::Xdotool;

// Language files that pick the dialog texts. With kEnglish the tests wait for the captions "User
// Profile Name" and "Select Profile"; with kGerman they wait for "Name des Profils" and "Profil
// wählen".
const std::u16string kEnglish = u"" QX_PROJECT_DATA_DIR_U "/Lang/en_US.xml";
const std::u16string kGerman = u"" QX_PROJECT_DATA_DIR_U "/Lang/de_DE.xml";

// The dialog with `caption` once it is shown and active, so that keys typed
// now reach it; null when it did not come.
HWND WaitForDialog(const wchar_t* caption) {
    // Polls for a standard dialog window (class "#32770") with exactly this caption for up to 10
    // s. It requires the window to be both visible and in the foreground, then waits a further 300
    // ms before returning.
    HWND dialog = nullptr;
    WaitUntil([&] {
        // Each poll repeats the lookup, so the handle returned is the one found by the last try.
        dialog = ::FindWindowW(L"#32770", caption);
        return dialog && ::IsWindowVisible(dialog) && ::GetForegroundWindow() == dialog;
    }, 10s);
    ::Sleep(300);
    return dialog;
}

// IsWindowEnabled returns a BOOL; comparing it with FALSE turns it into a bool for the Seen
// fields.
bool OkEnabled(HWND dialog) { return ::IsWindowEnabled(::GetDlgItem(dialog, IDOK)) != FALSE; }

// Reads at most 255 characters plus the terminator, so longer text is cut. The zeroed buffer makes
// a failed read give an empty string.
std::wstring Text(HWND window) {
    wchar_t text[256] = {};
    ::GetWindowTextW(window, text, 256);
    return text;
}

// The person checks OK at each step: off for an empty name, on after "lab", off again once erased,
// and off for "a:b", where Enter must also leave the dialog open. Then "lab" is typed again and
// Enter pressed, and the returned name must carry ".pif".
TEST(ProfileNameDialog, OkOnlyForAnAcceptableNameAndTheExtensionAppended) {
    // Each flag starts at the opposite of its expected value, so a step the person never reached
    // fails its check instead of passing by default.
    struct Seen {
        bool found = false;
        bool okAtStart = true;
        bool okAfterName = false;
        bool okAfterErase = true;
        bool okForForbidden = true;
        bool openAfterEnterOnForbidden = false;
        std::wstring caption, label;
    } seen;
    std::thread person([&] {
        const HWND dialog = WaitForDialog(L"Name des Profils");
        if (!dialog) return;
        seen.found = true;
        seen.label = Text(::GetDlgItem(dialog, IDC_PROFILE_NAME_LABEL));
        seen.okAtStart = OkEnabled(dialog);
        // Wine may drop the very first keys after a window came to the front:
        // typed again while the field is still empty.
        const HWND field = ::GetDlgItem(dialog, IDC_PROFILE_NAME);
        // At most three tries; the loop stops as soon as the field shows any text.
        for (int attempt = 0; attempt < 3 && Text(field).empty(); ++attempt) {
            Xdotool("type lab");
            WaitUntil([&] { return !Text(field).empty(); }, 2s);
        }
        seen.okAfterName = OkEnabled(dialog);
        // Three backspaces erase exactly the three letters of "lab".
        Xdotool("key BackSpace BackSpace BackSpace");
        WaitUntil([&] { return !OkEnabled(dialog); }, 3s);
        seen.okAfterErase = OkEnabled(dialog);
        // The colon in "a:b" is a character the dialog is expected to refuse.
        Xdotool("type 'a:b'");
        ::Sleep(300);
        seen.okForForbidden = OkEnabled(dialog);
        // Enter while OK is disabled; the dialog is expected to stay.
        Xdotool("key Return");
        ::Sleep(300);
        seen.openAfterEnterOnForbidden = ::IsWindow(dialog) != FALSE;
        // Removes the three characters of "a:b" so that the field is empty before "lab" is typed
        // again.
        Xdotool("key BackSpace BackSpace BackSpace");
        Xdotool("type lab");
        WaitUntil([&] { return OkEnabled(dialog); }, 3s);
        Xdotool("key Return");
    });
    // AskProfileName runs the dialog modally on this thread and returns only when it closes. The
    // person thread must therefore already be running, and joining it afterwards makes reading
    // seen safe.
    CProfileDialogsWin dialogs(nullptr);
    const auto name = dialogs.AskProfileName(kGerman);
    person.join();
    // If the dialog never came, every other field still holds its start value, so the test stops
    // here.
    ASSERT_TRUE(seen.found);
    EXPECT_EQ(seen.label, L"Name:");
    EXPECT_FALSE(seen.okAtStart);
    EXPECT_TRUE(seen.okAfterName);
    EXPECT_FALSE(seen.okAfterErase);
    EXPECT_FALSE(seen.okForForbidden);
    EXPECT_TRUE(seen.openAfterEnterOnForbidden);
    EXPECT_EQ(name, u"lab.pif");
}

// Escape cancels even after text was typed, so no name comes back.
TEST(ProfileNameDialog, CancelGivesNoName) {
    std::thread person([] {
        if (WaitForDialog(L"User Profile Name")) {
            Xdotool("type lab");
            Xdotool("key Escape");
        }
    });
    CProfileDialogsWin dialogs(nullptr);
    EXPECT_EQ(dialogs.AskProfileName(kEnglish), std::nullopt);
    person.join();
}

// A private profile folder under the temp path, named with the process id. It is removed first so
// that leftovers from an earlier run are gone.
class ProfileFolder {
public:
    ProfileFolder() {
        wchar_t temp[MAX_PATH];
        ::GetTempPathW(MAX_PATH, temp);
        m_path = std::filesystem::path(temp) / ("qx-profiles-" + std::to_string(::GetCurrentProcessId()));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~ProfileFolder() {
        // Clears attributes such as the read-only bit set on locked.pif, so that remove_all can
        // delete every file. The error_code overload keeps the destructor from throwing.
        for (const auto& entry : std::filesystem::directory_iterator(m_path))
            ::SetFileAttributesW(entry.path().c_str(), FILE_ATTRIBUTE_NORMAL);
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    // Writes a profile for a screen of cx by cy with 9 points. With damaged, byte 4 is
    // overwritten; the select test expects such a file to be left out of the list but to stay on
    // disk.
    void Write(const std::wstring& name, int cx, int cy, bool damaged = false) const {
        CalibrationRunData run;
        run.screenCx = cx;
        run.screenCy = cy;
        run.pointCount = 9;
        std::vector<std::uint8_t> bytes = SerializeProfile(run);
        if (damaged) bytes[4] = 2;
        std::ofstream(m_path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                              static_cast<std::streamsize>(bytes.size()));
    }
    std::filesystem::path Path(const std::wstring& name) const { return m_path / name; }
    // The dialog receives the folder with a trailing backslash. Each wchar_t is widened one by one
    // into a char16_t; both are 16-bit on Windows.
    std::u16string Folder() const {
        const std::wstring text = m_path.wstring() + L"\\";
        return std::u16string(text.begin(), text.end());
    }

private:
    std::filesystem::path m_path;
};

// The list's rows as the person sees them.
std::vector<std::wstring> Rows(HWND list) {
    // Reads column 0 of every row, up to 127 characters each. The tests expect titles without the
    // ".pif" extension, e.g. "Default" for Default.pif.
    std::vector<std::wstring> rows;
    const int count = ListView_GetItemCount(list);
    for (int i = 0; i < count; ++i) {
        wchar_t text[128] = {};
        ListView_GetItemText(list, i, 0, text, 128);
        rows.push_back(text);
    }
    return rows;
}

// The index of the first row whose title matches exactly, or -1 if there is none.
int RowOf(HWND list, const std::wstring& title) {
    const auto rows = Rows(list);
    const auto found = std::find(rows.begin(), rows.end(), title);
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

RECT RowOnScreen(HWND list, int row) {
    RECT rect{};
    // LVIR_BOUNDS gives the whole row in the list's client coordinates. MapWindowPoints with a
    // null target then turns both corners into the screen coordinates that xdotool needs.
    ListView_GetItemRect(list, row, &rect, LVIR_BOUNDS);
    ::MapWindowPoints(list, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Clicks 20 px in from the row's left edge at its vertical middle. With twice, two clicks 80 ms
// apart make a double-click. Returns false without clicking if the title is not listed.
bool ClickRow(HWND list, const std::wstring& title, bool twice = false) {
    const int row = RowOf(list, title);
    if (row < 0) return false;
    const RECT rect = RowOnScreen(list, row);
    const std::string move =
        "mousemove " + std::to_string(rect.left + 20) + " " + std::to_string((rect.top + rect.bottom) / 2);
    return Xdotool(move + (twice ? " click --repeat 2 --delay 80 1" : " click 1"));
}

// Clicks the centre of the control's screen rectangle.
bool ClickButton(HWND dialog, int id) {
    RECT rect{};
    ::GetWindowRect(::GetDlgItem(dialog, id), &rect);
    return Xdotool("mousemove " + std::to_string((rect.left + rect.right) / 2) + " " +
                   std::to_string((rect.top + rect.bottom) / 2) + " click 1");
}

// The darkest channel value of the text in a row (white background).
int DarkestInRow(const wintest::ScreenImage& image, const RECT& row) {
    // Scans the row inside a 2 px margin and only its first 120 px, where the title is. Pixels the
    // image lacks are skipped. Starting at 255 means a row with nothing read counts as white;
    // black text gives a value near 0, grey text a middle value.
    int darkest = 255;
    for (int y = row.top + 2; y < row.bottom - 2; ++y)
        for (int x = row.left + 2; x < row.left + 120; ++x)
            if (const auto c = image.At(x, y))
                darkest = std::min({darkest, int{GetRValue(*c)}, int{GetGValue(*c)}, int{GetBValue(*c)}});
    return darkest;
}

// Five files are written. notes.pif is damaged and must not be listed. room2 has another size, so
// it is drawn grey and leaves OK off. hall is deleted. locked is read-only, so deleting it must
// give a warning. A double-click on Default must end the dialog with that file's path.
TEST(SelectProfileDialog, ListsFittingAndOtherSizeProfilesDeletesAndReturnsTheChosenPath) {
    ProfileFolder folder;
    folder.Write(L"Default.pif", 1920, 1080);
    folder.Write(L"room2.pif", 1024, 768);
    folder.Write(L"notes.pif", 1920, 1080, true);
    folder.Write(L"hall.pif", 1920, 1080);
    // A profile that cannot be deleted: "Delete file error".
    folder.Write(L"locked.pif", 1920, 1080);
    ::SetFileAttributesW(folder.Path(L"locked.pif").c_str(), FILE_ATTRIBUTE_READONLY);

    struct Seen {
        bool found = false;
        std::vector<std::wstring> rowsAtStart, rowsAfterDelete, rowsAfterFailedDelete;
        std::wstring caption, deleteText;
        bool okAtStart = true, okOnOtherSize = true, okOnFitting = false, okAfterDelete = true;
        // Starting at 0, an unmeasured row fails the lower grey bound.
        int darkestFitting = 255, darkestOtherSize = 0;
        std::wstring errorText, errorCaption;
    } seen;
    std::thread person([&] {
        const HWND dialog = WaitForDialog(L"Select Profile");
        if (!dialog) return;
        seen.found = true;
        const HWND list = ::GetDlgItem(dialog, IDC_PROFILE_LIST);
        seen.deleteText = Text(::GetDlgItem(dialog, IDC_DELETE_PROFILE));
        seen.rowsAtStart = Rows(list);
        seen.okAtStart = OkEnabled(dialog);
        ::Sleep(300);
        wintest::SaveScreenshot(wintest::ShotName("list"));
        if (const auto image = wintest::CaptureScreen()) {
            seen.darkestFitting = DarkestInRow(*image, RowOnScreen(list, RowOf(list, L"Default")));
            seen.darkestOtherSize = DarkestInRow(*image, RowOnScreen(list, RowOf(list, L"room2")));
        }
        // room2 does not fit 1920x1080, so selecting it must leave OK off.
        ClickRow(list, L"room2");
        ::Sleep(300);
        seen.okOnOtherSize = OkEnabled(dialog);
        ClickRow(list, L"hall");
        WaitUntil([&] { return OkEnabled(dialog); }, 3s);
        seen.okOnFitting = OkEnabled(dialog);

        // Deletes the selected hall row, then waits until that row is gone.
        ClickButton(dialog, IDC_DELETE_PROFILE);
        WaitUntil([&] { return RowOf(list, L"hall") < 0; }, 3s);
        seen.rowsAfterDelete = Rows(list);
        seen.okAfterDelete = OkEnabled(dialog);
        // After the deletion no row is selected, so this click must change nothing.
        ClickButton(dialog, IDC_DELETE_PROFILE);  // nothing selected: nothing happens
        ::Sleep(300);

        // locked.pif is read-only, so its deletion fails and a warning box must appear.
        ClickRow(list, L"locked");
        ::Sleep(300);
        ClickButton(dialog, IDC_DELETE_PROFILE);
        HWND box = nullptr;
        WaitUntil([&] { return (box = ::FindWindowW(L"#32770", L"Warning")) != nullptr; }, 5s);
        if (box) {
            seen.errorCaption = Text(box);
            // Walks the box's child windows and keeps the text of any child containing "Delete",
            // which is the message line.
            for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
                if (Text(child).find(L"Delete") != std::wstring::npos) seen.errorText = Text(child);
            wintest::SaveScreenshot(wintest::ShotName("delete-error"));
            // Return closes the box; the test waits until it is gone before reading the rows
            // again.
            Xdotool("key Return");
            WaitUntil([&] { return !::IsWindow(box); }, 3s);
        }
        seen.rowsAfterFailedDelete = Rows(list);

        // The double-click on a fitting row must close the dialog, which lets SelectProfile
        // return.
        ClickRow(list, L"Default", true);
    });
    CProfileDialogsWin dialogs(nullptr);
    // Each profile's screen size is compared with 1920x1080 to decide whether it fits.
    const auto chosen = dialogs.SelectProfile(kEnglish, folder.Folder(), 1920, 1080);
    person.join();

    ASSERT_TRUE(seen.found);
    // The row order is not part of the checks, so rows are sorted before comparing.
    auto sorted = [](std::vector<std::wstring> rows) {
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_EQ(sorted(seen.rowsAtStart), (std::vector<std::wstring>{L"Default", L"hall", L"locked", L"room2"}));
    EXPECT_EQ(seen.deleteText, L"Delete");
    EXPECT_FALSE(seen.okAtStart);
    EXPECT_LT(seen.darkestFitting, 0x40) << "a fitting profile is drawn in black";
    EXPECT_GT(seen.darkestOtherSize, 0x60) << "another size is drawn in grey";
    EXPECT_LT(seen.darkestOtherSize, 0xB0) << "another size is drawn in grey";
    EXPECT_FALSE(seen.okOnOtherSize);
    EXPECT_TRUE(seen.okOnFitting);
    EXPECT_EQ(sorted(seen.rowsAfterDelete), (std::vector<std::wstring>{L"Default", L"locked", L"room2"}));
    EXPECT_FALSE(seen.okAfterDelete);
    EXPECT_FALSE(std::filesystem::exists(folder.Path(L"hall.pif")));
    EXPECT_TRUE(std::filesystem::exists(folder.Path(L"notes.pif")));
    EXPECT_EQ(seen.errorCaption, L"Warning");
    EXPECT_EQ(seen.errorText, L"Delete file error");
    EXPECT_EQ(sorted(seen.rowsAfterFailedDelete), (std::vector<std::wstring>{L"Default", L"locked", L"room2"}));
    ASSERT_TRUE(chosen);
    // The returned char16_t path is widened to wchar_t so that it can be compared as a path.
    EXPECT_EQ(std::filesystem::path(std::wstring(chosen->begin(), chosen->end())), folder.Path(L"Default.pif"));
}

// Chosen with the keyboard: the arrow keys move the selection, OK follows
// the highlighted row, and Enter applies the profile that is highlighted,
// never one clicked earlier.
TEST(SelectProfileDialog, ArrowKeysChooseAndEnterAppliesTheHighlightedProfile) {
    ProfileFolder folder;
    folder.Write(L"Default.pif", 1920, 1080);
    folder.Write(L"room2.pif", 1024, 768);
    struct Seen {
        bool found = false;
        bool okOnFitting = false, okOnOtherSize = true, okBack = false;
    } seen;
    std::thread person([&] {
        const HWND dialog = WaitForDialog(L"Select Profile");
        if (!dialog) return;
        seen.found = true;
        const HWND list = ::GetDlgItem(dialog, IDC_PROFILE_LIST);
        // The arrow keys used depend on the order in which the dialog shows the two rows, so the
        // test holds for either order.
        const bool roomBelow = RowOf(list, L"room2") > RowOf(list, L"Default");
        ClickRow(list, L"Default");
        WaitUntil([&] { return OkEnabled(dialog); }, 3s);
        seen.okOnFitting = OkEnabled(dialog);
        // Moves the highlight from Default to room2, which does not fit, so OK must turn off.
        Xdotool(roomBelow ? "key Down" : "key Up");
        WaitUntil([&] { return !OkEnabled(dialog); }, 3s);
        seen.okOnOtherSize = OkEnabled(dialog);
        Xdotool("key Return");  // OK is off: nothing happens
        ::Sleep(300);
        Xdotool(roomBelow ? "key Up" : "key Down");
        WaitUntil([&] { return OkEnabled(dialog); }, 3s);
        seen.okBack = OkEnabled(dialog);
        // Default is highlighted again, so Enter must apply it rather than room2.
        Xdotool("key Return");
    });
    CProfileDialogsWin dialogs(nullptr);
    const auto chosen = dialogs.SelectProfile(kEnglish, folder.Folder(), 1920, 1080);
    person.join();

    ASSERT_TRUE(seen.found);
    EXPECT_TRUE(seen.okOnFitting);
    EXPECT_FALSE(seen.okOnOtherSize);
    EXPECT_TRUE(seen.okBack);
    ASSERT_TRUE(chosen);
    EXPECT_EQ(std::filesystem::path(std::wstring(chosen->begin(), chosen->end())), folder.Path(L"Default.pif"));
}

// With no profiles there is nothing to pick: OK stays disabled, Enter is ignored, and only the
// Cancel button closes the dialog, giving no path.
TEST(SelectProfileDialog, AnEmptyFolderLeavesOnlyClose) {
    ProfileFolder folder;
    bool okEnabled = true;
    std::thread person([&] {
        const HWND dialog = WaitForDialog(L"Profil wählen");
        if (!dialog) return;
        okEnabled = OkEnabled(dialog);
        Xdotool("key Return");  // OK is disabled: nothing happens
        ::Sleep(300);
        ClickButton(dialog, IDCANCEL);
    });
    CProfileDialogsWin dialogs(nullptr);
    EXPECT_EQ(dialogs.SelectProfile(kGerman, folder.Folder(), 1024, 768), std::nullopt);
    person.join();
    EXPECT_FALSE(okEnabled);
}

}  // namespace
}  // namespace qx::calibration::win
