// CReportCtrl: a list-view control in report view with a text and background
// colour per cell, sorting by a click on a column header (type-aware, see
// calibration/ReportCompare.h), four check-box behaviours and in-place
// editing of cells. It tells its parent about check clicks, sorts and edits
// with the three WM_REPORT_* messages below. Windows only; every member is
// for the UI thread.
//
// Each item carries a record (its colours and the caller's item data) in its
// LVIF_PARAM; read and write the caller's data with GetItemData and
// SetItemData. Records are made when an item is inserted (also by a plain
// LVM_INSERTITEM) and freed on every way an item goes: DeleteItem,
// DeleteAllItems, the LVM_DELETEITEM and LVM_DELETEALLITEMS messages, and
// the window's destruction.
//
// A simple list, as in a dialog whose template holds list 1003:
//
//   CReportCtrl m_list;                               // a member of the dialog
//   m_list.SubclassDlgItem(1003, m_hWnd);             // in OnInitDialog
//   m_list.SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT);
//   m_list.InsertColumn(0, L"FilePath", LVCFMT_LEFT, width);
//   const int item = m_list.InsertItem(m_list.GetItemCount(), L"Default");
//   m_list.SetItemTextColor(item, -1, RGB(0x80, 0x80, 0x80));   // whole row grey
//   const int selected = m_list.GetSelectedItem();    // -1 when none
//   m_list.DeleteItem(selected);
//
// Custom draw and header clicks reach the control through the framework's
// reflection (fw::ReflectNotify): a parent that is a framework dialog needs
// nothing more. Editing keys reach it through PreTranslateMessage, which the
// framework's message loops call (fw::WalkPreTranslate).
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "calibration/ReportCompare.h"
#include "framework/win/Wnd.h"

namespace qx::calibration::win {

// Sent to the parent when a mouse click changed an item's check state under
// check mode 1 or 2. wParam: the item; lParam: the mouse message (WM_LBUTTONDOWN, ...).
constexpr UINT WM_REPORT_CHECKED = WM_APP + 10000;
// Sent to the parent when a sort by column finished. wParam: the column;
// lParam: 1 ascending, 0 descending.
constexpr UINT WM_REPORT_SORTED = WM_APP + 10001;
// Sent to the parent when an in-place edit changed a cell's text. wParam:
// the item; lParam: the column.
constexpr UINT WM_REPORT_EDITED = WM_APP + 10002;

// Item states, both to describe an item and to ask for a change.
constexpr DWORD RC_ITEM_ALL = 0x01;         // filter: every item
constexpr DWORD RC_ITEM_SELECTED = 0x02;    // selected / select
constexpr DWORD RC_ITEM_UNSELECTED = 0x04;  // not selected / deselect
constexpr DWORD RC_ITEM_CHECKED = 0x08;     // checked / check
constexpr DWORD RC_ITEM_UNCHECKED = 0x10;   // not checked / uncheck
constexpr DWORD RC_ITEM_FOCUSED = 0x20;     // focused / focus
constexpr DWORD RC_ITEM_UNFOCUSED = 0x40;   // not focused / remove focus

// Check-box behaviours.
constexpr int RC_CHECK_NONE = 0;    // no check boxes
constexpr int RC_CHECK_PLAIN = 1;   // each box on its own
constexpr int RC_CHECK_SINGLE = 2;  // checking one item unchecks the others
constexpr int RC_CHECK_FIXED = 3;   // boxes shown, the mouse cannot change them

class CReportCtrl : public fw::CWnd {
public:
    CReportCtrl();
    ~CReportCtrl() override;

    // Creation. Each forces report view with both scroll bars, without label
    // editing, LVS_NOSCROLL or the small-icon bit. Create adds sub-item
    // images and full-row select to the extended style; the subclassing
    // forms set the extended style to exactly those two. FALSE when the
    // window could not be created or is not a list view, or this object
    // already has a window.
    BOOL Create(DWORD style, const RECT& rect, HWND parent, UINT id);
    BOOL SubclassDlgItem(UINT id, HWND parent);
    BOOL SubclassWindow(HWND window);

    DWORD GetExtendedStyle() const;
    // Replaces the list's extended style (LVS_EX_*); returns the former one.
    DWORD SetExtendedStyle(DWORD exStyle);

    // Columns. InsertColumn returns the new column's index or -1; width -1
    // makes the column as wide as the list's client area.
    int InsertColumn(int column, const wchar_t* heading, int format = LVCFMT_LEFT, int width = -1);
    BOOL DeleteColumn(int column);
    int GetColumnCount() const;
    // Adds default colours for a new column to every item's record. Called
    // by InsertColumn and for LVM_INSERTCOLUMN; callers need not call it.
    void OnColumnInserted(int column);

    // Items. InsertItem returns the new item's index or -1.
    int InsertItem(int item, const wchar_t* text);
    // Gives an item its record with default colours (keeping its former
    // LVIF_PARAM as item data). TRUE when the item has a record afterwards;
    // InsertItem and LVM_INSERTITEM do this already.
    BOOL AttachItemRecord(int item);
    // Closes an open edit (committing it unless it is on this item), frees
    // the item's record, removes the item. FALSE for an item that does not exist.
    BOOL DeleteItem(int item);
    // Closes an open edit without committing, frees every record, removes all
    // items. Returns the former number of items.
    int DeleteAllItems();
    int GetItemCount() const;
    // The cell's text; empty for a cell that does not exist.
    std::wstring GetItemText(int item, int column) const;
    BOOL SetItemText(int item, int column, const wchar_t* text);
    DWORD_PTR GetItemData(int item) const;
    BOOL SetItemData(int item, DWORD_PTR data);

