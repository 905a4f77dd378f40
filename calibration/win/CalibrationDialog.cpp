#include "calibration/win/CalibrationDialog.h"

#include <objidl.h>
#include <gdiplus.h>
#include <mmsystem.h>

#include <algorithm>
#include <string>

#include "calibration/win/GdiplusOnDemand.h"
#include "framework/win/App.h"
#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"
#include "platform/win/WideText.h"
#include "res/resource.h"

namespace qx::calibration::win {
namespace {

constexpr Gdiplus::ARGB kCurrentTargetColour = 0xFFFF0000;
constexpr Gdiplus::ARGB kOtherTargetColour = 0xFFC0C0C0;
constexpr Gdiplus::ARGB kTextColour = 0xFF000000;
constexpr Gdiplus::REAL kPenWidth = 5.0f;
constexpr int kCrossHalf = 17;
constexpr int kCircleHalf = 12;
constexpr Gdiplus::REAL kTextSize = 21.0f;

// The target sound is the multimedia library's only use: the library is
// loaded from the system folder when the first target is reached, so that
// the driver does not load it (and the sound-mapping library it pulls in)
// at its start. Without it the targets advance silently.
void PlayTargetSound() {
    using PlaySoundFunction = BOOL(WINAPI*)(LPCWSTR, HMODULE, DWORD);
    static const PlaySoundFunction play = [] {
        wchar_t folder[MAX_PATH];
        const UINT length = ::GetSystemDirectoryW(folder, MAX_PATH);
        if (length == 0 || length >= MAX_PATH) return PlaySoundFunction{};
        const HMODULE library = ::LoadLibraryW((std::wstring(folder, length) + L"\\winmm.dll").c_str());
        if (!library) return PlaySoundFunction{};
        return reinterpret_cast<PlaySoundFunction>(
            reinterpret_cast<void (*)()>(::GetProcAddress(library, "PlaySoundW")));
    }();
    if (play) play(MAKEINTRESOURCEW(IDR_CALIBRATION_SOUND), fw::AfxGetInstanceHandle(), SND_RESOURCE | SND_ASYNC);
}

void UseRoundCaps(Gdiplus::Pen& pen) {
    pen.SetLineCap(Gdiplus::LineCapRound, Gdiplus::LineCapRound, Gdiplus::DashCapRound);
}

void DrawTarget(Gdiplus::Graphics& graphics, Gdiplus::Pen& pen, int x, int y) {
    graphics.DrawLine(&pen, x - kCrossHalf, y, x + kCrossHalf, y);
    graphics.DrawLine(&pen, x, y - kCrossHalf, x, y + kCrossHalf);
    graphics.DrawEllipse(&pen, x - kCircleHalf, y - kCircleHalf, 2 * kCircleHalf, 2 * kCircleHalf);
}

// The instruction text from the language file, each line break (CR LF) as
// one line feed, which every GDI+ lays out as a break without a glyph for
// the carriage return.
std::wstring InstructionText() {
    const lang::LanguageText& tips = lang::texts::kCalibrationing;
    const std::u16string text = lang::GetLanguageString(tips.key, tips.defaultText, tips.section);
    std::wstring lines;
    lines.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        lines += static_cast<wchar_t>(text[i]);
    }
    return lines;
}

}  // namespace

CCalibrationDialog::CCalibrationDialog(UINT cancelMessage)
    : CDialogImpl(IDD_CALIBRATION_DIALOG, nullptr), m_cancelMessage(cancelMessage) {}

CCalibrationDialog::~CCalibrationDialog() { RestoreCursor(); }

std::span<const fw::MessageEntry<CCalibrationDialog>> CCalibrationDialog::MessageTable() {
    using D = CCalibrationDialog;
    static constexpr fw::MessageEntry<D> kTable[] = {
        fw::OnCommand(IDOK, &D::OnOkCommand),
        fw::OnMessage(WM_PAINT, &D::OnPaint),
        fw::OnMessage(WM_ERASEBKGND, &D::OnEraseBackground),
    };
    return kTable;
}

