// The calibration screen under Wine: the scene as a person sees it (English
// and German), Enter and Escape typed at the keyboard, and targets advanced
// from a reader thread.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "DriverHarness.h"
#include "WinTestUtil.h"
#include "calibration/win/CalibrationDialog.h"
#include "lang/LanguageTable.h"
#include "support/GdiplusSession.h"
#include "support/Input.h"

namespace qx::calibration::win {
namespace {

using namespace std::chrono_literals;
using wintest::CaptureScreen;
using wintest::SaveScreenshot;
using wintest::ShotName;
using wintest::ScreenImage;

constexpr UINT kEndCalibration = WM_USER + 1;

// The nine targets of a 1024 x 768 screen with the default margin of 50.
CalibPoints Targets1024x768() {
    CalibPoints targets{};
    const int xs[] = {50, 512, 974};
    const int ys[] = {50, 384, 718};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row) targets[static_cast<std::size_t>(column * 3 + row)] = {xs[column], ys[row]};
    return targets;
}

// A hidden owner window that counts the messages the screen posts to it.
class OwnerWindow {
public:
    OwnerWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = &OwnerWindow::Proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"QXCalibrationTestOwner";
        ::RegisterClassW(&wc);
        m_window.m_hWnd = ::CreateWindowExW(0, wc.lpszClassName, L"owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                            wc.hInstance, nullptr);
        s_endMessages = 0;
    }
    ~OwnerWindow() { ::DestroyWindow(m_window.m_hWnd); }
    fw::CWnd* Window() { return &m_window; }
    static int EndMessages() { return s_endMessages; }

private:
    static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        if (message == kEndCalibration && wParam == 0 && lParam == 0) ++s_endMessages;
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    fw::CWnd m_window;
    static inline int s_endMessages = 0;
};

class CalibrationScreen : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_gdiplus.Ok());
        lang::g_strLanguageFile.Set(u"");  // no file: the English default
        ASSERT_TRUE(m_screen.Create(m_owner.Window()));
        ASSERT_FALSE(m_screen.IsWindowVisible());
    }
    void TearDown() override {
        m_screen.RestoreCursor();
        m_screen.Hide();
        lang::g_strLanguageFile.Set(u"");
    }

    // Shows a run and lets it paint; the screen as it then looks.
    ScreenImage ShowAndCapture() {
        m_screen.ShowForRun(Targets1024x768(), 9);
        Pump(600ms);
        auto image = CaptureScreen();
        EXPECT_TRUE(image);
        return image.value_or(ScreenImage{});
    }

    // Colour of each target's centre as the screen shows it.
    static void ExpectCurrentTarget(const ScreenImage& image, int current) {
        const CalibPoints targets = Targets1024x768();
        for (int i = 0; i < 9; ++i) {
            const auto colour = image.At(targets[static_cast<std::size_t>(i)].x, targets[static_cast<std::size_t>(i)].y);
            if (i == current)
                EXPECT_TRUE(IsRed(colour)) << "target " << i << " should be red";
            else
                EXPECT_TRUE(IsLightGrey(colour)) << "target " << i << " should be light grey";
        }
    }

    wintest::GdiplusSession m_gdiplus;
    OwnerWindow m_owner;
    CCalibrationDialog m_screen{kEndCalibration};
};

// The dark pixels of the text band (the instruction text is centred on the
// first quarter of the screen height).
std::vector<std::uint32_t> TextBand(const ScreenImage& image) {
    std::vector<std::uint32_t> band;
    for (int y = 120; y < 270; ++y)
        for (int x = 0; x < image.width; ++x) {
            const auto c = image.At(x, y);
            band.push_back(c && GetRValue(*c) < 0x60 && GetGValue(*c) < 0x60 && GetBValue(*c) < 0x60 ? 1 : 0);
        }
    return band;
}

