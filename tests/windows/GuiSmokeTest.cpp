// A real top-level window painted with GDI+ reaches the screen, and a saved
// screenshot shows it: the ground every later GUI test stands on.
#include "support/GdiplusSession.h"
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "platform/win/WideText.h"

namespace {

using qx::wintest::CaptureScreen;
using qx::wintest::GdiplusSession;
using qx::platform::win::Utf8;
using qx::wintest::ScreenImage;

// The three colours differ in every channel, so a screen pixel tells which of them was drawn
// there.
constexpr COLORREF kBackground = RGB(0x20, 0x50, 0xA0);
constexpr COLORREF kMarker = RGB(0xF0, 0xA0, 0x10);
constexpr COLORREF kTextColour = RGB(0xFF, 0xFF, 0xFF);

// Client-area rectangles of what the window draws.
constexpr RECT kMarkerRect{20, 20, 120, 120};
// The text is laid out in this 320 by 60 rectangle, and its pixels are counted only inside it.
constexpr RECT kTextRect{140, 40, 460, 100};

// "#RRGGBB", for readable failure messages.
std::string Hex(COLORREF c) {
    // '#', six hex digits and the terminator need exactly 8 characters.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// The three-channel constructor gives an opaque GDI+ colour, matching what GDI shows on screen.
Gdiplus::Color ToColor(COLORREF c) { return Gdiplus::Color(GetRValue(c), GetGValue(c), GetBValue(c)); }

// "Arial" as asked; Wine's GDI+ knows it only through a font replacement and
// may have no generic family either, so fall back to the GUI font of GDI.
std::unique_ptr<Gdiplus::Font> MakeFont(HDC dc, float pixels) {
    auto font = std::make_unique<Gdiplus::Font>(L"Arial", pixels, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
    // A font that failed to build reports a status other than Ok instead of throwing, so each step
    // checks GetLastStatus.
    if (font->GetLastStatus() == Gdiplus::Ok) return font;
    if (const Gdiplus::FontFamily* family = Gdiplus::FontFamily::GenericSansSerif();
        family && family->GetLastStatus() == Gdiplus::Ok) {
        font = std::make_unique<Gdiplus::Font>(family, pixels, Gdiplus::FontStyleBold, Gdiplus::UnitPixel);
        if (font->GetLastStatus() == Gdiplus::Ok) return font;
    }
    // The last resort builds the font from the device context and the stock GDI GUI font, so it
    // does not depend on any family name.
    return std::make_unique<Gdiplus::Font>(dc, static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT)));
}

// Shared between the test and the window procedure through GWLP_USERDATA; the test reads it only
// after painting has set it.
struct PaintState {
    bool painted = false;
    // Starts as an error, so a paint that never reached DrawString does not count as success.
    Gdiplus::Status textStatus = Gdiplus::GenericError;
    // Recorded for the test report only; stays empty when the family name cannot be read.
    std::wstring fontFamily;
};

void Paint(HWND window, PaintState& state) {
    PAINTSTRUCT ps;
    const HDC dc = BeginPaint(window, &ps);
    {
        // Graphics lives in an inner block so it is destroyed before EndPaint releases the device
        // context.
        Gdiplus::Graphics graphics(dc);
        // Clear fills the whole client area, giving the background colour that is sampled beside
        // the marker.
        graphics.Clear(ToColor(kBackground));
        Gdiplus::SolidBrush marker(ToColor(kMarker));
        graphics.FillRectangle(&marker, Gdiplus::Rect(kMarkerRect.left, kMarkerRect.top,
                                                      kMarkerRect.right - kMarkerRect.left,
                                                      kMarkerRect.bottom - kMarkerRect.top));
        // Whole pixels of the text colour only, so that they can be counted.
        graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintSingleBitPerPixelGridFit);
        const std::unique_ptr<Gdiplus::Font> font = MakeFont(dc, 36.0f);
        Gdiplus::FontFamily family;
        // GetFamilyName writes at most LF_FACESIZE characters, so this buffer fits any name it
        // returns.
        WCHAR name[LF_FACESIZE] = {};
        if (font->GetFamily(&family) == Gdiplus::Ok && family.GetFamilyName(name) == Gdiplus::Ok) {
            state.fontFamily = name;
        }
        Gdiplus::SolidBrush text(ToColor(kTextColour));
        const Gdiplus::RectF layout(static_cast<Gdiplus::REAL>(kTextRect.left), static_cast<Gdiplus::REAL>(kTextRect.top),
                                    static_cast<Gdiplus::REAL>(kTextRect.right - kTextRect.left),
                                    static_cast<Gdiplus::REAL>(kTextRect.bottom - kTextRect.top));
        // A length of -1 means the string ends at its null; a null format gives the default layout
        // within the rectangle.
        state.textStatus = graphics.DrawString(L"QXHotkey", -1, font.get(), layout, nullptr, &text);
    }
    EndPaint(window, &ps);
    // Set only after EndPaint, so PumpUntil sees it once the paint has fully finished.
    state.painted = true;
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the CREATESTRUCTW whose lpCreateParams is the PaintState address passed
    // to CreateWindowExW; storing it makes the state reachable from later messages.
    if (message == WM_NCCREATE) {
        const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    } else if (message == WM_PAINT) {
        // A paint that comes before the pointer is stored finds zero here and falls through to
        // DefWindowProcW.
        if (auto* state = reinterpret_cast<PaintState*>(GetWindowLongPtrW(window, GWLP_USERDATA))) {
            Paint(window, *state);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// Handles this thread's messages until `done` holds or `limit` passes.
// Returns whether `done` held.
bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        MSG msg;
        // All queued messages are dispatched before `done` is checked, so a pending WM_PAINT runs
        // first.
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        // `done` is checked before the deadline, so a condition met on the last pass still counts
        // as success.
        if (done()) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        // Waits at most 20 ms, returning early when input arrives, instead of spinning.
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
    }
}

// A top-level window of this test's class, destroyed with the object.
class TestWindow {
public:
    // The address of `state` goes through CreateWindowExW's last argument to WindowProc, so
    // `state` must outlive the window.
    explicit TestWindow(PaintState& state) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        // If the class is already registered, registration fails but creation still uses that
        // class; only a registration made here is undone.
        m_registered = RegisterClassW(&wc) != 0;
        // 520 by 200 is the outer size; the client area inside it must still hold the sampled
        // points, up to 130 pixels down and to the text's right edge at 460.
        m_window = CreateWindowExW(0, kClassName, L"QXHotkey GUI smoke test", WS_OVERLAPPEDWINDOW, 100, 120, 520, 200,
                                   nullptr, nullptr, wc.hInstance, &state);
    }
    ~TestWindow() {
        // The window goes first, because a class cannot be unregistered while a window of it
        // exists.
        if (m_window) DestroyWindow(m_window);
        if (m_registered) UnregisterClassW(kClassName, GetModuleHandleW(nullptr));
    }
    TestWindow(const TestWindow&) = delete;
    TestWindow& operator=(const TestWindow&) = delete;

