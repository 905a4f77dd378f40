// Keeps GDI+ started for the lifetime of the object. Sessions may nest:
// each one starts and shuts down GDI+ on its own token.
#pragma once

#include <windows.h>
#include <objidl.h>
#include <gdiplus.h>

namespace qx::wintest {

class GdiplusSession {
public:
    GdiplusSession() {
        Gdiplus::GdiplusStartupInput input;
        m_ok = Gdiplus::GdiplusStartup(&m_token, &input, nullptr) == Gdiplus::Ok;
    }
    ~GdiplusSession() {
        if (m_ok) Gdiplus::GdiplusShutdown(m_token);
    }
    GdiplusSession(const GdiplusSession&) = delete;
    GdiplusSession& operator=(const GdiplusSession&) = delete;

    // True when GDI+ started.
    bool Ok() const { return m_ok; }

private:
    ULONG_PTR m_token = 0;
    bool m_ok = false;
};

}  // namespace qx::wintest
