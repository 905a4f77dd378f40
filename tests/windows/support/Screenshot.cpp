/*
 * Captures the whole virtual screen from the desktop DC into a top-down array of 32-bit pixels,
 * lets tests read single pixels from it, and writes it out as a PNG file through GDI+.
 * SaveScreenshot runs the steps in order: CaptureScreen, then ScreenshotPath (which asks
 * ScreenshotDirectory for the folder), then folder creation, then SavePng. Any failing step
 * returns false before a file is written. GDI handles are held by unique_ptr types with custom
 * deleters, so every early return frees them. SavePng starts its own GdiplusSession, so callers
 * need no GDI+ setup and no state is shared between calls.
 */
#include "support/Screenshot.h"

#include "support/GdiplusSession.h"

#include <filesystem>
#include <memory>
#include <system_error>

namespace qx::wintest {
namespace {

// Deletes a GDI object or DC when it goes out of scope.
struct DcReleaser {
    // A DC from GetDC must be given back with ReleaseDC, while one from CreateCompatibleDC must be
    // freed with DeleteDC, hence the two deleters.
    void operator()(HDC dc) const { ReleaseDC(nullptr, dc); }
};
struct DcDeleter {
    void operator()(HDC dc) const { DeleteDC(dc); }
};
struct BitmapDeleter {
    void operator()(HBITMAP bitmap) const { DeleteObject(bitmap); }
};
using ScreenDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcReleaser>;
using MemoryDc = std::unique_ptr<std::remove_pointer_t<HDC>, DcDeleter>;
using Bitmap = std::unique_ptr<std::remove_pointer_t<HBITMAP>, BitmapDeleter>;

// Asks GDI+ for all installed image encoders and returns the CLSID of the one whose MIME type is
// image/png. Returns nullopt when the query fails, reports zero bytes, or lists no PNG encoder.
// GDI+ must already be started.
std::optional<CLSID> PngEncoder() {
    UINT count = 0;
    UINT bytes = 0;
    if (Gdiplus::GetImageEncodersSize(&count, &bytes) != Gdiplus::Ok || bytes == 0) return std::nullopt;
    // The array is followed by the strings it points to: allocate as bytes.
    std::vector<std::uint64_t> storage((bytes + sizeof(std::uint64_t) - 1) / sizeof(std::uint64_t));
    auto* encoders = static_cast<Gdiplus::ImageCodecInfo*>(static_cast<void*>(storage.data()));
    if (Gdiplus::GetImageEncoders(count, bytes, encoders) != Gdiplus::Ok) return std::nullopt;
    for (UINT i = 0; i < count; ++i) {
        // MimeType is checked for null first, because building a wstring from a null pointer is
        // undefined.
        if (encoders[i].MimeType && std::wstring(encoders[i].MimeType) == L"image/png") return encoders[i].Clsid;
    }
    return std::nullopt;
}

}  // namespace

// Maps a screen point into the row-major array by subtracting the image origin; with left = -1920,
// x = -1900 gives column 20. The index is computed in size_t so that row * width cannot overflow
// int.
std::optional<COLORREF> ScreenImage::At(int x, int y) const {
    const int column = x - left;
    const int row = y - top;
    if (column < 0 || row < 0 || column >= width || row >= height) return std::nullopt;
    const std::uint32_t value = pixels[static_cast<std::size_t>(row) * static_cast<std::size_t>(width) +
                                       static_cast<std::size_t>(column)];
    // Pixels are stored as 0x00RRGGBB, but COLORREF keeps red in its low byte, so the channels are
    // pulled apart and repacked: 0x00112233 becomes RGB(0x11, 0x22, 0x33).
    return RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
}

std::optional<ScreenImage> CaptureScreen() {
    ScreenImage image;
    // The virtual screen can begin at negative coordinates when a monitor lies left of or above
    // the primary one, so the origin is kept for At and BitBlt.
    image.left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    image.top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    image.width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    image.height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    if (image.width <= 0 || image.height <= 0) return std::nullopt;

    ScreenDc screen(GetDC(nullptr));
    if (!screen) return std::nullopt;
    MemoryDc memory(CreateCompatibleDC(screen.get()));
    // The bitmap is made compatible with the screen DC, not with the memory DC, because a new
    // memory DC holds only a 1x1 monochrome bitmap.
    Bitmap bitmap(CreateCompatibleBitmap(screen.get(), image.width, image.height));
    if (!memory || !bitmap) return std::nullopt;

    // BitBlt draws into whatever bitmap is selected into the memory DC. The old object is put back
    // before GetDIBits, which expects the bitmap not to be selected into a DC.
    const HGDIOBJ previous = SelectObject(memory.get(), bitmap.get());
    // CAPTUREBLT also copies layered windows that a plain SRCCOPY would leave out.
    const BOOL copied = BitBlt(memory.get(), 0, 0, image.width, image.height, screen.get(), image.left, image.top,
                               SRCCOPY | CAPTUREBLT);
    SelectObject(memory.get(), previous);
    if (!copied) return std::nullopt;

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;  // top row first
    info.bmiHeader.biPlanes = 1;
    // At 32 bits per pixel with BI_RGB, every row is a whole number of DWORDs, so there is no row
    // padding and width * height values fill the array exactly.
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    image.pixels.resize(static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height));
    const int rows = GetDIBits(memory.get(), bitmap.get(), 0, static_cast<UINT>(image.height), image.pixels.data(),
                               &info, DIB_RGB_COLORS);
    if (rows != image.height) return std::nullopt;
    // With BI_RGB the top byte of each 32-bit pixel is not defined, so it is cleared to keep every
    // value in the 0x00RRGGBB form that At and the PNG writer read.
    for (std::uint32_t& pixel : image.pixels) pixel &= 0x00FFFFFF;
    return image;
}

