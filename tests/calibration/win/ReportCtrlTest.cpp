// The report list control in a real window under Wine: header clicks sort,
// cell colours reach the screen, check boxes follow the check mode, in-place
// edits follow Tab, Enter, Escape, Up and Down typed as a person types them,
// and item records are freed on every path. Mouse and keys go through the
// system's input queue (SetCursorPos, SendInput) to whatever has the focus.
#include "calibration/win/ReportCtrl.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "calibration/win/VariantDateParser.h"
#include "framework/win/Dialog.h"
#include "support/Input.h"
#include "support/Screenshot.h"

namespace {

using namespace qx::calibration::win;
namespace fw = qx::fw;

constexpr UINT kSortableTemplate = 300;
constexpr UINT kProfileTemplate = 301;
constexpr int kListId = 1003;
constexpr COLORREF kRed = RGB(0xFF, 0x00, 0x00);
constexpr COLORREF kBlue = RGB(0x00, 0x00, 0xFF);
constexpr COLORREF kGrey = RGB(0x80, 0x80, 0x80);

// What the control told its parent.
struct Note {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    bool operator==(const Note&) const = default;
};

class CReportTestDialog : public fw::CDialogImpl<CReportTestDialog> {
public:
    explicit CReportTestDialog(UINT templateId) : CDialogImpl(templateId, nullptr) {}

    static std::span<const fw::MessageEntry<CReportTestDialog>> MessageTable() {
        static constexpr fw::MessageEntry<CReportTestDialog> kTable[] = {
            fw::OnMessage(WM_REPORT_CHECKED, &CReportTestDialog::OnChecked),
            fw::OnMessage(WM_REPORT_SORTED, &CReportTestDialog::OnSorted),
            fw::OnMessage(WM_REPORT_EDITED, &CReportTestDialog::OnEdited),
        };
        return kTable;
    }

    CReportCtrl m_list;
    std::vector<Note> m_notes;

protected:
    BOOL OnInitDialog() override {
        m_list.SubclassDlgItem(kListId, m_hWnd);
        return TRUE;
    }

private:
    LRESULT OnChecked(WPARAM w, LPARAM l) { return Keep(WM_REPORT_CHECKED, w, l); }
    LRESULT OnSorted(WPARAM w, LPARAM l) { return Keep(WM_REPORT_SORTED, w, l); }
    LRESULT OnEdited(WPARAM w, LPARAM l) { return Keep(WM_REPORT_EDITED, w, l); }
    LRESULT Keep(UINT message, WPARAM w, LPARAM l) {
        m_notes.push_back({message, w, l});
        return 0;
    }
};

// Runs the thread's messages for `ms` milliseconds as the framework's loops do.
void Pump(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!fw::WalkPreTranslate(&msg)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        ::Sleep(5);
    } while (std::chrono::steady_clock::now() < end);
}

// Presses and releases a key; it goes to the window with the focus.
void Key(WORD key) {
    qx::wintest::SendKey(key);
    Pump(120);
}

// A left click at a point of `window`'s client area. Waits out the
// double-click time, so that two clicks in a row stay two clicks.
void Click(HWND window, POINT point) {
    ::ClientToScreen(window, &point);
    qx::wintest::SendClick(point);
    Pump(static_cast<int>(::GetDoubleClickTime()) + 100);
}

RECT CellRect(HWND list, int item, int column) {
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_BOUNDS;
    ::SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    if (column == 0 && ::SendMessageW(list, LVM_GETHEADER, 0, 0)) {
        // Column 0's bounds are the whole row; keep to the first column.
        RECT header{};
        ::SendMessageW(reinterpret_cast<HWND>(::SendMessageW(list, LVM_GETHEADER, 0, 0)), HDM_GETITEMRECT, 0,
                       reinterpret_cast<LPARAM>(&header));
        cell.right = cell.left + (header.right - header.left);
    }
    return cell;
}

POINT CellPoint(HWND list, int item, int column) {
    const RECT cell = CellRect(list, item, column);
    return {cell.left + (cell.right - cell.left) / 2, (cell.top + cell.bottom) / 2};
}

