/*
 * Shows modal message boxes owned by the window that m_owner refers to. ShowMessage shows a
 * warning with one OK button, and AskYesNo returns true only when Yes is chosen.
 */
#include "platform/win/NoticesWin.h"

#include "platform/win/WideText.h"

namespace qx::platform::win {

void CNoticesWin::ShowMessage(std::u16string_view text, std::u16string_view caption) {
    ::MessageBoxW(m_owner.Get(), Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_ICONWARNING);
}

bool CNoticesWin::AskYesNo(std::u16string_view text, std::u16string_view caption) {
    return ::MessageBoxW(m_owner.Get(), Wide(text).c_str(), Wide(caption).c_str(), MB_YESNO | MB_ICONINFORMATION) ==
           IDYES;
}

}  // namespace qx::platform::win