    HWND Handle() const { return m_window; }

    // Screen coordinates of a client-area point.
    POINT ToScreen(LONG x, LONG y) const {
        POINT p{x, y};
        // Converted in place and worked out on every call, so it follows the window wherever it is
        // now.
        ClientToScreen(m_window, &p);
        return p;
    }

private:
    static constexpr const wchar_t* kClassName = L"QxGuiSmokeTestWindow";
    HWND m_window = nullptr;
    bool m_registered = false;
};

// Colour of the screen at `p` as "#RRGGBB".
std::string Seen(const ScreenImage& image, POINT p) {
    // At yields nullopt for points outside the captured image.
    const std::optional<COLORREF> colour = image.At(p.x, p.y);
    return colour ? Hex(*colour) : "off screen";
}

// Checks each of the 320 × 60 = 19200 client pixels of `client` against an exact colour match; a
// point off screen never matches.
int CountColour(const ScreenImage& image, const TestWindow& window, const RECT& client, COLORREF colour) {
    int count = 0;
    for (LONG y = client.top; y < client.bottom; ++y) {
        for (LONG x = client.left; x < client.right; ++x) {
            const POINT p = window.ToScreen(x, y);
            if (image.At(p.x, p.y) == colour) ++count;
        }
    }
    return count;
}