// The point of an item's check box.
POINT CheckBoxPoint(HWND list, int item) {
    RECT row{};
    row.left = LVIR_BOUNDS;
    ::SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&row));
    const int y = (row.top + row.bottom) / 2;
    for (int x = row.left; x < row.left + 40; ++x) {
        LVHITTESTINFO hit{};
        hit.pt = {x, y};
        if (::SendMessageW(list, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)) == item &&
            (hit.flags & LVHT_ONITEMSTATEICON)) {
            return {x + 3, y};
        }
    }
    ADD_FAILURE() << "no check box on item " << item;
    return {row.left + 8, y};
}

// Whether a pixel in the rectangle of `window`'s client area passes `test`.
bool AnyPixel(HWND window, RECT rect, const std::function<bool(COLORREF)>& test) {
    ::UpdateWindow(window);
    const HDC dc = ::GetDC(window);
    bool found = false;
    for (int y = rect.top; y < rect.bottom && !found; ++y) {
        for (int x = rect.left; x < rect.right && !found; ++x) found = test(::GetPixel(dc, x, y));
    }
    ::ReleaseDC(window, dc);
    return found;
}

bool Reddish(COLORREF c) { return GetRValue(c) > 180 && GetGValue(c) < 80 && GetBValue(c) < 80; }

class ReportCtrlTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_LISTVIEW_CLASSES};
        ::InitCommonControlsEx(&controls);
    }

    void Open(UINT templateId) {
        m_dialog = std::make_unique<CReportTestDialog>(templateId);
        ASSERT_TRUE(m_dialog->Create(templateId, nullptr));
        ::SetWindowPos(m_dialog->m_hWnd, HWND_TOP, 40, 40, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW);
        ::SetForegroundWindow(m_dialog->m_hWnd);
        Pump(150);
        ASSERT_TRUE(List().m_hWnd);
        ::SetFocus(List().m_hWnd);
    }

    // Columns Id, Share (right-aligned), Name; rows (10, 12.5%, pear), (9, 3%, apple), (A, 50%, fig).
    void FillThreeColumns() {
        CReportCtrl& list = List();
        list.InsertColumn(0, L"Id", LVCFMT_LEFT, 120);
        list.InsertColumn(1, L"Share", LVCFMT_RIGHT, 120);
        list.InsertColumn(2, L"Name", LVCFMT_LEFT, 160);
        const wchar_t* rows[][3] = {{L"10", L"12.5%", L"pear"}, {L"9", L"3%", L"apple"}, {L"A", L"50%", L"fig"}};
        for (const auto& row : rows) {
            const int item = list.InsertItem(list.GetItemCount(), row[0]);
            list.SetItemText(item, 1, row[1]);
            list.SetItemText(item, 2, row[2]);
        }
        Pump(50);
    }

    std::vector<std::wstring> Column(int column) {
        std::vector<std::wstring> texts;
        for (int item = 0; item < List().GetItemCount(); ++item) texts.push_back(List().GetItemText(item, column));
        return texts;
    }

    void ClickHeader(int column) {
        const auto header = reinterpret_cast<HWND>(::SendMessageW(List().m_hWnd, LVM_GETHEADER, 0, 0));
        RECT rect{};
        ::SendMessageW(header, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&rect));
        Click(header, {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2});
    }

    void TearDown() override {
        if (m_dialog && m_dialog->m_hWnd) ::DestroyWindow(m_dialog->m_hWnd);
        Pump(30);
    }

    CReportCtrl& List() { return m_dialog->m_list; }
    std::vector<Note>& Notes() { return m_dialog->m_notes; }

    std::unique_ptr<CReportTestDialog> m_dialog;
};

using Texts = std::vector<std::wstring>;

