/*
 * Wraps a Win32 list view in report mode by replacing its window procedure, so inserts, deletes,
 * column changes, mouse clicks and destruction pass through HandleMessage around the list's own
 * procedure. Each item's lParam is swapped for a pointer to an ItemRecord the control owns,
 * holding the caller's data plus a text and a background colour per column. Custom draw, reflected
 * through OnReflectedNotify, looks that record up to colour each cell, and every path that removes
 * items or unhooks puts the caller's data back first. On top of this come check modes, sorting by
 * a column's text through SortOrder, and an in-place edit field. A click on an already selected
 * and focused row opens that edit, and PreTranslateMessage drives it. The parent hears of sorts,
 * check changes and edits through WM_REPORT_* messages, and Create or SubclassWindow must run
 * before the other calls, which return 0, -1 or FALSE without a window.
 */
#include "calibration/win/ReportCtrl.h"

#include <algorithm>

#include "calibration/win/VariantDateParser.h"
#include "framework/win/App.h"

namespace qx::calibration::win {
namespace {

// Report view with both scroll bars, visible child; no label editing, no
// LVS_NOSCROLL, not small-icon view.
constexpr DWORD kClearedStyle = LVS_EDITLABELS | LVS_NOSCROLL | LVS_SMALLICON;  // 0x2202
// Create and ForceStyle both use (style & ~kClearedStyle) | kForcedStyle, so the result is always
// a visible report view with both scroll bars, whatever the caller passed.
constexpr DWORD kForcedStyle = WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_HSCROLL | LVS_REPORT;  // 0x50300001
// Create adds these bits to the list's extended style. SubclassWindow passes mask 0, which makes
// them the whole extended style.
constexpr DWORD kBaseExStyle = LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT;  // 0x22
// Hidden bordered child, scrolls horizontally, keeps its selection shown.
constexpr DWORD kEditorStyle = WS_CHILD | WS_BORDER | ES_AUTOHSCROLL | ES_NOHIDESEL;  // 0x40800180
// The state image that shows the check mark.
constexpr UINT kCheckedImage = INDEXTOSTATEIMAGEMASK(2);
// SetCheck writes one of these two indices into the state image bits, and IsItemChecked compares
// against index 2.
constexpr UINT kUncheckedImage = INDEXTOSTATEIMAGEMASK(1);

// Only a window of the list view class, compared case-insensitively, can be subclassed.
bool IsListView(HWND window) {
    wchar_t name[64] = {};
    return ::GetClassNameW(window, name, 64) > 0 && ::lstrcmpiW(name, WC_LISTVIEWW) == 0;
}

}  // namespace

// Each control owns its own date parser, which it hands to SortOrder.
CReportCtrl::CReportCtrl() : m_dates(std::make_unique<CVariantDateParser>()) {}

CReportCtrl::~CReportCtrl() {
    // An object that goes before its window gives the items their own data
    // back and leaves the window to the list's own procedure.
    if (m_hWnd) {
        // The edit is closed first, then the records are freed and the caller's data restored
        // while the procedure is still hooked, and only then is the original procedure put back.
        if (IsEditing()) EndEdit(FALSE);
        FreeAllRecords();
        Unhook();
    }
    // When OnDestroy has already run, these are null, so nothing is destroyed twice.
    if (m_editor && ::IsWindow(m_editor)) ::DestroyWindow(m_editor);
    if (m_imageList) ::ImageList_Destroy(m_imageList);
    if (m_stateImageList) ::ImageList_Destroy(m_stateImageList);
}

// ---- creation -------------------------------------------------------------

BOOL CReportCtrl::Create(DWORD style, const RECT& rect, HWND parent, UINT id) {
    // One object holds at most one window, so a second Create fails.
    if (m_hWnd) return FALSE;
    const HWND window = ::CreateWindowExW(
        0, WC_LISTVIEWW, L"", (style & ~kClearedStyle) | kForcedStyle, rect.left, rect.top, rect.right - rect.left,
        rect.bottom - rect.top, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
        fw::AfxGetInstanceHandle(), nullptr);
    if (!window) return FALSE;
    // If the procedure cannot be replaced, the new window is destroyed, so a failed Create leaves
    // no window behind.
    if (!Hook(window)) {
        ::DestroyWindow(window);
        return FALSE;
    }
    ::SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, kBaseExStyle, kBaseExStyle);
    return TRUE;
}

BOOL CReportCtrl::SubclassDlgItem(UINT id, HWND parent) {
    return SubclassWindow(::GetDlgItem(parent, static_cast<int>(id)));
}

BOOL CReportCtrl::SubclassWindow(HWND window) {
    // A window that already has a CWnd object is refused, so two wrappers never hook the same
    // list.
    if (m_hWnd || !window || !IsListView(window) || fw::CWnd::FromHandle(window)) return FALSE;
    if (!Hook(window)) return FALSE;
    ForceStyle();
    ::SendMessageW(window, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, kBaseExStyle);
    // Items the list had already get their records.
    for (int item = 0; item < GetItemCount(); ++item) AttachItemRecord(item);
    return TRUE;
}

BOOL CReportCtrl::Hook(HWND window) {
    // The window is attached before the procedure swap, because WindowProc finds the object
    // through FromHandle.
    Attach(window);
    ::SetLastError(0);
    const LONG_PTR previous =
        ::SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CReportCtrl::WindowProc));
    // SetWindowLongPtrW returns 0 both on failure and when the old value was 0. The last error is
    // cleared first, so only a nonzero error counts as failure.
    if (!previous && ::GetLastError() != 0) {
        Detach();
        return FALSE;
    }
    m_baseProc = reinterpret_cast<WNDPROC>(previous);
    return TRUE;
}

