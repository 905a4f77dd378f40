/*
 * Runs the two modal profile dialogs and hands their results back through CProfileDialogsWin. The
 * name dialog rereads the typed name on every edit change, enables OK only while
 * IsAcceptableProfileName accepts it, and on OK keeps what ProfileFileName makes of it. The list
 * dialog finds the *.pif files in the profile folder, reads the head of each into memory, passes
 * them to CProfileListModel and shows the model's Profiles in a CReportCtrl. Clicks, keyboard
 * moves, double clicks and deletions all go to the model first, then refresh the OK button. Both
 * dialogs take their texts from the language file the caller sets before DoModal.
 */
#include "calibration/win/ProfileDialogs.h"

#include <commctrl.h>

#include <vector>

#include "calibration/ProfileFile.h"
#include "calibration/ProfileNameRules.h"
#include "lang/LanguageCatalogue.h"
#include "lang/OnePassTexts.h"
#include "platform/win/WideText.h"
#include "res/resource.h"

namespace qx::calibration::win {
namespace {

using platform::win::Wide;

// Text colour of rows whose profile the model marks as not fitting the screen (fitsScreen false).
constexpr COLORREF kOtherScreenColour = RGB(0x80, 0x80, 0x80);
// Grid lines, sub-item images, full-row select.
constexpr DWORD kListExtendedStyle = LVS_EX_GRIDLINES | LVS_EX_SUBITEMIMAGES | LVS_EX_FULLROWSELECT;

// When the language file has no text for the control, the template's own text stays.
void PutText(HWND dialog, int id, const std::optional<std::u16string>& text) {
    if (text) ::SetDlgItemTextW(dialog, id, Wide(*text).c_str());
}

// The buffer has room for the terminator, and the string is cut to the count GetWindowTextW
// returned. A text shorter than the length query reported, or a failed read (0), therefore leaves
// no trailing NULs.
std::u16string WindowText(HWND window) {
    const int length = ::GetWindowTextLengthW(window);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(::GetWindowTextW(window, text.data(), length + 1)));
    return platform::win::FromWide(text);
}

// The first bytes of a file, as many as a profile holds; nothing when it
// cannot be opened.
std::optional<std::vector<std::uint8_t>> ReadProfileBytes(const std::wstring& path) {
    // Read and write sharing are both allowed, so a profile that another handle holds open for
    // writing can still be read.
    const HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return std::nullopt;
    std::vector<std::uint8_t> bytes(kProfileFileSize);
    std::size_t total = 0;
    // ReadFile may return fewer bytes than asked, so it is called in a loop. A failed or zero-byte
    // read (end of file) stops the loop and the vector is cut to what arrived. A short file gives
    // fewer than kProfileFileSize bytes, and an empty file gives an empty vector rather than
    // nothing.
    while (total < bytes.size()) {
        DWORD got = 0;
        if (!::ReadFile(file, bytes.data() + total, static_cast<DWORD>(bytes.size() - total), &got, nullptr) ||
            got == 0)
            break;
        total += got;
    }
    ::CloseHandle(file);
    bytes.resize(total);
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------
// The name dialog

CInputProfileNameDialog::CInputProfileNameDialog(fw::CWnd* parent)
    : CDialogImpl(IDD_INPUT_PROFILE_NAME_DIALOG, parent) {}

// Every change in the name edit, each keystroke included, rechecks the name through OnNameChange.
std::span<const fw::MessageEntry<CInputProfileNameDialog>> CInputProfileNameDialog::MessageTable() {
    using D = CInputProfileNameDialog;
    static constexpr fw::MessageEntry<D> kTable[] = {
        fw::OnControl(IDC_PROFILE_NAME, EN_CHANGE, &D::OnNameChange),
    };
    return kTable;
}

BOOL CInputProfileNameDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // Each Find that returns nothing keeps the template's text for that control.
    const lang::COnePassTexts texts(lang::ProfileNameDialogReader(), m_languageFile);
    PutText(m_hWnd, IDOK, texts.Find(lang::texts::kOK));
    PutText(m_hWnd, IDCANCEL, texts.Find(lang::texts::kCancel));
    if (const auto title = texts.Find(lang::texts::kInputProfileTitle))
        ::SetWindowTextW(m_hWnd, Wide(*title).c_str());
    PutText(m_hWnd, IDC_PROFILE_NAME_LABEL, texts.Find(lang::texts::kInputProfileName));
    // The name starts empty and OK starts disabled, until OnNameChange sees a name the rules
    // accept.
    m_name.clear();
    ::EnableWindow(GetDlgItem(IDOK), FALSE);
    CenterWindow(m_pParent ? m_pParent->m_hWnd : nullptr);
    return TRUE;
}

void CInputProfileNameDialog::OnNameChange(UINT) {
    m_name = WindowText(GetDlgItem(IDC_PROFILE_NAME));
    ::EnableWindow(GetDlgItem(IDOK), IsAcceptableProfileName(m_name));
}

void CInputProfileNameDialog::OnOK() {
    // Enter presses OK even while the button is disabled.
    if (!IsAcceptableProfileName(m_name)) return;
    // From here on, m_name is the converted file name, and AskProfileName returns it.
    m_name = ProfileFileName(m_name);
    EndDialog(IDOK);
}

// ---------------------------------------------------------------------------
// The profile list

CSelectProfileDialog::CSelectProfileDialog(fw::CWnd* parent, int screenWidth, int screenHeight)
    : CDialogImpl(IDD_SELECT_PROFILE_DIALOG, parent), m_model(screenWidth, screenHeight) {}

std::span<const fw::MessageEntry<CSelectProfileDialog>> CSelectProfileDialog::MessageTable() {
    using D = CSelectProfileDialog;
    // Routes the list's click, double click and item-state change, and the delete button.
    static constexpr fw::MessageEntry<D> kTable[] = {
        fw::OnNotify(IDC_PROFILE_LIST, NM_CLICK, &D::OnProfileClick),
        fw::OnNotify(IDC_PROFILE_LIST, NM_DBLCLK, &D::OnProfileDoubleClick),
        fw::OnNotify(IDC_PROFILE_LIST, LVN_ITEMCHANGED, &D::OnProfileSelectionChanged),
        fw::OnCommand(IDC_DELETE_PROFILE, &D::OnDelete),
    };
    return kTable;
}

BOOL CSelectProfileDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    // The list has to be subclassed before ListSetUp and ListProfiles use m_list. UpdateOkButton
    // runs before any profile is listed, so OK reflects the model's state before List.
    m_list.SubclassDlgItem(IDC_PROFILE_LIST, m_hWnd);
    ListSetUp();
    UpdateOkButton();
    ListProfiles();
    ApplyLanguage();
    CenterWindow(m_pParent ? m_pParent->m_hWnd : nullptr);
    return TRUE;
}