TEST(GuiSmokeTest, PaintedWindowShowsOnScreenAndInSavedScreenshot) {
    GdiplusSession gdiplus;
    // Declared first so it is destroyed last, after the window and the Bitmap that need GDI+.
    ASSERT_TRUE(gdiplus.Ok());
    PaintState state;
    TestWindow window(state);
    ASSERT_NE(window.Handle(), nullptr) << "CreateWindowExW failed: " << GetLastError();
    ShowWindow(window.Handle(), SW_SHOWNORMAL);
    SetForegroundWindow(window.Handle());
    // UpdateWindow may paint at once; PumpUntil still checks first, so an early paint is not
    // missed.
    UpdateWindow(window.Handle());
    ASSERT_TRUE(PumpUntil([&] { return state.painted; }, std::chrono::seconds(5))) << "no WM_PAINT arrived";
    EXPECT_EQ(state.textStatus, Gdiplus::Ok) << "DrawString failed";
    // Puts the font family used into the test's XML report.
    RecordProperty("font", Utf8(state.fontFamily));

    // What was painted reaches the screen shortly after, not at once.
    const POINT marker = window.ToScreen((kMarkerRect.left + kMarkerRect.right) / 2,
                                         (kMarkerRect.top + kMarkerRect.bottom) / 2);
    // Client point (10, 130): left of the marker's centre column and 10 pixels below it, so only
    // background should be there.
    const POINT background = window.ToScreen(kMarkerRect.left / 2, kMarkerRect.bottom + 10);
    std::optional<ScreenImage> screen;
    // Its result is not used: each pass takes a fresh capture until both points show the expected
    // colours or 5 s pass, and the checks below then judge the last capture.
    PumpUntil(
        [&] {
            screen = CaptureScreen();
            return screen && Seen(*screen, marker) == Hex(kMarker) && Seen(*screen, background) == Hex(kBackground);
        },
        std::chrono::seconds(5));
    // `screen` holds the last attempt only, so it is empty when that capture failed.
    ASSERT_TRUE(screen.has_value()) << "the screen could not be captured";
    EXPECT_EQ(Seen(*screen, marker), Hex(kMarker));
    EXPECT_EQ(Seen(*screen, background), Hex(kBackground));
    // Bold 36-pixel text leaves hundreds of pixels of its colour.
    EXPECT_GT(CountColour(*screen, window, kTextRect, kTextColour), 200) << "no text drawn in " << Utf8(state.fontFamily);

    const std::wstring name = L"GuiSmokeTest.PaintedWindow";
    // SaveScreenshot captures the screen again on its own; the file is then compared with the
    // earlier capture.
    ASSERT_TRUE(qx::wintest::SaveScreenshot(name));
    const std::wstring path = qx::wintest::ScreenshotPath(name);
    ASSERT_TRUE(std::filesystem::is_regular_file(path));

    // The file holds the screen as captured: same size, window where it was.
    Gdiplus::Bitmap saved(path.c_str());
    // A Bitmap that failed to load reports it through GetLastStatus, not by throwing.
    ASSERT_EQ(saved.GetLastStatus(), Gdiplus::Ok);
    EXPECT_EQ(static_cast<int>(saved.GetWidth()), screen->width);
    EXPECT_EQ(static_cast<int>(saved.GetHeight()), screen->height);
    Gdiplus::Color pixel;
    // Screen coordinates minus the capture's top-left corner give the pixel's place in the image.
    ASSERT_EQ(saved.GetPixel(marker.x - screen->left, marker.y - screen->top, &pixel), Gdiplus::Ok);
    // Compared as "#RRGGBB" text, so a mismatch prints readable colours.
    EXPECT_EQ(Hex(RGB(pixel.GetR(), pixel.GetG(), pixel.GetB())), Hex(kMarker));
}

}  // namespace