void CReportCtrl::Unhook() {
    if (!m_hWnd) return;
    // The original procedure is restored only while this class's procedure is still the installed
    // one. Otherwise the window is just detached and its current procedure left as it is.
    if (m_baseProc && ::GetWindowLongPtrW(m_hWnd, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&CReportCtrl::WindowProc)) {
        ::SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_baseProc));
    }
    Detach();
    m_baseProc = nullptr;
    // The map is cleared without restoring item data. The destructor frees records before calling
    // this, and on WM_NCDESTROY OnDestroy has already freed them.
    m_records.clear();
    m_editItem = m_editColumn = -1;
}

void CReportCtrl::ForceStyle() {
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE));
    const DWORD forced = (style & ~kClearedStyle) | kForcedStyle;
    // Nothing is sent when the style already matches. SWP_FRAMECHANGED makes the window apply the
    // changed style bits.
    if (forced != style) {
        ::SetWindowLongPtrW(m_hWnd, GWL_STYLE, static_cast<LONG_PTR>(forced));
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0,
                       SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
}

DWORD CReportCtrl::GetExtendedStyle() const {
    return m_hWnd ? static_cast<DWORD>(::SendMessageW(m_hWnd, LVM_GETEXTENDEDLISTVIEWSTYLE, 0, 0)) : 0;
}

// Mask 0 makes exStyle the whole extended style, so kBaseExStyle goes unless the caller includes
// those bits, as ProfileDialogs does.
DWORD CReportCtrl::SetExtendedStyle(DWORD exStyle) {
    return m_hWnd ? static_cast<DWORD>(::SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, exStyle)) : 0;
}

// ---- window procedure -----------------------------------------------------

LRESULT CALLBACK CReportCtrl::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // A window with no object attached, or attached to a different one, goes to DefWindowProcW.
    auto* self = static_cast<CReportCtrl*>(fw::CWnd::FromHandle(window));
    if (!self || self->m_hWnd != window) return ::DefWindowProcW(window, message, wParam, lParam);
    return self->HandleMessage(message, wParam, lParam);
}

// Passes the message straight to the list's original procedure, bypassing HandleMessage.
LRESULT CReportCtrl::Default(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::CallWindowProcW(m_baseProc, m_hWnd, message, wParam, lParam);
}

LRESULT CReportCtrl::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_LBUTTONDOWN: case WM_LBUTTONDBLCLK: case WM_MBUTTONDOWN: case WM_MBUTTONDBLCLK:
        case WM_RBUTTONDOWN: case WM_RBUTTONDBLCLK:
            // All six button messages go through OnMouseButton's hit test and its check and edit
            // logic.
            return OnMouseButton(message, wParam, lParam);
        case WM_KEYDOWN:
            // Without an open edit the space bar does not toggle check boxes.
            if (wParam == VK_SPACE && !IsEditing()) return 0;
            break;
        case WM_COMMAND:
            // Notifications of our edit field are not the list's business.
            if (m_editor && reinterpret_cast<HWND>(lParam) == m_editor) return 0;
            break;
        case LVM_INSERTITEMW: case LVM_INSERTITEMA: {
            const LRESULT item = Default(message, wParam, lParam);
            // The insert runs first, then the item at the returned index gets a record. A failed
            // insert returns -1 and gets none.
            if (item >= 0) AttachItemRecord(static_cast<int>(item));
            return item;
        }
        case LVM_DELETEITEM: {
            const int item = static_cast<int>(wParam);
            // An invalid index fails here without reaching the list.
            if (!IsValidItem(item)) return FALSE;
            // An edit on the row being deleted is dropped. An edit on another row is committed
            // while its index is still valid.
            if (IsEditing()) EndEdit(item != m_editItem);
            // The caller's data is put back before the list deletes the item, so the list's delete
            // notification carries the caller's value and not a record pointer.
            FreeRecordOf(item);
            return Default(message, wParam, lParam);
        }
        case LVM_DELETEALLITEMS: {
            if (IsEditing()) EndEdit(FALSE);
            // Repaints are locked out while records are freed item by item. The lock can fail, and
            // it is released only if this call took it.
            const BOOL locked = ::LockWindowUpdate(m_hWnd);
            FreeAllRecords();
            const LRESULT result = Default(message, wParam, lParam);
            if (locked) ::LockWindowUpdate(nullptr);
            return result;
        }
        case LVM_INSERTCOLUMNW: case LVM_INSERTCOLUMNA: {
            // Column changes shift column indices, so an open edit is committed first.
            if (IsEditing()) EndEdit(TRUE);
            const LRESULT column = Default(message, wParam, lParam);
            // Each record gets default colours at the new column, so the colour vectors follow the
            // columns.
            if (column >= 0) OnColumnInserted(static_cast<int>(column));
            return column;
        }
        case LVM_DELETECOLUMN: {
            const int column = static_cast<int>(wParam);
            if (IsEditing()) EndEdit(TRUE);
            const LRESULT deleted = Default(message, wParam, lParam);
            if (deleted) {
                for (auto& [key, record] : m_records) {
                    // Text and background vectors always have the same length, so both are erased
                    // together. Indices out of range leave a record alone.
                    if (column >= 0 && static_cast<std::size_t>(column) < record->textColors.size()) {
                        record->textColors.erase(record->textColors.begin() + column);
                        record->backColors.erase(record->backColors.begin() + column);
                    }
                }
            }
            return deleted;
        }
        case WM_DESTROY:
            // Records, the editor and the image lists go before the list's own WM_DESTROY
            // handling.
            OnDestroy();
            return Default(message, wParam, lParam);
        case WM_NCDESTROY: {
            // The original procedure handles WM_NCDESTROY first; only then is the control
            // unhooked.
            const LRESULT result = Default(message, wParam, lParam);
            Unhook();
            return result;
        }
        default:
            break;
    }
    return Default(message, wParam, lParam);
}