TEST_F(ReportCtrlTest, HeaderClicksSortByWhatTheCellsHoldAndReverse) {
    Open(kSortableTemplate);
    FillThreeColumns();
    CReportCtrl& list = List();
    list.SetItemTextColor(2, 0, kRed);  // "A": its record moves with it
    list.SetItemData(2, 0xA);

    ClickHeader(0);
    EXPECT_EQ(Column(0), (Texts{L"9", L"A", L"10"}));  // hexadecimal 9, 10, 16
    EXPECT_EQ(Column(2), (Texts{L"apple", L"fig", L"pear"}));
    EXPECT_EQ(list.GetItemTextColor(1, 0), kRed);
    EXPECT_EQ(list.GetItemData(1), 0xAu);
    ASSERT_FALSE(Notes().empty());
    EXPECT_EQ(Notes().back(), (Note{WM_REPORT_SORTED, 0, 1}));
    qx::wintest::SaveScreenshot(L"ReportCtrl_sorted_by_id");

    ClickHeader(0);
    EXPECT_EQ(Column(0), (Texts{L"10", L"A", L"9"}));
    EXPECT_EQ(Notes().back(), (Note{WM_REPORT_SORTED, 0, 0}));

    ClickHeader(1);
    EXPECT_EQ(Column(1), (Texts{L"3%", L"12.5%", L"50%"}));
    EXPECT_EQ(Notes().back(), (Note{WM_REPORT_SORTED, 1, 1}));
    EXPECT_EQ(Notes().size(), 3u);

    // Separator rows keep their places; the runs between them sort alone.
    list.SetSeparatorText(L"--");
    for (const wchar_t* name : {L"--", L"banana", L"cherry", L"aubergine"}) {
        const int item = list.InsertItem(list.GetItemCount(), L"0");
        list.SetItemText(item, 2, name);
    }
    // Names now: apple, pear, fig, --, banana, cherry, aubergine.
    EXPECT_TRUE(list.SortByColumn(2, TRUE));
    EXPECT_EQ(Column(2), (Texts{L"apple", L"fig", L"pear", L"--", L"aubergine", L"banana", L"cherry"}));
    EXPECT_FALSE(list.SortByColumn(3, TRUE));
    EXPECT_EQ(Notes().size(), 4u);
}

TEST_F(ReportCtrlTest, CellColoursReachTheScreen) {
    Open(kSortableTemplate);
    FillThreeColumns();
    CReportCtrl& list = List();
    const HWND window = list.m_hWnd;
    ASSERT_TRUE(list.SetItemTextColor(0, -1, kRed));  // the whole row
    ASSERT_TRUE(list.SetItemBkColor(1, 1, kBlue));
    EXPECT_FALSE(list.SetItemTextColor(5, 0, kRed));
    EXPECT_FALSE(list.SetItemTextColor(0, 3, kRed));
    Pump(100);

    for (int column = 0; column < 3; ++column) {
        EXPECT_TRUE(AnyPixel(window, CellRect(window, 0, column), Reddish)) << "column " << column;
        EXPECT_FALSE(AnyPixel(window, CellRect(window, 2, column), Reddish)) << "column " << column;
    }
    const RECT blueCell = CellRect(window, 1, 1);
    EXPECT_TRUE(AnyPixel(window, blueCell, [](COLORREF c) { return c == kBlue; }));
    EXPECT_FALSE(AnyPixel(window, CellRect(window, 1, 2), [](COLORREF c) { return c == kBlue; }));
    qx::wintest::SaveScreenshot(L"ReportCtrl_cell_colours");

    // Item -1: every item.
    ASSERT_TRUE(list.SetItemTextColor(-1, 2, kGrey));
    for (int item = 0; item < 3; ++item) EXPECT_EQ(list.GetItemTextColor(item, 2), kGrey);
    EXPECT_EQ(list.GetItemTextColor(9, 0), CLR_INVALID);
}

