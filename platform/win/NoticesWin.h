// Message boxes owned by the main window, on Win32.
#pragma once

#include "platform/Notices.h"
#include "platform/win/WindowRef.h"

namespace qx::platform::win {

class CNoticesWin : public INotices {
public:
    explicit CNoticesWin(WindowRef owner) : m_owner(owner) {}
    void ShowMessage(std::u16string_view text, std::u16string_view caption) override;
    bool AskYesNo(std::u16string_view text, std::u16string_view caption) override;

private:
    WindowRef m_owner;
};

}  // namespace qx::platform::win