void CReportCtrl::OnDestroy() {
    if (IsEditing()) EndEdit(FALSE);
    FreeAllRecords();
    if (m_editor && ::IsWindow(m_editor)) ::DestroyWindow(m_editor);
    m_editor = nullptr;
    // The list would destroy the lists it holds itself; take them back first
    // so that each is destroyed once, here.
    if (m_imageList) {
        Default(LVM_SETIMAGELIST, static_cast<WPARAM>(m_imageListType), 0);
        ::ImageList_Destroy(m_imageList);
        m_imageList = nullptr;
    }
    if (m_stateImageList) {
        Default(LVM_SETIMAGELIST, LVSIL_STATE, 0);
        ::ImageList_Destroy(m_stateImageList);
        m_stateImageList = nullptr;
    }
}

BOOL CReportCtrl::OnReflectedNotify(NMHDR* header, LRESULT* result) {
    // Only notifications from this list are taken; FALSE leaves any others to the caller.
    if (header->hwndFrom != m_hWnd) return FALSE;
    if (header->code == static_cast<UINT>(NM_CUSTOMDRAW)) {
        *result = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(header));
        return TRUE;
    }
    if (header->code == static_cast<UINT>(LVN_COLUMNCLICK)) {
        const int column = reinterpret_cast<NMLISTVIEW*>(header)->iSubItem;
        // Clicking the current sort column flips its order, and any other column starts ascending.
        // For example, when column 2 is sorted ascending, a click on 2 sorts descending and a
        // click on 1 sorts ascending.
        const bool ascending = column != m_sortColumn || !m_sortAscending;
        SortByColumn(column, ascending);
        *result = 0;
        return TRUE;
    }
    return FALSE;
}

LRESULT CReportCtrl::OnCustomDraw(NMLVCUSTOMDRAW* draw) {
    const DWORD stage = draw->nmcd.dwDrawStage;
    // Asking for sub-item notification at both prepaint stages makes the list send one
    // notification per cell, and that is where the colours are set.
    if (stage == CDDS_PREPAINT || stage == CDDS_ITEMPREPAINT) return CDRF_NOTIFYSUBITEMDRAW;
    if (stage == (CDDS_ITEMPREPAINT | CDDS_SUBITEM)) {
        // lItemlParam is the item's lParam, here the record pointer. A cell without a record, or a
        // column past its vectors, keeps the default colours.
        const ItemRecord* record = FindRecord(draw->nmcd.lItemlParam);
        const int column = draw->iSubItem;
        if (record && column >= 0 && static_cast<std::size_t>(column) < record->textColors.size()) {
            draw->clrText = record->textColors[static_cast<std::size_t>(column)];
            draw->clrTextBk = record->backColors[static_cast<std::size_t>(column)];
        }
    }
    return CDRF_DODEFAULT;
}

// ---- columns --------------------------------------------------------------

int CReportCtrl::InsertColumn(int column, const wchar_t* heading, int format, int width) {
    if (!m_hWnd) return -1;
    // A negative width means the list's current client width.
    if (width < 0) {
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        width = client.right - client.left;
    }
    LVCOLUMNW info{};
    info.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
    info.fmt = format;
    info.cx = width;
    info.pszText = const_cast<wchar_t*>(heading ? heading : L"");
    info.iSubItem = column;
    // OnColumnInserted runs in the window procedure.
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTCOLUMNW, static_cast<WPARAM>(column),
                                           reinterpret_cast<LPARAM>(&info)));
}

BOOL CReportCtrl::DeleteColumn(int column) {
    return m_hWnd && IsValidColumn(column) &&
           ::SendMessageW(m_hWnd, LVM_DELETECOLUMN, static_cast<WPARAM>(column), 0) != 0;
}

// Counts the header's items, so a list with no header reports 0 columns.
int CReportCtrl::GetColumnCount() const {
    if (!m_hWnd) return 0;
    const auto header = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0));
    return header ? static_cast<int>(::SendMessageW(header, HDM_GETITEMCOUNT, 0, 0)) : 0;
}

void CReportCtrl::OnColumnInserted(int column) {
    if (column < 0) return;
    const COLORREF text = ::GetSysColor(COLOR_WINDOWTEXT);
    const COLORREF back = ::GetSysColor(COLOR_WINDOW);
    for (auto& [key, record] : m_records) {
        // A column past the end of a record's vectors is appended. For example, inserting column 5
        // into a record with 2 entries puts the new entry at index 2.
        const std::size_t at = std::min(static_cast<std::size_t>(column), record->textColors.size());
        record->textColors.insert(record->textColors.begin() + static_cast<std::ptrdiff_t>(at), text);
        record->backColors.insert(record->backColors.begin() + static_cast<std::ptrdiff_t>(at), back);
    }
}

// ---- items ----------------------------------------------------------------

int CReportCtrl::InsertItem(int item, const wchar_t* text) {
    if (!m_hWnd) return -1;
    LVITEMW info{};
    info.mask = LVIF_TEXT;
    info.iItem = item;
    info.pszText = const_cast<wchar_t*>(text ? text : L"");
    // AttachItemRecord runs in the window procedure.
    return static_cast<int>(::SendMessageW(m_hWnd, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&info)));
}