bool SavePng(const ScreenImage& image, const std::wstring& path) {
    // Rejects an empty image or one whose pixel count does not match its size, because the GDI+
    // Bitmap reads width * height values straight from the vector.
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height)) {
        return false;
    }
    // A session of its own, nesting with any other one the caller holds.
    GdiplusSession gdiplus;
    if (!gdiplus.Ok()) return false;
    const std::optional<CLSID> png = PngEncoder();
    if (!png) return false;
    // GDI+ only reads the pixels; the Bitmap does not outlive the image.
    Gdiplus::Bitmap bitmap(image.width, image.height, image.width * 4, PixelFormat32bppRGB,
                           static_cast<BYTE*>(static_cast<void*>(const_cast<std::uint32_t*>(image.pixels.data()))));
    // The Gdiplus::Bitmap constructor does not throw, so a failure shows only in its status.
    if (bitmap.GetLastStatus() != Gdiplus::Ok) return false;
    // Fails when the target folder is missing or cannot be written.
    return bitmap.Save(path.c_str(), &*png, nullptr) == Gdiplus::Ok;
}

std::wstring ScreenshotDirectory() {
    // Called with no buffer, this returns the size needed including the terminator: 0 when the
    // variable is unset, 1 when it is set but empty, so only a value above 1 is used.
    const DWORD length = GetEnvironmentVariableW(L"QX_SCREENSHOT_DIR", nullptr, 0);
    if (length > 1) {
        std::wstring value(length, L'\0');
        const DWORD written = GetEnvironmentVariableW(L"QX_SCREENSHOT_DIR", value.data(), length);
        // The second call returns the characters written without the terminator. If the variable
        // grew between the two calls, written is not below length and the default folder is used
        // instead.
        if (written > 0 && written < length) {
            value.resize(written);
            return value;
        }
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    // If the current directory cannot be read, the relative path "screenshots" is returned.
    return (error ? std::filesystem::path(L"screenshots") : current / L"screenshots").wstring();
}

std::wstring ScreenshotPath(const std::wstring& name) {
    std::wstring file = name.empty() ? std::wstring(L"screenshot") : name;
    for (wchar_t& c : file) {
        // Replaces control characters below 32 and the characters Windows forbids in file names:
        // "Suite/Case.Name/0" becomes "Suite_Case.Name_0.png".
        if (c < 32 || std::wstring_view(L"<>:\"/\\|?*").find(c) != std::wstring_view::npos) c = L'_';
    }
    return (std::filesystem::path(ScreenshotDirectory()) / (file + L".png")).wstring();
}

bool SaveScreenshot(const std::wstring& name) {
    const std::optional<ScreenImage> image = CaptureScreen();
    if (!image) return false;
    const std::filesystem::path path(ScreenshotPath(name));
    std::error_code error;
    // An existing folder is not an error here; only a failure to create it stops the save.
    std::filesystem::create_directories(path.parent_path(), error);
    if (error) return false;
    return SavePng(*image, path.wstring());
}

}  // namespace qx::wintest