TEST_F(ReportCtrlTest, CheckBoxesFollowTheCheckMode) {
    Open(kSortableTemplate);
    FillThreeColumns();
    CReportCtrl& list = List();
    const HWND window = list.m_hWnd;
    EXPECT_FALSE(list.GetExtendedStyle() & LVS_EX_CHECKBOXES);

    // Plain: the click checks, selects and focuses the item, and is told.
    list.SetCheckMode(RC_CHECK_PLAIN);
    Pump(50);
    list.SetItemStatesOf(0, RC_ITEM_SELECTED);
    Click(window, CheckBoxPoint(window, 1));
    EXPECT_TRUE(list.IsItemChecked(1));
    EXPECT_EQ(list.GetItemStates(1), RC_ITEM_SELECTED | RC_ITEM_CHECKED | RC_ITEM_FOCUSED);
    EXPECT_EQ(list.GetItemStates(0) & RC_ITEM_SELECTED, 0u);
    ASSERT_EQ(Notes().size(), 1u);
    EXPECT_EQ(Notes().back(), (Note{WM_REPORT_CHECKED, 1, WM_LBUTTONDOWN}));
    Click(window, CheckBoxPoint(window, 0));
    EXPECT_TRUE(list.IsItemChecked(0));
    EXPECT_TRUE(list.IsItemChecked(1));
    // The space bar does not toggle the focused item's box.
    ::SetFocus(window);
    Key(VK_SPACE);
    EXPECT_TRUE(list.IsItemChecked(0));
    qx::wintest::SaveScreenshot(L"ReportCtrl_check_boxes");

    // Single: checking one unchecks the others, by click and by request.
    list.SetCheckMode(RC_CHECK_SINGLE);
    Click(window, CheckBoxPoint(window, 2));
    EXPECT_EQ(list.GetItemStates(2) & RC_ITEM_CHECKED, RC_ITEM_CHECKED);
    EXPECT_FALSE(list.IsItemChecked(0));
    EXPECT_FALSE(list.IsItemChecked(1));
    EXPECT_EQ(Notes().back(), (Note{WM_REPORT_CHECKED, 2, WM_LBUTTONDOWN}));
    EXPECT_EQ(list.SetItemStates(RC_ITEM_ALL, RC_ITEM_CHECKED), 2);
    EXPECT_TRUE(list.IsItemChecked(0));
    EXPECT_FALSE(list.IsItemChecked(1));
    EXPECT_FALSE(list.IsItemChecked(2));
    // A filter picks the items the request applies to.
    // Item 2 is selected since its click; only item 1 changes.
    EXPECT_EQ(list.SetItemStates(RC_ITEM_UNCHECKED, RC_ITEM_SELECTED), 1);
    EXPECT_EQ(list.GetItemStates(0) & RC_ITEM_SELECTED, 0u);
    EXPECT_EQ(list.GetItemStates(1) & RC_ITEM_SELECTED, RC_ITEM_SELECTED);
    EXPECT_EQ(list.GetItemStates(2) & RC_ITEM_SELECTED, RC_ITEM_SELECTED);

    // Fixed: the mouse cannot change a box, and nothing is told.
    list.SetCheckMode(RC_CHECK_FIXED);
    const std::size_t notes = Notes().size();
    Click(window, CheckBoxPoint(window, 1));
    Click(window, CheckBoxPoint(window, 0));
    EXPECT_FALSE(list.IsItemChecked(1));
    EXPECT_TRUE(list.IsItemChecked(0));
    EXPECT_EQ(Notes().size(), notes);

    list.SetCheckMode(RC_CHECK_NONE);
    EXPECT_FALSE(list.GetExtendedStyle() & LVS_EX_CHECKBOXES);
}