CReportCtrl::ItemRecord* CReportCtrl::FindRecord(LPARAM param) const {
    // Only pointers this control created are found. Any other lParam gives null and is never
    // dereferenced.
    const auto found = m_records.find(reinterpret_cast<const ItemRecord*>(param));
    return found == m_records.end() ? nullptr : found->second.get();
}

CReportCtrl::ItemRecord* CReportCtrl::RecordOf(int item) const {
    if (!m_hWnd || !IsValidItem(item)) return nullptr;
    LVITEMW info{};
    info.mask = LVIF_PARAM;
    info.iItem = item;
    if (!::SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return nullptr;
    return FindRecord(info.lParam);
}

BOOL CReportCtrl::AttachItemRecord(int item) {
    if (!m_hWnd || !IsValidItem(item)) return FALSE;
    // An item that already has a record keeps it, so attaching twice does nothing more.
    if (RecordOf(item)) return TRUE;
    LVITEMW info{};
    info.mask = LVIF_PARAM;
    info.iItem = item;
    ::SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
    auto record = std::make_unique<ItemRecord>();
    // The item's current lParam is saved as the caller's data before it is replaced by the record
    // pointer.
    record->userData = static_cast<DWORD_PTR>(info.lParam);
    // The vectors get one entry per column and at least one.
    const auto columns = static_cast<std::size_t>(std::max(GetColumnCount(), 1));
    record->textColors.assign(columns, ::GetSysColor(COLOR_WINDOWTEXT));
    record->backColors.assign(columns, ::GetSysColor(COLOR_WINDOW));
    info.lParam = reinterpret_cast<LPARAM>(record.get());
    // If the list refuses the new lParam, the unique_ptr frees the record at scope end and the
    // item keeps its data.
    if (!::SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info))) return FALSE;
    // Keyed by its own address, which is the value the item's lParam carries.
    m_records.emplace(record.get(), std::move(record));
    return TRUE;
}

void CReportCtrl::FreeRecordOf(int item) {
    if (const ItemRecord* record = RecordOf(item)) {
        LVITEMW info{};
        info.mask = LVIF_PARAM;
        info.iItem = item;
        // The item's lParam is set back to the caller's data before the record is erased.
        info.lParam = static_cast<LPARAM>(record->userData);
        ::SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
        m_records.erase(record);
    }
}

void CReportCtrl::FreeAllRecords() {
    // Every item gets its own data back before its record goes, so no item
    // ever holds a freed record.
    for (int item = 0; item < GetItemCount(); ++item) FreeRecordOf(item);
    // Also drops any record that no item pointed to any more.
    m_records.clear();
}

BOOL CReportCtrl::DeleteItem(int item) {
    // The edit is closed and the record freed in the window procedure.
    return m_hWnd && IsValidItem(item) && ::SendMessageW(m_hWnd, LVM_DELETEITEM, static_cast<WPARAM>(item), 0) != 0;
}

int CReportCtrl::DeleteAllItems() {
    if (!m_hWnd) return 0;
    // Returns the count before the delete, not whether the delete succeeded.
    const int count = GetItemCount();
    ::SendMessageW(m_hWnd, LVM_DELETEALLITEMS, 0, 0);
    return count;
}