BOOL CCalibrationDialog::Create(fw::CWnd* owner) {
    if (!CDialog::Create(IDD_CALIBRATION_DIALOG, owner)) return FALSE;
    ::ShowWindow(m_hWnd, SW_HIDE);
    return TRUE;
}

BOOL CCalibrationDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    return TRUE;
}

void CCalibrationDialog::ShowForRun(const CalibPoints& targets, int count) {
    m_targets = targets;
    m_targetCount = std::clamp(count, 0, static_cast<int>(kProfileSlots));
    m_currentTarget = 0;
    m_repeating = false;
    m_message.clear();
    if (!m_hWnd) return;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                   SWP_SHOWWINDOW);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
    if (!m_bCursorHidden) {
        ::ShowCursor(FALSE);
        m_bCursorHidden = true;
    }
}

void CCalibrationDialog::ShowTargetAgain(int slot, std::u16string_view message) {
    if (slot < 0 || slot >= m_targetCount.load()) return;
    m_message.assign(message.begin(), message.end());
    m_currentTarget = slot;
    m_repeating = true;
    if (!m_hWnd) return;
    ::SetWindowPos(m_hWnd, HWND_TOPMOST, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                   SWP_SHOWWINDOW);
    ::InvalidateRect(m_hWnd, nullptr, FALSE);
    ::SetForegroundWindow(m_hWnd);
    ::SetFocus(m_hWnd);
}

void CCalibrationDialog::RestoreCursor() {
    if (!m_bCursorHidden) return;
    ::ShowCursor(TRUE);
    m_bCursorHidden = false;
}

void CCalibrationDialog::Hide() {
    if (m_hWnd) ::ShowWindow(m_hWnd, SW_HIDE);
}

int CCalibrationDialog::AdvanceTarget() {
    // The reader thread: the window is hidden and repainted through
    // ShowWindowAsync and InvalidateRect, which hand the work to the
    // window's own thread and do not wait for it.
    const int next = m_currentTarget.load() + 1;
    PlayTargetSound();
    // A target shown again ends with its one point, as the last one does.
    if (m_repeating.exchange(false) || next >= m_targetCount.load()) {
        m_currentTarget = 0;
        if (m_hWnd) ::ShowWindowAsync(m_hWnd, SW_HIDE);
        return kLastTargetDone;
    }
    m_currentTarget = next;
    if (m_hWnd) ::InvalidateRect(m_hWnd, nullptr, FALSE);
    return kMoreTargets;
}

BOOL CCalibrationDialog::PreTranslateMessage(MSG* msg) {
    if (msg->hwnd == m_hWnd && (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN)) {
        if (msg->wParam == VK_RETURN) return TRUE;  // Enter does nothing
        if (msg->wParam == VK_ESCAPE) {
            OnCancel();
            return TRUE;
        }
    }
    return CDialog::PreTranslateMessage(msg);
}

void CCalibrationDialog::OnCancel() {
    // Escape again before the window is gone (key repeat) cancels nothing
    // more: the run ends once.
    if (!IsWindowVisible()) return;
    HWND owner = m_pParent ? m_pParent->m_hWnd : ::GetWindow(m_hWnd, GW_OWNER);
    if (owner) ::PostMessageW(owner, m_cancelMessage, 0, 0);
    // Hidden, not destroyed: the next run shows the same window again.
    ::ShowWindow(m_hWnd, SW_HIDE);
}

LRESULT CCalibrationDialog::OnEraseBackground(WPARAM, LPARAM) {
    return TRUE;  // OnPaint covers every pixel
}

