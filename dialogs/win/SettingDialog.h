// The settings dialog (template 135): language list with live preview,
// device status, Auto Run and Enable Hotkey. The logic lives in
// CSettingDialogModel; this class puts it on the controls. Windows only.
#pragma once

#include <span>

#include "dialogs/SettingDialogModel.h"
#include "framework/win/Dialog.h"
#include "platform/Files.h"
#include "platform/UiThread.h"

namespace qx::dialogs::win {

class CSettingDialog : public fw::CDialogImpl<CSettingDialog>, public ISettingDialog {
public:
    // `files` lists the language files; `ui` carries WM_SET_AUTORUN to the
    // main window. Both must outlive the dialog.
    CSettingDialog(fw::CWnd* parent, platform::IFiles& files, platform::IUiThread& ui);

    static std::span<const fw::MessageEntry<CSettingDialog>> MessageTable();

    // ISettingDialog
    CSettingDialogModel& Model() override { return m_model; }
    bool IsOpen() override { return m_hWnd != nullptr; }
    void Show() override;
    bool RunModal() override { return DoModal() == IDOK; }

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    LRESULT OnShowWindow(WPARAM shown, LPARAM status);
    void OnSelchangeLanguage(UINT id);
    void FillLanguageList();
    void ApplyLanguage();

    CSettingDialogModel m_model;
    platform::IFiles& m_files;
    platform::IUiThread& m_ui;
};

}  // namespace qx::dialogs::win