int CReportCtrl::GetItemCount() const {
    return m_hWnd ? static_cast<int>(::SendMessageW(m_hWnd, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

std::wstring CReportCtrl::GetItemText(int item, int column) const {
    if (!m_hWnd || !IsValidItem(item) || !IsValidColumn(column)) return {};
    std::wstring text(256, L'\0');
    for (;;) {
        LVITEMW info{};
        info.iSubItem = column;
        info.pszText = text.data();
        info.cchTextMax = static_cast<int>(text.size());
        const auto length = static_cast<std::size_t>(
            ::SendMessageW(m_hWnd, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)));
        // The buffer starts at 256 characters and doubles while the text fills it, stopping near a
        // million characters. For example, a 300-character text returns 255 in a 256 buffer (255+1
        // is not below 256), then 300 in a 512 buffer, and the string is cut to 300.
        if (length + 1 < text.size() || text.size() >= (1u << 20)) {
            text.resize(std::min(length, text.size()));
            return text;
        }
        text.assign(text.size() * 2, L'\0');
    }
}

BOOL CReportCtrl::SetItemText(int item, int column, const wchar_t* text) {
    if (!m_hWnd || !IsValidItem(item) || !IsValidColumn(column)) return FALSE;
    LVITEMW info{};
    info.iSubItem = column;
    info.pszText = const_cast<wchar_t*>(text ? text : L"");
    return ::SendMessageW(m_hWnd, LVM_SETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info)) != 0;
}

// Gives 0 both for stored data 0 and for an item without a record.
DWORD_PTR CReportCtrl::GetItemData(int item) const {
    const ItemRecord* record = RecordOf(item);
    return record ? record->userData : 0;
}

BOOL CReportCtrl::SetItemData(int item, DWORD_PTR data) {
    ItemRecord* record = RecordOf(item);
    if (!record) return FALSE;
    record->userData = data;
    return TRUE;
}

// ---- colours --------------------------------------------------------------

BOOL CReportCtrl::SetCellColor(int item, int column, COLORREF color, bool text) {
    // Column -1 means every column and item -1 every item; any other out-of-range value fails.
    if (!m_hWnd || column < -1 || column >= GetColumnCount()) return FALSE;
    if (item != -1 && !IsValidItem(item)) return FALSE;
    const int first = item == -1 ? 0 : item;
    // With an empty list and item -1, last is -1, so the loop does nothing and TRUE is still
    // returned.
    const int last = item == -1 ? GetItemCount() - 1 : item;
    for (int i = first; i <= last; ++i) {
        ItemRecord* record = RecordOf(i);
        if (!record) continue;
        std::vector<COLORREF>& colors = text ? record->textColors : record->backColors;
        if (column == -1) {
            colors.assign(colors.size(), color);
        } else if (static_cast<std::size_t>(column) < colors.size()) {
            colors[static_cast<std::size_t>(column)] = color;
        }
    }
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return TRUE;
}

BOOL CReportCtrl::SetItemTextColor(int item, int column, COLORREF color) { return SetCellColor(item, column, color, true); }

BOOL CReportCtrl::SetItemBkColor(int item, int column, COLORREF color) { return SetCellColor(item, column, color, false); }

COLORREF CReportCtrl::GetItemTextColor(int item, int column) const {
    const ItemRecord* record = RecordOf(item);
    // CLR_INVALID means the item has no record or the column is out of range.
    if (!record || column < 0 || static_cast<std::size_t>(column) >= record->textColors.size()) return CLR_INVALID;
    return record->textColors[static_cast<std::size_t>(column)];
}

COLORREF CReportCtrl::GetItemBkColor(int item, int column) const {
    const ItemRecord* record = RecordOf(item);
    if (!record || column < 0 || static_cast<std::size_t>(column) >= record->backColors.size()) return CLR_INVALID;
    return record->backColors[static_cast<std::size_t>(column)];
}

// ---- states ---------------------------------------------------------------

int CReportCtrl::GetSelectedItem() const {
    // Searches from the start, so this is the first selected item, or -1 when none is selected or
    // there is no window.
    return m_hWnd ? static_cast<int>(::SendMessageW(m_hWnd, LVM_GETNEXTITEM, static_cast<WPARAM>(-1),
                                                    MAKELPARAM(LVNI_SELECTED, 0)))
                  : -1;
}

// Only state image index 2 counts as checked; no image or any other index counts as unchecked.
BOOL CReportCtrl::IsItemChecked(int item) const {
    return m_hWnd && IsValidItem(item) &&
           (::SendMessageW(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_STATEIMAGEMASK) &
            LVIS_STATEIMAGEMASK) == kCheckedImage;
}

DWORD CReportCtrl::GetItemStates(int item) const {
    if (!m_hWnd || !IsValidItem(item)) return 0;
    const auto state = static_cast<UINT>(
        ::SendMessageW(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item), LVIS_SELECTED | LVIS_FOCUSED));
    DWORD flags = 0;
    // Each pair of flags is exclusive, so every item reports exactly one of each pair, and
    // SetItemStates can filter on either side.
    flags |= (state & LVIS_SELECTED) ? RC_ITEM_SELECTED : RC_ITEM_UNSELECTED;
    flags |= IsItemChecked(item) ? RC_ITEM_CHECKED : RC_ITEM_UNCHECKED;
    flags |= (state & LVIS_FOCUSED) ? RC_ITEM_FOCUSED : RC_ITEM_UNFOCUSED;
    return flags;
}

// Neither the window nor the index is checked here; the callers check them.
void CReportCtrl::SetCheck(int item, bool checked) {
    LVITEMW info{};
    info.stateMask = LVIS_STATEIMAGEMASK;
    info.state = checked ? kCheckedImage : kUncheckedImage;
    ::SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info));
}

BOOL CReportCtrl::SetItemStatesOf(int item, DWORD request) {
    if (!m_hWnd || !IsValidItem(item)) return FALSE;
    LVITEMW info{};
    // An UNSELECTED request only sets the mask bit, which clears the state. If SELECTED is also
    // present, it sets the state bit too and so wins; the same holds for focus.
    if (request & RC_ITEM_UNSELECTED) info.stateMask |= LVIS_SELECTED;
    if (request & RC_ITEM_SELECTED) info.stateMask |= LVIS_SELECTED, info.state |= LVIS_SELECTED;
    if (request & RC_ITEM_UNFOCUSED) info.stateMask |= LVIS_FOCUSED;
    if (request & RC_ITEM_FOCUSED) info.stateMask |= LVIS_FOCUSED, info.state |= LVIS_FOCUSED;
    if (info.stateMask) {
        ::SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&info));
    }
    // CHECKED wins when both CHECKED and UNCHECKED are requested.
    if (request & RC_ITEM_CHECKED) {
        SetCheck(item, true);
    } else if (request & RC_ITEM_UNCHECKED) {
        SetCheck(item, false);
    }
    return TRUE;
}

int CReportCtrl::SetItemStates(DWORD filter, DWORD request) {
    int changed = 0;
    const int count = GetItemCount();
    for (int item = 0; item < count; ++item) {
        const DWORD before = GetItemStates(item);
        // RC_ITEM_ALL in the filter matches every item; otherwise an item needs every flag in the
        // filter. For example, RC_ITEM_SELECTED|RC_ITEM_CHECKED matches only rows that are both
        // selected and checked.
        const bool match = (filter & RC_ITEM_ALL) || (before & filter) == filter;
        if (!match) continue;
        SetItemStatesOf(item, request);
        // Counts the items whose reported flags really changed, not the items matched.
        if (GetItemStates(item) != before) ++changed;
    }
    // In single-check mode, a request that checked items keeps only the first checked item in
    // index order.
    if (m_checkMode == RC_CHECK_SINGLE && (request & RC_ITEM_CHECKED)) {
        for (int item = 0; item < count; ++item) {
            if (IsItemChecked(item)) {
                UncheckAllBut(item);
                break;
            }
        }
    }
    return changed;
}