TEST_F(CalibrationScreen, EnterDoesNothingAndEscapeEndsTheRunOnce) {
    ShowAndCapture();
    ASSERT_TRUE(m_screen.IsWindowVisible());
    ASSERT_EQ(::GetForegroundWindow(), m_screen.m_hWnd);

    // Keys go through the system's input queue to the window with the
    // focus, as a person's do.
    wintest::SendKey(VK_RETURN);
    Pump(400ms);
    EXPECT_TRUE(m_screen.IsWindowVisible());
    EXPECT_EQ(OwnerWindow::EndMessages(), 0);

    // Wine may drop keys typed right after a window came to the front: the
    // pair is typed again while the screen is still up.
    bool hidden = false;
    for (int attempt = 0; attempt < 3 && !hidden; ++attempt) {
        wintest::SendKey(VK_ESCAPE);
        wintest::SendKey(VK_ESCAPE);
        hidden = PumpUntil([&] { return !m_screen.IsWindowVisible(); }, 2s);
    }
    EXPECT_TRUE(hidden);
    Pump(400ms);
    EXPECT_EQ(OwnerWindow::EndMessages(), 1);
    EXPECT_TRUE(::IsWindow(m_screen.m_hWnd));  // hidden, not destroyed

    // The next run shows the same window again, from target 0.
    ShowAndCapture();
    EXPECT_TRUE(m_screen.IsWindowVisible());
    EXPECT_EQ(m_screen.CurrentTarget(), 0);
}

TEST_F(CalibrationScreen, ShowsTheTargetsWithTheFirstRedAndTheInstructionTextInEachLanguage) {
    const ScreenImage english = ShowAndCapture();
    SaveScreenshot(ShotName("english"));
    EXPECT_EQ(english.width, 1024);
    EXPECT_EQ(english.height, 768);
    ExpectCurrentTarget(english, 0);
    EXPECT_TRUE(IsWhite(english.At(300, 600)));
    EXPECT_TRUE(IsWhite(english.At(2, 2)));
    EXPECT_TRUE(IsWhite(english.At(1021, 765)));
    // The circle and the cross arms, away from the centre.
    EXPECT_TRUE(IsRed(english.At(50, 62)));
    EXPECT_TRUE(IsRed(english.At(66, 50)));
    EXPECT_TRUE(IsWhite(english.At(72, 72)));
    const auto englishBand = TextBand(english);
    EXPECT_GT(std::count(englishBand.begin(), englishBand.end(), 1u), 500);
    // Nothing dark outside the text band and the targets.
    EXPECT_TRUE(IsWhite(english.At(512, 100)));

    m_screen.Hide();
    lang::g_strLanguageFile.Set(u"" QX_PROJECT_DATA_DIR_U "/Lang/de_DE.xml");
    const ScreenImage german = ShowAndCapture();
    SaveScreenshot(ShotName("german"));
    ExpectCurrentTarget(german, 0);
    const auto germanBand = TextBand(german);
    EXPECT_GT(std::count(germanBand.begin(), germanBand.end(), 1u), 500);
    EXPECT_NE(englishBand, germanBand);
}

TEST_F(CalibrationScreen, TargetsAdvancedFromAReaderThreadMoveTheRedCrossAndHideAfterTheLast) {
    ShowAndCapture();
    int result = 0;
    std::thread([&] { result = m_screen.AdvanceTarget(); }).join();
    EXPECT_EQ(result, kMoreTargets);
    EXPECT_EQ(m_screen.CurrentTarget(), 1);
    Pump(400ms);
    const auto image = CaptureScreen();
    ASSERT_TRUE(image);
    SaveScreenshot(ShotName("second-target"));
    ExpectCurrentTarget(*image, 1);

    std::vector<int> results;
    std::thread([&] {
        for (int i = 0; i < 8; ++i) results.push_back(m_screen.AdvanceTarget());
    }).join();
    EXPECT_EQ(results, (std::vector<int>{1, 1, 1, 1, 1, 1, 1, kLastTargetDone}));
    EXPECT_TRUE(PumpUntil([&] { return !m_screen.IsWindowVisible(); }, 3s));
    EXPECT_EQ(m_screen.CurrentTarget(), 0);
    EXPECT_EQ(OwnerWindow::EndMessages(), 0);
}

}  // namespace
}  // namespace qx::calibration::win
