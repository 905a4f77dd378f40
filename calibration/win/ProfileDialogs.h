// The two profile dialogs: the name under which a finished calibration is
// kept (template 133) and the list of the profile folder (template 132),
// both modal, with their texts from the language file the caller names; and
// IProfileDialogs over them, as the calibration run uses them. The rules
// (which names, which profiles) are ProfileNameRules and CProfileListModel.
// Windows only; UI thread.
#pragma once

#include <windows.h>

#include <span>
#include <string>

#include "calibration/CalibrationUi.h"
#include "calibration/ProfileListModel.h"
#include "calibration/win/ReportCtrl.h"
#include "framework/win/Dialog.h"

namespace qx::calibration::win {

class CInputProfileNameDialog : public fw::CDialogImpl<CInputProfileNameDialog> {
public:
    explicit CInputProfileNameDialog(fw::CWnd* parent);

    static std::span<const fw::MessageEntry<CInputProfileNameDialog>> MessageTable();

    std::u16string m_name;          // after OK: the file name, ending in ".pif"
    std::u16string m_languageFile;  // set by the caller

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    void OnNameChange(UINT);
};

class CSelectProfileDialog : public fw::CDialogImpl<CSelectProfileDialog> {
public:
    CSelectProfileDialog(fw::CWnd* parent, int screenWidth, int screenHeight);

    static std::span<const fw::MessageEntry<CSelectProfileDialog>> MessageTable();

    std::u16string m_languageFile;   // set by the caller
    std::u16string m_profileFolder;  // set by the caller, ending in a separator
    std::u16string m_selectedPath;   // after OK: the chosen profile

protected:
    BOOL OnInitDialog() override;
    void OnOK() override;

private:
    LRESULT OnProfileClick(WPARAM, LPARAM);
    LRESULT OnProfileDoubleClick(WPARAM, LPARAM);
    LRESULT OnProfileSelectionChanged(WPARAM, LPARAM);
    void OnDelete(UINT);

    void ListProfiles();
    void FillProfileList();
    void UpdateOkButton();
    void ApplyLanguage();

    // The list 1003: report view, one column as wide as the list, grey text
    // for a profile of another screen size.
    void ListSetUp();

    CProfileListModel m_model;
    CReportCtrl m_list;
    bool m_bDeleting = false;  // a row is being taken out of the list
};

// The dialogs as the calibration run asks for them, owned by `parent`.
class CProfileDialogsWin : public IProfileDialogs {
public:
    explicit CProfileDialogsWin(fw::CWnd* parent) : m_parent(parent) {}

    std::optional<std::u16string> AskProfileName(std::u16string_view languageFile) override;
    std::optional<std::u16string> SelectProfile(std::u16string_view languageFile, std::u16string_view folder,
                                                int screenCx, int screenCy) override;

private:
    fw::CWnd* m_parent;
};

}  // namespace qx::calibration::win