void CReportCtrl::UncheckAllBut(int keep) {
    const int count = GetItemCount();
    for (int item = 0; item < count; ++item) {
        if (item != keep && IsItemChecked(item)) SetCheck(item, false);
    }
}

// Every row is unselected first, then this one is selected and focused. An invalid index leaves
// nothing selected.
void CReportCtrl::SelectOnly(int item) {
    SetItemStates(RC_ITEM_ALL, RC_ITEM_UNSELECTED);
    SetItemStatesOf(item, RC_ITEM_SELECTED | RC_ITEM_FOCUSED);
}

void CReportCtrl::SetCheckMode(int mode) {
    // Modes outside RC_CHECK_NONE..RC_CHECK_FIXED are ignored. Without a window, only the stored
    // mode changes.
    if (mode < RC_CHECK_NONE || mode > RC_CHECK_FIXED) return;
    m_checkMode = mode;
    if (!m_hWnd) return;
    const DWORD boxes = mode == RC_CHECK_NONE ? 0 : LVS_EX_CHECKBOXES;
    ::SendMessageW(m_hWnd, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_CHECKBOXES, boxes);
}

// Null clears the separator, so SortOrder then gets none.
void CReportCtrl::SetSeparatorText(const wchar_t* text) {
    if (text) {
        m_separatorText = text;
    } else {
        m_separatorText.reset();
    }
}

BOOL CReportCtrl::SetImageList(HIMAGELIST list, int type) {
    if (!m_hWnd) return FALSE;
    HIMAGELIST* slot = nullptr;
    if (type == LVSIL_STATE) {
        slot = &m_stateImageList;
    } else if (type == LVSIL_NORMAL || type == LVSIL_SMALL) {
        // Normal and small lists share one slot. Switching type first takes the old list out of
        // its old slot, so it is not destroyed while the list view still holds it.
        slot = &m_imageList;
        if (m_imageList && type != m_imageListType) Default(LVM_SETIMAGELIST, static_cast<WPARAM>(m_imageListType), 0);
        m_imageListType = type;
    } else {
        return FALSE;
    }
    ::SendMessageW(m_hWnd, LVM_SETIMAGELIST, static_cast<WPARAM>(type), reinterpret_cast<LPARAM>(list));
    // The control owns the lists it is given: a replaced list is destroyed, while giving the same
    // list again keeps it.
    if (*slot && *slot != list) ::ImageList_Destroy(*slot);
    *slot = list;
    return TRUE;
}

void CReportCtrl::SendToParent(UINT message, WPARAM wParam, LPARAM lParam) const {
    if (const HWND parent = ::GetParent(m_hWnd)) ::SendMessageW(parent, message, wParam, lParam);
}

// ---- sorting --------------------------------------------------------------

bool CReportCtrl::IsSortable() const {
    // Sorting needs a visible header whose items are buttons.
    if (::GetWindowLongPtrW(m_hWnd, GWL_STYLE) & LVS_NOCOLUMNHEADER) return false;
    const auto header = reinterpret_cast<HWND>(::SendMessageW(m_hWnd, LVM_GETHEADER, 0, 0));
    return header && (::GetWindowLongPtrW(header, GWL_STYLE) & HDS_BUTTONS);
}

BOOL CReportCtrl::SortByColumn(int column, BOOL ascending) {
    if (!m_hWnd) return FALSE;
    // An open edit is committed first, so the sort sees its text.
    if (IsEditing()) EndEdit(TRUE);
    if (!IsValidColumn(column) || !IsSortable()) return FALSE;
    m_sortColumn = column;
    m_sortAscending = ascending ? 1 : 0;

    const int count = GetItemCount();
    const int columns = GetColumnCount();
    struct SavedItem {
        UINT state = 0;
        LPARAM param = 0;
        std::vector<int> images;
        std::vector<std::wstring> texts;
    };
    // Every row's state, its lParam (the record pointer), and its images and texts per column are
    // copied out, then written back in the new order. The records themselves do not move, so each
    // row's colours follow its data.
    std::vector<SavedItem> saved(static_cast<std::size_t>(count));
    std::vector<std::u16string> cells(static_cast<std::size_t>(count));
    for (int item = 0; item < count; ++item) {
        SavedItem& copy = saved[static_cast<std::size_t>(item)];
        copy.state = static_cast<UINT>(::SendMessageW(m_hWnd, LVM_GETITEMSTATE, static_cast<WPARAM>(item),
                                                      LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK));
        for (int sub = 0; sub < columns; ++sub) {
            LVITEMW info{};
            info.mask = LVIF_IMAGE | (sub == 0 ? LVIF_PARAM : 0u);
            info.iItem = item;
            info.iSubItem = sub;
            ::SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&info));
            if (sub == 0) copy.param = info.lParam;
            copy.images.push_back(info.iImage);
            copy.texts.push_back(GetItemText(item, sub));
        }
        const std::wstring& cell = copy.texts[static_cast<std::size_t>(column)];
        // Only the sort column's text goes to SortOrder, copied into UTF-16 one code unit at a
        // time.
        cells[static_cast<std::size_t>(item)].assign(cell.begin(), cell.end());
    }
    std::optional<std::u16string> separator;
    if (m_separatorText) separator.emplace(m_separatorText->begin(), m_separatorText->end());
    // order[position] is the old index of the item that goes at position, so it has to hold each
    // index from 0 to count-1.
    const std::vector<int> order = SortOrder(cells, ascending != FALSE, separator, m_dates.get());

    ::SendMessageW(m_hWnd, WM_SETREDRAW, FALSE, 0);
    bool checkedWritten = false;
    for (int position = 0; position < count; ++position) {
        const SavedItem& copy = saved[static_cast<std::size_t>(order[static_cast<std::size_t>(position)])];
        for (int sub = 0; sub < columns; ++sub) {
            LVITEMW info{};
            info.mask = LVIF_IMAGE | LVIF_TEXT | (sub == 0 ? LVIF_PARAM : 0u);
            info.iItem = position;
            info.iSubItem = sub;
            info.iImage = copy.images[static_cast<std::size_t>(sub)];
            info.pszText = const_cast<wchar_t*>(copy.texts[static_cast<std::size_t>(sub)].c_str());
            // lParam is written only with column 0, as the mask says, so the record travels with
            // its row.
            info.lParam = copy.param;
            ::SendMessageW(m_hWnd, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&info));
        }
        UINT state = copy.state;
        // Under single check, the first checked item in the new order stays
        // the only one.
        if (m_checkMode == RC_CHECK_SINGLE && (state & LVIS_STATEIMAGEMASK) == kCheckedImage) {
            if (checkedWritten) state = (state & ~LVIS_STATEIMAGEMASK) | kUncheckedImage;
            checkedWritten = true;
        }
        LVITEMW info{};
        info.stateMask = LVIS_SELECTED | LVIS_FOCUSED | LVIS_STATEIMAGEMASK;
        info.state = state;
        ::SendMessageW(m_hWnd, LVM_SETITEMSTATE, static_cast<WPARAM>(position), reinterpret_cast<LPARAM>(&info));
    }
    ::SendMessageW(m_hWnd, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_hWnd, nullptr, TRUE);

    // wParam is the column, and lParam is 1 for ascending and 0 for descending.
    SendToParent(WM_REPORT_SORTED, static_cast<WPARAM>(column), ascending ? 1 : 0);
    return TRUE;
}

