// Screenshots for GUI tests: a copy of what the whole screen shows, saved as
// PNG into the folder the test harness names, so that a person can look at
// what a test saw. Call from any thread; each call starts GDI+ for itself.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx::wintest {

// A copy of the virtual screen, one 0x00RRGGBB value per pixel, top row first.
struct ScreenImage {
    int left = 0;  // screen coordinates of the top-left pixel
    int top = 0;
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;

    // Colour of the pixel at screen point (x, y); nullopt outside the image.
    std::optional<COLORREF> At(int x, int y) const;
};

// Copies the whole virtual screen (all monitors, or Wine's virtual desktop)
// from the desktop DC. nullopt when GDI fails.
std::optional<ScreenImage> CaptureScreen();

// Writes the image as a PNG file with GDI+. Returns false when GDI+ has no PNG
// encoder or the file cannot be written. The folder must exist.
bool SavePng(const ScreenImage& image, const std::wstring& path);

// Folder for screenshots: %QX_SCREENSHOT_DIR% when set, otherwise
// "screenshots" in the current directory.
std::wstring ScreenshotDirectory();

// Where SaveScreenshot(name) writes: ScreenshotDirectory()\name.png, with
// characters that Windows file names cannot hold replaced by '_' (test names
// such as "Suite/Case.Name/0" can be passed as they are).
std::wstring ScreenshotPath(const std::wstring& name);

// Captures the whole screen and saves it as ScreenshotPath(name), creating
// the folder if needed. Returns true when the PNG file was written.
bool SaveScreenshot(const std::wstring& name);

}  // namespace qx::wintest
