// Our dialog framework: message tables, command routing, the modal loop
// with PreTranslateMessage, the quit message, modeless dialogs. Uses the
// settings dialog's template (the driver's resources are linked in).
#include <windows.h>

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

#include "framework/win/Dialog.h"
#include "res/resource.h"

namespace qx::fw {
namespace {

// WM_APP and above are free for an application's own messages.
constexpr UINT kAppMessage = WM_APP + 1;
constexpr UINT kMenuCommand = 40001;

// Takes the settings dialog's template; its own handlers come from MessageTable below.
class CTestDialog : public CDialogImpl<CTestDialog> {
public:
    CTestDialog() : CDialogImpl(IDD_SETTING_DIALOG, nullptr) {}

    // Each entry maps a message, a command id, a range of ids or one control notification to a
    // member; static constexpr, so the table lives as long as the program.
    static std::span<const MessageEntry<CTestDialog>> MessageTable() {
        static constexpr MessageEntry<CTestDialog> kTable[] = {
            OnMessage(kAppMessage, &CTestDialog::OnApp),
            OnCommand(kMenuCommand, &CTestDialog::OnMenu),
            OnCommandRange(40010, 40012, &CTestDialog::OnRange),
            OnControl(IDC_LANGUAGE_LIST, CBN_SELCHANGE, &CTestDialog::OnSelchange),
        };
        return kTable;
    }

    // TRUE stops the key before the dialog's own handling, so a swallowed Escape cannot cancel it.
    BOOL PreTranslateMessage(MSG* msg) override {
        if (bSwallowEscape && msg->message == WM_KEYDOWN && msg->wParam == VK_ESCAPE) {
            log.push_back("swallowed escape");
            return TRUE;
        }
        return CDialog::PreTranslateMessage(msg);
    }

    std::vector<std::string> log;
    std::function<void(CTestDialog&)> onInit;
    bool bSwallowEscape = false;

protected:
    // Runs once the window exists, so onInit can send to m_hWnd and post messages for the modal
    // loop to handle.
    BOOL OnInitDialog() override {
        if (onInit) onInit(*this);
        return TRUE;
    }
    void OnOK() override {
        log.push_back("ok");
        // The base ends the dialog with IDOK, after the entry is logged.
        CDialog::OnOK();
    }

private:
    LRESULT OnApp(WPARAM wParam, LPARAM) {
        log.push_back("app " + std::to_string(wParam));
        // This value becomes the SendMessageW result that the first test checks.
        return 42;
    }
    void OnMenu(UINT id) { log.push_back("menu " + std::to_string(id)); }
    void OnRange(UINT id) { log.push_back("range " + std::to_string(id)); }
    void OnSelchange(UINT) { log.push_back("selchange"); }
};

// The id goes in the low word and the code in the high word; lParam 0, as for a menu command.
void PostCommand(HWND window, UINT id, UINT code = 0) { PostMessageW(window, WM_COMMAND, MAKEWPARAM(id, code), 0); }

TEST(DialogFrameworkTest, MessageTableAndCommandRoutingInTheModalLoop) {
    CTestDialog dialog;
    LRESULT sentResult = 0;
    dialog.onInit = [&](CTestDialog& d) {
        // SendMessageW calls the window procedure at once, ahead of every posted message, so "app
        // 1" is logged first.
        sentResult = SendMessageW(d.m_hWnd, kAppMessage, 1, 0);
        PostMessageW(d.m_hWnd, kAppMessage, 2, 0);
        PostCommand(d.m_hWnd, kMenuCommand);
        // An OnCommand entry takes code 0 only, so this message is not logged.
        PostCommand(d.m_hWnd, kMenuCommand, 1);  // an accelerator's code: not in the table
        PostCommand(d.m_hWnd, 40011);
        PostCommand(d.m_hWnd, 40013);            // outside the range
        PostCommand(d.m_hWnd, IDC_LANGUAGE_LIST, CBN_SELCHANGE);
        PostCommand(d.m_hWnd, IDOK, BN_CLICKED);
        PostCommand(d.m_hWnd, kMenuCommand);     // after the end: never handled
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(sentResult, 42);
    // Posted messages are handled in the order posted; the ones no entry matches leave no trace.
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"app 1", "app 2", "menu 40001", "range 40011", "selchange", "ok"}));
    // The handle is cleared once DoModal has returned.
    EXPECT_EQ(dialog.m_hWnd, nullptr);
}

TEST(DialogFrameworkTest, PreTranslateMessageSeesKeysBeforeTheDialogDoes) {
    CTestDialog dialog;
    dialog.bSwallowEscape = true;
    dialog.onInit = [](CTestDialog& d) {
        PostMessageW(d.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0);  // would cancel the dialog
        PostCommand(d.m_hWnd, IDOK, BN_CLICKED);
    };
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"swallowed escape", "ok"}));

    CTestDialog plain;
    plain.onInit = [](CTestDialog& d) { PostMessageW(d.m_hWnd, WM_KEYDOWN, VK_ESCAPE, 0); };
    // Without the swallow, Escape ends the dialog with IDCANCEL.
    EXPECT_EQ(plain.DoModal(), IDCANCEL);
}

TEST(DialogFrameworkTest, QuitMessageEndsTheModalLoopAndIsPostedAgain) {
    CTestDialog dialog;
    dialog.onInit = [](CTestDialog&) { PostQuitMessage(7); };
    // WM_QUIT ends the loop with -1 and the window is destroyed.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    MSG msg;
    // The quit is posted again with its code 7; taking it off the queue here keeps it from ending
    // a later test's loop.
    ASSERT_TRUE(PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 7u);
}

TEST(DialogFrameworkTest, ModelessDialogIsRoutedAndDestroyedByEndDialog) {
    CTestDialog dialog;
    // Modeless: no loop of its own, so the messages below are sent straight to the window.
    ASSERT_TRUE(dialog.Create(IDD_SETTING_DIALOG, nullptr));
    ASSERT_NE(dialog.m_hWnd, nullptr);
    // FromHandle maps the window back to this C++ object.
    EXPECT_EQ(CWnd::FromHandle(dialog.m_hWnd), &dialog);
    EXPECT_EQ(SendMessageW(dialog.m_hWnd, kAppMessage, 5, 0), 42);
    SendMessageW(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(kMenuCommand, 0), 0);
    const HWND window = dialog.m_hWnd;
    // On a modeless dialog, EndDialog destroys the window and clears m_hWnd.
    dialog.EndDialog(IDOK);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(dialog.m_hWnd, nullptr);
    EXPECT_EQ(dialog.log, (std::vector<std::string>{"app 5", "menu 40001"}));
}

}  // namespace
}  // namespace qx::fw