// ---- mouse ----------------------------------------------------------------

LRESULT CReportCtrl::OnMouseButton(UINT message, WPARAM wParam, LPARAM lParam) {
    LVHITTESTINFO hit{};
    // Casting through short keeps points to the left of or above the list negative.
    hit.pt = {static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    // item is -1 when the point is not on a row; column is the sub-item that was hit.
    const int item = static_cast<int>(::SendMessageW(m_hWnd, LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    const int column = hit.iSubItem;
    // The check, selection and focus of the row are captured before the list handles the click, so
    // changes can be told apart afterwards.
    const bool wasChecked = item >= 0 && IsItemChecked(item);
    const DWORD before = item >= 0 ? GetItemStates(item) : 0;
    const bool wasSelectedAndFocused = (before & (RC_ITEM_SELECTED | RC_ITEM_FOCUSED)) == (RC_ITEM_SELECTED | RC_ITEM_FOCUSED);
    const bool editWasOpen = IsEditing();

    const HWND window = m_hWnd;
    // An open edit is committed before the click reaches the list.
    if (editWasOpen) EndEdit(TRUE);
    const LRESULT result = Default(message, wParam, lParam);
    // The default handling runs a loop of its own; the window may be gone.
    if (!::IsWindow(window) || m_hWnd != window) return result;

    // When the click toggled the box: in fixed mode the old state is restored and no one is told.
    // In single mode a fresh check clears every other box. In the other modes the row becomes the
    // only selected one and the parent gets WM_REPORT_CHECKED with the item and the mouse message.
    const bool checkChanged = IsValidItem(item) && (IsItemChecked(item) != FALSE) != wasChecked;
    if (m_checkMode != RC_CHECK_NONE && checkChanged) {
        if (m_checkMode == RC_CHECK_FIXED) {
            SetCheck(item, wasChecked);
            return result;
        }
        if (m_checkMode == RC_CHECK_SINGLE && !wasChecked) UncheckAllBut(item);
        SelectOnly(item);
        SendToParent(WM_REPORT_CHECKED, static_cast<WPARAM>(item), static_cast<LPARAM>(message));
    }
    // Editing opens only on a left click on a row that was already selected and focused, with no
    // edit open before and no check change, so a first click selects and a second one edits.
    if ((message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK) && m_editable && !editWasOpen && !checkChanged &&
        wasSelectedAndFocused && IsValidItem(item)) {
        StartEdit(item, column);
    }
    return result;
}

// ---- in-place editing -----------------------------------------------------

BOOL CReportCtrl::IsEditing() const {
    // Editing needs both indices and an editor window that still exists.
    return m_editItem >= 0 && m_editColumn >= 0 && m_editor && ::IsWindow(m_editor);
}

BOOL CReportCtrl::StartEdit(int item, int column) {
    if (!m_hWnd || !m_editable || !IsValidItem(item) || !IsValidColumn(column)) return FALSE;
    // Asking for the cell that is already being edited changes nothing.
    if (IsEditing() && item == m_editItem && column == m_editColumn) return TRUE;
    if (IsEditing()) EndEdit(TRUE);
    // Committing may have changed the list (the parent reacts to the edit).
    if (!IsValidItem(item) || !IsValidColumn(column)) return FALSE;

    SelectOnly(item);

    LVCOLUMNW format{};
    format.mask = LVCF_FMT;
    ::SendMessageW(m_hWnd, LVM_GETCOLUMNW, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&format));
    const int justify = format.fmt & LVCFMT_JUSTIFYMASK;
    // 0 means left, 1 centre and 2 right. The editor is rebuilt with the matching ES_ style
    // whenever the column's alignment differs from the one it last had.
    const int alignment = justify == LVCFMT_CENTER ? 1 : (justify == LVCFMT_RIGHT ? 2 : 0);
    if (alignment != m_editAlignment) {
        m_editAlignment = alignment;
        if (m_editor) ::DestroyWindow(m_editor);
        m_editor = nullptr;
    }
    if (!m_editor || !::IsWindow(m_editor)) {
        const DWORD align = alignment == 1 ? ES_CENTER : (alignment == 2 ? ES_RIGHT : ES_LEFT);
        m_editor = ::CreateWindowExW(0, L"EDIT", L"", kEditorStyle | align, 0, 0, 0, 0, m_hWnd, nullptr,
                                     fw::AfxGetInstanceHandle(), nullptr);
        if (!m_editor) return FALSE;
    }
    ::SendMessageW(m_editor, WM_SETFONT, static_cast<WPARAM>(::SendMessageW(m_hWnd, WM_GETFONT, 0, 0)), FALSE);

    // LVM_GETSUBITEMRECT takes the sub-item in top and the rectangle kind in left as its input.
    RECT cell{};
    cell.top = column;
    cell.left = LVIR_LABEL;
    ::SendMessageW(m_hWnd, LVM_GETSUBITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&cell));
    // In a cell other than the first that shows an image, the edit is moved 16 pixels to the
    // right, past the image.
    if (column != 0 && m_imageList) {
        LVITEMW image{};
        image.mask = LVIF_IMAGE;
        image.iItem = item;
        image.iSubItem = column;
        image.iImage = -1;
        ::SendMessageW(m_hWnd, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&image));
        if (image.iImage >= 0) cell.left += 16;
    }
    // The indices are set before the editor is shown and filled, so IsEditing holds from here on.
    m_editItem = item;
    m_editColumn = column;
    ::SetWindowPos(m_editor, HWND_TOP, cell.left, cell.top, cell.right - cell.left, cell.bottom - cell.top,
                   SWP_NOACTIVATE);
    ::SetWindowTextW(m_editor, GetItemText(item, column).c_str());
    ::ShowWindow(m_editor, SW_SHOW);
    ::SendMessageW(m_editor, EM_SETSEL, 0, -1);
    ::SendMessageW(m_editor, EM_SCROLLCARET, 0, 0);
    ::SetFocus(m_editor);
    return TRUE;
}