void CSelectProfileDialog::ApplyLanguage() {
    const lang::COnePassTexts texts(lang::ProfileListDialogReader(), m_languageFile);
    PutText(m_hWnd, IDOK, texts.Find(lang::texts::kOK));
    PutText(m_hWnd, IDCANCEL, texts.Find(lang::texts::kCancel));
    if (const auto title = texts.Find(lang::texts::kUserProfileTitle))
        ::SetWindowTextW(m_hWnd, Wide(*title).c_str());
    PutText(m_hWnd, IDC_DELETE_PROFILE, texts.Find(lang::texts::kUserProfileDelete));
}

void CSelectProfileDialog::ListProfiles() {
    std::vector<ProfileFileContent> files;
    const std::wstring folder = Wide(m_profileFolder);
    WIN32_FIND_DATAW found;
    // The folder is expected to end in a separator, so the pattern is the folder followed by
    // *.pif. When nothing matches, the model is still given the empty list.
    const HANDLE search = ::FindFirstFileW((folder + L"*.pif").c_str(), &found);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            // Directories that match the pattern are skipped, and files that cannot be opened are
            // left out.
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
            const std::wstring name = found.cFileName;
            if (auto bytes = ReadProfileBytes(folder + name))
                files.push_back({platform::win::FromWide(name), std::move(*bytes)});
        } while (::FindNextFileW(search, &found));
        ::FindClose(search);
    }
    // The model decides the order, titles and screen fit. The list shows Profiles() in that order,
    // so list row i is model profile i.
    m_model.List(m_profileFolder, files);
    FillProfileList();
}

void CSelectProfileDialog::FillProfileList() {
    // Clearing frees every row's record in CReportCtrl's LVM_DELETEALLITEMS handling. Redraw is
    // held off while the rows go in, and the list is repainted once afterwards.
    m_list.DeleteAllItems();
    ::SendMessageW(m_list.m_hWnd, WM_SETREDRAW, FALSE, 0);
    const auto& profiles = m_model.Profiles();
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        const int item = m_list.InsertItem(static_cast<int>(i), Wide(profiles[i].title).c_str());
        // Item index with column -1 colours every column of that row.
        if (!profiles[i].fitsScreen) m_list.SetItemTextColor(item, -1, kOtherScreenColour);
    }
    ::SendMessageW(m_list.m_hWnd, WM_SETREDRAW, TRUE, 0);
    ::InvalidateRect(m_list.m_hWnd, nullptr, TRUE);
}