TEST_F(ReportCtrlTest, InPlaceEditFollowsTabEnterEscapeUpAndDown) {
    Open(kSortableTemplate);
    FillThreeColumns();
    CReportCtrl& list = List();
    const HWND window = list.m_hWnd;
    list.SetEditable(TRUE);
    ClickHeader(0);  // sorted: (9, 3%, apple), (A, 50%, fig), (10, 12.5%, pear)
    ASSERT_EQ(list.GetSortColumn(), 0);
    Notes().clear();

    // A click on a cell of the selected and focused item opens the edit.
    list.SetItemStatesOf(1, RC_ITEM_SELECTED | RC_ITEM_FOCUSED);
    Click(window, CellPoint(window, 1, 2));
    ASSERT_TRUE(list.IsEditing());
    ASSERT_EQ(::GetFocus(), list.GetEditWindow());
    EXPECT_TRUE(::IsWindowVisible(list.GetEditWindow()));

    // Escape: closed, text kept, nothing told.
    Key('Q');
    Key(VK_ESCAPE);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_FALSE(::IsWindowVisible(list.GetEditWindow()));
    EXPECT_EQ(list.GetItemText(1, 2), L"fig");
    EXPECT_TRUE(Notes().empty());

    // Tab commits and moves to the next column, here from the last one to column 0.
    Click(window, CellPoint(window, 1, 2));
    ASSERT_TRUE(list.IsEditing());
    Key('K');
    Key('I');
    Key(VK_TAB);
    EXPECT_EQ(list.GetItemText(1, 2), L"ki");
    EXPECT_EQ(Notes(), (std::vector<Note>{{WM_REPORT_EDITED, 1, 2}}));
    EXPECT_EQ(list.GetSortColumn(), -1);
    ASSERT_TRUE(list.IsEditing());
    EXPECT_EQ(::GetFocus(), list.GetEditWindow());

    // Down and Up move to the same column of the next and previous item;
    // Up on the first item goes to the list, and the edit stays as it is,
    // its text still all selected. Unchanged cells are not told.
    Key(VK_DOWN);
    Key(VK_UP);
    Key(VK_UP);
    Key(VK_UP);
    ASSERT_TRUE(list.IsEditing());
    Key('7');
    Key(VK_RETURN);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_EQ(Column(0), (Texts{L"7", L"A", L"10"}));
    EXPECT_EQ(Notes(), (std::vector<Note>{{WM_REPORT_EDITED, 1, 2}, {WM_REPORT_EDITED, 0, 0}}));
    EXPECT_EQ(list.GetItemStates(0) & RC_ITEM_SELECTED, RC_ITEM_SELECTED);
    EXPECT_EQ(::GetFocus(), window);
    qx::wintest::SaveScreenshot(L"ReportCtrl_after_edits");

    // The order is no longer a sorted one: the header sorts ascending again.
    ClickHeader(0);
    EXPECT_EQ(Notes().back(), (Note{WM_REPORT_SORTED, 0, 1}));
    EXPECT_EQ(Column(0), (Texts{L"7", L"A", L"10"}));

    // Down on the last item: the edit stays there.
    list.StartEdit(2, 1);
    Key(VK_DOWN);
    EXPECT_TRUE(list.IsEditing());
    Key(VK_ESCAPE);
    EXPECT_FALSE(list.StartEdit(3, 0));
    EXPECT_FALSE(list.StartEdit(0, 3));
    EXPECT_FALSE(list.EndEdit(TRUE));
}

TEST_F(ReportCtrlTest, ItemRecordsAreFreedOnEveryPath) {
    Open(kSortableTemplate);
    CReportCtrl& list = List();
    list.InsertColumn(0, L"Name", LVCFMT_LEFT, 100);
    for (int i = 0; i < 5; ++i) list.InsertItem(i, L"x");
    EXPECT_EQ(list.GetRecordCount(), 5u);
    EXPECT_TRUE(list.DeleteItem(0));
    EXPECT_EQ(list.GetRecordCount(), 4u);
    EXPECT_FALSE(list.DeleteItem(4));
    ::SendMessageW(list.m_hWnd, LVM_DELETEITEM, 0, 0);
    EXPECT_EQ(list.GetRecordCount(), 3u);

    // An item inserted by the plain message gets a record and keeps its data.
    LVITEMW raw{};
    raw.mask = LVIF_TEXT | LVIF_PARAM;
    raw.iItem = 0;
    raw.pszText = const_cast<wchar_t*>(L"raw");
    raw.lParam = 77;
    ::SendMessageW(list.m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&raw));
    EXPECT_EQ(list.GetRecordCount(), 4u);
    EXPECT_EQ(list.GetItemData(0), 77u);
    EXPECT_EQ(list.GetItemTextColor(0, 0), ::GetSysColor(COLOR_WINDOWTEXT));

    // A column inserted later gets default colours in every record.
    list.InsertColumn(0, L"First", LVCFMT_LEFT, 60);
    EXPECT_EQ(list.GetItemBkColor(3, 1), ::GetSysColor(COLOR_WINDOW));
    EXPECT_EQ(list.GetItemBkColor(3, 0), ::GetSysColor(COLOR_WINDOW));

    // An open edit is closed without committing by DeleteAllItems.
    list.SetEditable(TRUE);
    ASSERT_TRUE(list.StartEdit(1, 0));
    ::SetWindowTextW(list.GetEditWindow(), L"lost");
    EXPECT_EQ(list.DeleteAllItems(), 4);
    EXPECT_EQ(list.GetRecordCount(), 0u);
    EXPECT_FALSE(list.IsEditing());
    EXPECT_TRUE(Notes().empty());

    for (int i = 0; i < 3; ++i) list.InsertItem(i, L"y");
    ::SendMessageW(list.m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    EXPECT_EQ(list.GetRecordCount(), 0u);
    for (int i = 0; i < 3; ++i) list.InsertItem(i, L"z");
    ::DestroyWindow(m_dialog->m_hWnd);
    EXPECT_EQ(list.GetRecordCount(), 0u);
    EXPECT_EQ(list.m_hWnd, nullptr);

    // A control made with Create: report view, the two extended bits added.
    CReportTestDialog other(kSortableTemplate);
    ASSERT_TRUE(other.Create(kSortableTemplate, nullptr));
    CReportCtrl created;
    ASSERT_TRUE(created.Create(LVS_ICON | LVS_EDITLABELS, RECT{0, 0, 100, 50}, other.m_hWnd, 2000));
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(created.m_hWnd, GWL_STYLE));
    // The list shows and hides its scroll bars itself; the rest stays forced.
    EXPECT_EQ(style & 0x2203u, static_cast<DWORD>(LVS_REPORT));
    EXPECT_EQ(style & 0x50000000u, 0x50000000u);
    EXPECT_EQ(created.GetExtendedStyle() & 0x22u, 0x22u);
    created.InsertColumn(0, L"c", LVCFMT_LEFT, 50);
    created.InsertItem(0, L"kept until the window goes");
    ::DestroyWindow(other.m_hWnd);
    EXPECT_EQ(created.GetRecordCount(), 0u);
}