    // Cell colours. item -1: every item; column -1: every column of the row.
    // FALSE (nothing changed) when the item or column does not exist.
    BOOL SetItemTextColor(int item, int column, COLORREF color);
    BOOL SetItemBkColor(int item, int column, COLORREF color);
    // The cell's colour; CLR_INVALID for a cell that does not exist.
    COLORREF GetItemTextColor(int item, int column) const;
    COLORREF GetItemBkColor(int item, int column) const;

    // The first selected item, or -1.
    int GetSelectedItem() const;
    // The item's RC_ITEM_* state (one of each pair); 0 for no such item.
    DWORD GetItemStates(int item) const;
    // Applies the RC_ITEM_* request to every item whose state holds all
    // flags of `filter` (RC_ITEM_ALL or any odd filter: every item). Returns
    // how many items changed. Under RC_CHECK_SINGLE a request that checks
    // leaves only the first checked item checked.
    int SetItemStates(DWORD filter, DWORD request);
    // The same request for one item. FALSE for no such item.
    BOOL SetItemStatesOf(int item, DWORD request);
    BOOL IsItemChecked(int item) const;

    // RC_CHECK_*: RC_CHECK_NONE hides the check boxes, the others show them.
    void SetCheckMode(int mode);
    int GetCheckMode() const { return m_checkMode; }
    void SetEditable(BOOL editable) { m_editable = editable ? 1 : 0; }
    BOOL IsEditable() const { return m_editable != 0; }
    // Cells of the sort column holding exactly this text split the list into
    // runs sorted on their own; null for none.
    void SetSeparatorText(const wchar_t* text);

    // Gives the list an image list (LVSIL_NORMAL/SMALL or LVSIL_STATE) that
    // the control then owns and destroys with the window. Returns FALSE for
    // another type.
    BOOL SetImageList(HIMAGELIST list, int type);

    // Sorts by the column's cells (see ReportCompare.h), keeping separator
    // cells in place, then sends WM_REPORT_SORTED. FALSE, with nothing
    // changed, when the column does not exist or the list is not sortable
    // (no header, or a header without buttons). Closes an open edit first.
    BOOL SortByColumn(int column, BOOL ascending);
    // The column of the last sort, -1 when the order is not a sorted one.
    int GetSortColumn() const { return m_sortColumn; }
    BOOL IsSortAscending() const { return m_sortAscending != 0; }

    // Opens the edit field on a cell. FALSE unless the control is editable
    // and the cell exists.
    BOOL StartEdit(int item, int column);
    // Closes an open edit, setting the cell's text when `commit` and the text
    // differs (then WM_REPORT_EDITED goes to the parent). Returns whether the
    // text changed; FALSE when no edit was open.
    BOOL EndEdit(BOOL commit);
    BOOL IsEditing() const;
    // The in-place edit window, or null before the first edit.
    HWND GetEditWindow() const { return m_editor; }

    // Live item records; 0 once every item is gone.
    std::size_t GetRecordCount() const { return m_records.size(); }

    BOOL PreTranslateMessage(MSG* msg) override;
    BOOL OnReflectedNotify(NMHDR* header, LRESULT* result) override;

private:
    struct ItemRecord {
        DWORD_PTR userData = 0;
        std::vector<COLORREF> textColors;
        std::vector<COLORREF> backColors;
    };

    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT Default(UINT message, WPARAM wParam, LPARAM lParam);
    BOOL Hook(HWND window);
    void Unhook();
    void ForceStyle();

    LRESULT OnMouseButton(UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnCustomDraw(NMLVCUSTOMDRAW* draw);
    void OnDestroy();
    void FreeAllRecords();
    void FreeRecordOf(int item);
    ItemRecord* RecordOf(int item) const;
    ItemRecord* FindRecord(LPARAM param) const;
    BOOL SetCellColor(int item, int column, COLORREF color, bool text);
    bool IsValidItem(int item) const { return item >= 0 && item < GetItemCount(); }
    bool IsValidColumn(int column) const { return column >= 0 && column < GetColumnCount(); }
    bool IsSortable() const;
    void SetCheck(int item, bool checked);
    void UncheckAllBut(int item);
    void SelectOnly(int item);
    void SendToParent(UINT message, WPARAM wParam, LPARAM lParam) const;

    // Members as the control's model names them.
    HWND m_editor = nullptr;
    std::optional<std::wstring> m_separatorText;
    int m_editable = 0;
    int m_editItem = -1;
    int m_editColumn = -1;
    int m_checkMode = RC_CHECK_PLAIN;
    int m_editAlignment = 0;
    HIMAGELIST m_imageList = nullptr;
    HIMAGELIST m_stateImageList = nullptr;
    int m_imageListType = LVSIL_SMALL;
    int m_sortColumn = -1;
    int m_sortAscending = 1;

    WNDPROC m_baseProc = nullptr;
    std::unordered_map<const ItemRecord*, std::unique_ptr<ItemRecord>> m_records;
    std::unique_ptr<IDateParser> m_dates;
};

}  // namespace qx::calibration::win