void CSelectProfileDialog::UpdateOkButton() { ::EnableWindow(GetDlgItem(IDOK), m_model.IsOkEnabled()); }

// GetSelectedItem gives -1 when no row is selected, and the model receives that value as it is.
LRESULT CSelectProfileDialog::OnProfileClick(WPARAM, LPARAM) {
    m_model.Select(m_list.GetSelectedItem());
    UpdateOkButton();
    return 0;
}

// The arrow keys, Home, End and typing a name's first letters move the
// selection without a click; the chosen profile and the OK button follow
// the row that is highlighted, so Enter never applies another one.
LRESULT CSelectProfileDialog::OnProfileSelectionChanged(WPARAM, LPARAM lParam) {
    const auto* change = reinterpret_cast<const NMLISTVIEW*>(lParam);
    // Only a change of the selected bit reaches the model. Focus-only changes, other notifications
    // and those raised while a row is being deleted are ignored.
    if (m_bDeleting || change == nullptr || (change->uChanged & LVIF_STATE) == 0 ||
        ((change->uOldState ^ change->uNewState) & LVIS_SELECTED) == 0)
        return 0;
    return OnProfileClick(0, 0);
}

LRESULT CSelectProfileDialog::OnProfileDoubleClick(WPARAM, LPARAM) {
    m_model.Select(m_list.GetSelectedItem());
    UpdateOkButton();
    // A double click applies the row at once when the model allows OK, as if OK had been pressed.
    if (m_model.IsOkEnabled()) OnOK();
    return 0;
}

void CSelectProfileDialog::OnOK() {
    const auto path = m_model.ChosenPath();
    // The dialog stays open when the model has no path to return.
    if (!path) return;
    m_selectedPath = *path;
    EndDialog(IDOK);
}

void CSelectProfileDialog::OnDelete(UINT) {
    const auto path = m_model.PathToDelete();
    if (!path) return;
    // The file is deleted first. Only when that succeeds are the list row and the model entry
    // removed, so a failed delete leaves both untouched.
    if (!::DeleteFileW(Wide(*path).c_str())) {
        ::MessageBoxW(m_hWnd, L"Delete file error", L"Warning", MB_OK | MB_ICONWARNING);
        return;
    }
    // The list may move its selection while the row goes; the model drops
    // the row it had chosen.
    m_bDeleting = true;
    // The model's selected index is used as the row index, which works because list rows and model
    // profiles are in the same order.
    m_list.DeleteItem(m_model.SelectedIndex());
    m_bDeleting = false;
    // RemoveSelected runs only after the row is gone and m_bDeleting is cleared. Selection moves
    // the list makes during DeleteItem therefore never reach the model.
    m_model.RemoveSelected();
    UpdateOkButton();
}

void CSelectProfileDialog::ListSetUp() {
    m_list.SetExtendedStyle(kListExtendedStyle);
    RECT client{};
    ::GetClientRect(m_list.m_hWnd, &client);
    // The single column is as wide as the list's client area measured at this point.
    m_list.InsertColumn(0, L"FilePath", LVCFMT_LEFT, static_cast<int>(client.right - client.left));
}

// ---------------------------------------------------------------------------

std::optional<std::u16string> CProfileDialogsWin::AskProfileName(std::u16string_view languageFile) {
    // The language file is set between construction and DoModal, because OnInitDialog reads it.
    CInputProfileNameDialog dialog(m_parent);
    dialog.m_languageFile = languageFile;
    // Cancel or closing gives nullopt; OK gives the file name OnOK stored.
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.m_name;
}

std::optional<std::u16string> CProfileDialogsWin::SelectProfile(std::u16string_view languageFile,
                                                                std::u16string_view folder, int screenCx,
                                                                int screenCy) {
    // Folder and language file must be set before DoModal; ListProfiles and ApplyLanguage read
    // them during OnInitDialog.
    CSelectProfileDialog dialog(m_parent, screenCx, screenCy);
    dialog.m_languageFile = languageFile;
    dialog.m_profileFolder = folder;
    if (dialog.DoModal() != IDOK) return std::nullopt;
    return dialog.m_selectedPath;
}

}  // namespace qx::calibration::win