BOOL CReportCtrl::EndEdit(BOOL commit) {
    if (!IsEditing()) {
        // Stale indices are cleared even when no edit is open, and the result is FALSE.
        m_editItem = m_editColumn = -1;
        return FALSE;
    }
    const int item = m_editItem;
    const int column = m_editColumn;
    // The indices are cleared before any other step, so a call back into the control during
    // SetItemText or from the parent sees no open edit.
    m_editItem = m_editColumn = -1;
    bool changed = false;
    if (commit && IsValidItem(item) && IsValidColumn(column)) {
        const int length = ::GetWindowTextLengthW(m_editor);
        std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
        text.resize(static_cast<std::size_t>(::GetWindowTextW(m_editor, text.data(), length + 1)));
        // Only a changed text is written. It also drops the sort state (column -1, ascending),
        // since the row may now be out of order.
        if (text != GetItemText(item, column)) {
            SetItemText(item, column, text.c_str());
            m_sortColumn = -1;
            m_sortAscending = 1;
            changed = true;
        }
    }
    // Focus returns to the list only if the editor had it.
    const bool hadFocus = ::GetFocus() == m_editor;
    ::ShowWindow(m_editor, SW_HIDE);
    if (hadFocus) ::SetFocus(m_hWnd);
    // The edit is closed before the parent hears of it, so that the parent
    // may start another one or change the list.
    if (changed) SendToParent(WM_REPORT_EDITED, static_cast<WPARAM>(item), static_cast<LPARAM>(column));
    return changed;
}

BOOL CReportCtrl::PreTranslateMessage(MSG* msg) {
    // Only key presses during an edit, aimed at the editor or the list, are taken; everything else
    // returns FALSE for normal handling.
    if (msg->message != WM_KEYDOWN || !IsEditing()) return FALSE;
    if (msg->hwnd != m_editor && msg->hwnd != m_hWnd) return FALSE;
    const int item = m_editItem;
    const int column = m_editColumn;
    switch (msg->wParam) {
        case VK_TAB: {
            const int columns = GetColumnCount();
            // Tab moves to the next column and wraps around. For example, with 3 columns, Tab in
            // column 2 opens column 0 of the same row.
            StartEdit(item, columns > 0 ? (column + 1) % columns : 0);
            return TRUE;
        }
        case VK_RETURN:
            EndEdit(TRUE);
            return TRUE;
        case VK_ESCAPE:
            EndEdit(FALSE);
            return TRUE;
        case VK_UP:
        case VK_DOWN: {
            const int next = msg->wParam == VK_UP ? item - 1 : item + 1;
            if (!IsValidItem(next)) {
                // At the first or last item the key is the list's, not the edit's.
                ::SendMessageW(m_hWnd, msg->message, msg->wParam, msg->lParam);
                return TRUE;
            }
            // The edit moves to the same column of the neighbouring row, which is scrolled into
            // view.
            EndEdit(TRUE);
            if (StartEdit(next, column)) ::SendMessageW(m_hWnd, LVM_ENSUREVISIBLE, static_cast<WPARAM>(next), FALSE);
            return TRUE;
        }
        default:
            return FALSE;
    }
}

}  // namespace qx::calibration::win
