/*
 * Binds CSettingDialogModel to the dialog window. OnInitDialog fills the language combo from the
 * model; each show re-centres the dialog and puts the model's texts and check states on the
 * controls; a selection change previews the new language at once; OK hands the check boxes to the
 * model before closing.
 */
#include "dialogs/win/SettingDialog.h"

#include <string>

#include "platform/Paths.h"
#include "platform/win/WideText.h"
#include "res/resource.h"

namespace qx::dialogs::win {

using platform::win::Wide;

CSettingDialog::CSettingDialog(fw::CWnd* parent, platform::IFiles& files, platform::IUiThread& ui)
    : CDialogImpl(IDD_SETTING_DIALOG, parent), m_files(files), m_ui(ui) {}

std::span<const fw::MessageEntry<CSettingDialog>> CSettingDialog::MessageTable() {
    static constexpr fw::MessageEntry<CSettingDialog> kTable[] = {
        fw::OnMessage(WM_SHOWWINDOW, &CSettingDialog::OnShowWindow),
        fw::OnControl(IDC_LANGUAGE_LIST, CBN_SELCHANGE, &CSettingDialog::OnSelchangeLanguage),
    };
    return kTable;
}

void CSettingDialog::Show() {
    // Does nothing unless the dialog window exists.
    if (!m_hWnd) return;
    ::ShowWindow(m_hWnd, SW_SHOW);
    ::SetForegroundWindow(m_hWnd);
}

BOOL CSettingDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    FillLanguageList();
    return TRUE;
}

void CSettingDialog::FillLanguageList() {
    const HWND combo = GetDlgItem(IDC_LANGUAGE_LIST);
    ::SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    const auto list = m_model.FillLanguageList(m_files, platform::FolderOf(m_files.ModulePath()));
    // Names go in the model's order, so combo indices match m_languagePaths; a selected of -1
    // becomes CB_SETCURSEL with -1, which clears the selection.
    for (const std::u16string& name : list.names)
        ::SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Wide(name).c_str()));
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(list.selected), 0);
}

LRESULT CSettingDialog::OnShowWindow(WPARAM shown, LPARAM) {
    LetDefaultHandle();
    if (!shown) return 0;
    CenterWindow(m_pParent ? m_pParent->m_hWnd : nullptr);
    // Texts and check boxes are refreshed on every show, so model changes between runs appear.
    ApplyLanguage();
    ::CheckDlgButton(m_hWnd, IDC_AUTO_RUN, m_model.m_bAutoRun ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, IDC_ENABLE_HOTKEY, m_model.m_bEnableHotkey ? BST_CHECKED : BST_UNCHECKED);
    return 0;
}

void CSettingDialog::OnSelchangeLanguage(UINT) {
    const LRESULT index = ::SendMessageW(GetDlgItem(IDC_LANGUAGE_LIST), CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 with no selection, which the model ignores.
    m_model.OnSelchangeLanguage(static_cast<int>(index));
    ApplyLanguage();
}

void CSettingDialog::ApplyLanguage() {
    const CSettingDialogModel::Texts texts = m_model.ApplyLanguage();
    auto put = [this](int id, const std::optional<std::u16string>& text) {
        if (text) ::SetDlgItemTextW(m_hWnd, id, Wide(*text).c_str());
    };
    put(IDOK, texts.ok);
    put(IDCANCEL, texts.cancel);
    // The title is the dialog's own caption, not a child control, so it is set on m_hWnd.
    if (texts.title) ::SetWindowTextW(m_hWnd, Wide(*texts.title).c_str());
    put(IDC_DEVICE_INFO_GROUP, texts.devInfo);
    ::SetDlgItemTextW(m_hWnd, IDC_DEVICE_STATUS_TEXT, Wide(texts.status).c_str());
    put(IDC_SELECT_LANGUAGE_LABEL, texts.selectLanguage);
    put(IDC_AUTO_RUN, texts.autoRun);
}

void CSettingDialog::OnOK() {
    // The check boxes are read before CDialog::OnOK ends the dialog.
    m_model.OnOK(::IsDlgButtonChecked(m_hWnd, IDC_AUTO_RUN) == BST_CHECKED,
                 ::IsDlgButtonChecked(m_hWnd, IDC_ENABLE_HOTKEY) == BST_CHECKED, m_ui);
    CDialog::OnOK();
}

}  // namespace qx::dialogs::win
