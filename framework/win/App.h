// The application object of our dialog framework: one per process, its
// InitInstance does the program's work. Windows only.
#pragma once

#include <windows.h>

#include <string>

#include "framework/win/Wnd.h"

namespace qx::fw {

class CWinApp {
public:
    CWinApp();
    virtual ~CWinApp();
    CWinApp(const CWinApp&) = delete;
    CWinApp& operator=(const CWinApp&) = delete;

    // Sets the program up and usually runs it. TRUE enters the framework's
    // message loop until the quit message; FALSE ends the program at once.
    virtual BOOL InitInstance() { return TRUE; }

    HINSTANCE m_hInstance = nullptr;
    CWnd* m_pMainWnd = nullptr;
    // The executable's file name without folder and extension.
    std::wstring m_strExeName;
};

// The one application object, or null before it was constructed.
CWinApp* AfxGetApp();
// The executable's instance handle (the module that holds the resources).
HINSTANCE AfxGetInstanceHandle();

// Runs the application object: InitInstance, then the message loop when it
// returned TRUE. Returns the process exit code (the quit message's code, or
// 0 when InitInstance returned FALSE). Call once, from wWinMain.
int RunApplication(CWinApp& app, HINSTANCE instance);

}  // namespace qx::fw
