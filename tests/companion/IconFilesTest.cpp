// The driver's icon files load as Windows loads them, at every size they
// carry, and the connected and disconnected icons differ.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

std::wstring DataFile(const char* name) {
    const std::string path = std::string(QX_DATA_DIR) + "/Resource/" + name;
    return std::wstring(path.begin(), path.end());
}

// The icon's colour pixels at `size`, as 0x00RRGGBB values; empty when it
// does not load.
std::vector<DWORD> IconPixels(const char* name, int size) {
    const auto icon = static_cast<HICON>(
        LoadImageW(nullptr, DataFile(name).c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
    if (!icon) return {};
    std::vector<DWORD> pixels(static_cast<std::size_t>(size) * static_cast<std::size_t>(size));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ old = SelectObject(dc, bitmap);
    DrawIconEx(dc, 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
    GdiFlush();
    std::memcpy(pixels.data(), bits, pixels.size() * sizeof(DWORD));
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    DestroyIcon(icon);
    for (DWORD& pixel : pixels) pixel &= 0x00FFFFFFU;
    return pixels;
}

TEST(IconFiles, EachIconLoadsAtEverySizeAndTheStatusIconsDiffer) {
    for (const char* name : {"Driver.ico", "Connect.ico", "DisConnect.ico"}) {
        for (int size : {16, 32, 48}) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(size));
            const std::vector<DWORD> pixels = IconPixels(name, size);
            ASSERT_FALSE(pixels.empty()) << "does not load";
            EXPECT_NE(std::count(pixels.begin(), pixels.end(), 0U), static_cast<std::ptrdiff_t>(pixels.size()))
                << "draws nothing";
        }
    }
    // At tray size the connected icon shows green where the disconnected
    // one shows red: the badge below the check mark or cross.
    const auto red = [](DWORD pixel) { return (pixel >> 16) & 0xFFU; };
    const auto green = [](DWORD pixel) { return (pixel >> 8) & 0xFFU; };
    const DWORD connected = IconPixels("Connect.ico", 16)[15 * 16 + 11];
    const DWORD disconnected = IconPixels("DisConnect.ico", 16)[15 * 16 + 11];
    EXPECT_GT(green(connected), red(connected) + 64) << std::hex << connected;
    EXPECT_GT(red(disconnected), green(disconnected) + 64) << std::hex << disconnected;
}

}  // namespace