// The profile list's use: a template list without header, one column,
// grey rows for profiles that do not fit, insertion order kept.
TEST_F(ReportCtrlTest, ProfileListKeepsInsertionOrderAndGreysRows) {
    Open(kProfileTemplate);
    CReportCtrl& list = List();
    const HWND window = list.m_hWnd;
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
    EXPECT_EQ(style & 0x2203u, static_cast<DWORD>(LVS_REPORT));
    EXPECT_EQ(style & 0x50000000u, 0x50000000u);
    EXPECT_EQ(list.GetExtendedStyle(), 0x22u);

    list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
    RECT client{};
    ::GetClientRect(window, &client);
    ASSERT_EQ(list.InsertColumn(0, L"FilePath"), 0);
    EXPECT_EQ(::SendMessageW(window, LVM_GETCOLUMNWIDTH, 0, 0), client.right - client.left);
    for (const wchar_t* title : {L"Default", L"room2", L"lab"}) list.InsertItem(list.GetItemCount(), title);
    list.SetItemTextColor(1, 0, kGrey);
    Pump(100);

    EXPECT_EQ(list.GetSelectedItem(), -1);
    EXPECT_FALSE(list.SortByColumn(0, TRUE));
    EXPECT_EQ(Column(0), (Texts{L"Default", L"room2", L"lab"}));
    EXPECT_TRUE(AnyPixel(window, CellRect(window, 1, 0), [](COLORREF c) { return c == kGrey; }));
    EXPECT_FALSE(AnyPixel(window, CellRect(window, 0, 0), [](COLORREF c) { return c == kGrey; }));
    EXPECT_FALSE(list.GetExtendedStyle() & LVS_EX_CHECKBOXES);

    Click(window, CellPoint(window, 2, 0));
    EXPECT_EQ(list.GetSelectedItem(), 2);
    EXPECT_FALSE(list.IsEditing());
    qx::wintest::SaveScreenshot(L"ReportCtrl_profile_list");
    EXPECT_TRUE(list.DeleteItem(1));
    EXPECT_EQ(Column(0), (Texts{L"Default", L"lab"}));
    EXPECT_EQ(list.GetSelectedItem(), 1);
}

// The system reads dates of the user's locale; the comparison uses them.
TEST(VariantDateParserTest, ReadsLocaleDatesAndRefusesOtherText) {
    const CVariantDateParser dates;
    EXPECT_TRUE(dates.ParseDate(u"2024-01-02").has_value());
    EXPECT_FALSE(dates.ParseDate(u"hello").has_value());
    EXPECT_FALSE(dates.ParseDate(u"").has_value());
    EXPECT_GT(qx::calibration::CompareCells(u"2024-01-02", u"2023-12-01 10:00", &dates), 0);
    EXPECT_LT(qx::calibration::CompareCells(u"2023-12-01 09:00", u"2023-12-01 10:00", &dates), 0);
}

}  // namespace