LRESULT CCalibrationDialog::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    const int width = client.right - client.left;
    const int height = client.bottom - client.top;
    const HDC memory = ::CreateCompatibleDC(dc);
    const HBITMAP bitmap = ::CreateCompatibleBitmap(dc, width, height);
    if (memory && bitmap) {
        const HGDIOBJ old = ::SelectObject(memory, bitmap);
        ::FillRect(memory, &client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
        DrawCalibrationScene(memory, client);
        ::BitBlt(dc, 0, 0, width, height, memory, 0, 0, SRCCOPY);
        ::SelectObject(memory, old);
    }
    if (bitmap) ::DeleteObject(bitmap);
    if (memory) ::DeleteDC(memory);
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

void CCalibrationDialog::DrawCalibrationScene(HDC dc, const RECT& client) {
    // Without GDI+ the screen stays white rather than failing on every paint.
    if (!StartGdiplusOnDemand()) return;
    Gdiplus::Pen currentPen(Gdiplus::Color(kCurrentTargetColour), kPenWidth);
    Gdiplus::Pen otherPen(Gdiplus::Color(kOtherTargetColour), kPenWidth);
    UseRoundCaps(currentPen);
    UseRoundCaps(otherPen);
    Gdiplus::Graphics graphics(dc);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighQuality);

    const int count = m_targetCount.load();
    const int current = m_currentTarget.load();
    for (int i = 0; i < count; ++i) {
        const CalibPoint& target = m_targets[static_cast<std::size_t>(i)];
        DrawTarget(graphics, i == current ? currentPen : otherPen, target.x, target.y);
    }

    Gdiplus::SolidBrush brush{Gdiplus::Color(kTextColour)};
    Gdiplus::StringFormat format(Gdiplus::StringFormatFlagsNoFitBlackBox | Gdiplus::StringFormatFlagsNoClip,
                                 LANG_NEUTRAL);
    // Without Arial (or its replacement) the generic sans-serif family; when
    // that is missing too, the text is left out and the targets still show.
    Gdiplus::FontFamily arial(L"Arial");
    const Gdiplus::FontFamily* family = &arial;
    if (arial.GetLastStatus() != Gdiplus::Ok) family = Gdiplus::FontFamily::GenericSansSerif();
    if (!family || family->GetLastStatus() != Gdiplus::Ok) return;
    Gdiplus::Font font(family, kTextSize, Gdiplus::FontStyleRegular, Gdiplus::UnitPoint);
    if (font.GetLastStatus() != Gdiplus::Ok) return;
    graphics.SetTextRenderingHint(Gdiplus::TextRenderingHintAntiAlias);

    // Tab stops every 24 points: the default text indents its last two
    // lines with tabs.
    const Gdiplus::REAL tabStop = 24.0f * static_cast<Gdiplus::REAL>(::GetDeviceCaps(dc, LOGPIXELSY)) / 72.0f;
    format.SetTabStops(0.0f, 1, &tabStop);

    const std::wstring text = InstructionText();
    const INT length = static_cast<INT>(text.size());
    Gdiplus::RectF box;
    graphics.MeasureString(text.c_str(), length, &font, Gdiplus::RectF(0, 0, 0, 0), &format, &box);
    const int clientWidth = client.right - client.left;
    const int clientHeight = client.bottom - client.top;
    const int x = clientWidth / 2 - static_cast<int>(box.Width) / 2;
    const int y = clientHeight / 4 - static_cast<int>(box.Height) / 2;
    graphics.DrawString(text.c_str(), length, &font,
                        Gdiplus::RectF(static_cast<Gdiplus::REAL>(x), static_cast<Gdiplus::REAL>(y), 0, 0), &format,
                        &brush);

    // A target shown again: its line in red, centred just above the
    // instruction (kept on the screen when the instruction starts high).
    if (m_message.empty()) return;
    const INT messageLength = static_cast<INT>(m_message.size());
    Gdiplus::RectF messageBox;
    graphics.MeasureString(m_message.c_str(), messageLength, &font, Gdiplus::RectF(0, 0, 0, 0), &format,
                           &messageBox);
    const int messageX = clientWidth / 2 - static_cast<int>(messageBox.Width) / 2;
    const int messageY = std::max(0, y - static_cast<int>(messageBox.Height) - static_cast<int>(messageBox.Height) / 2);
    Gdiplus::SolidBrush messageBrush{Gdiplus::Color(kCurrentTargetColour)};
    graphics.DrawString(m_message.c_str(), messageLength, &font,
                        Gdiplus::RectF(static_cast<Gdiplus::REAL>(messageX), static_cast<Gdiplus::REAL>(messageY), 0,
                                       0),
                        &format, &messageBrush);
}

}  // namespace qx::calibration::win
