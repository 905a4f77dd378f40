// Where screenshots go, and that a failure to save one is reported.
#include "support/Screenshot.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using qx::wintest::ScreenshotPath;

// Sets an environment variable for one scope, then puts the old value back.
class ScopedEnvironment {
public:
    ScopedEnvironment(const wchar_t* name, const std::wstring& value) : m_name(name) {
        // With no buffer the call returns the size needed, counting the terminator, or 0 when the
        // variable is not set.
        const DWORD length = GetEnvironmentVariableW(name, nullptr, 0);
        if (length > 0) {
            std::wstring old(length, L'\0');
            // The second call returns the length without the terminator, so resize drops the
            // trailing null.
            old.resize(GetEnvironmentVariableW(name, old.data(), length));
            m_old = old;
        }
        SetEnvironmentVariableW(name, value.c_str());
    }
    // When no old value was saved, a null value removes the variable again.
    ~ScopedEnvironment() { SetEnvironmentVariableW(m_name, m_old ? m_old->c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    const wchar_t* m_name;
    std::optional<std::wstring> m_old;
};

TEST(ScreenshotTest, PathIsInTheHarnessFolderWithFileNameSafeCharacters) {
    const ScopedEnvironment folder(L"QX_SCREENSHOT_DIR", L"C:\\shots");
    // '/' becomes '_', '.' stays, and ".png" is appended.
    EXPECT_EQ(ScreenshotPath(L"Suite/Case.Name/0"), L"C:\\shots\\Suite_Case.Name_0.png");
    // Every character Windows forbids in a file name becomes '_'.
    EXPECT_EQ(ScreenshotPath(L"a<b>c:d\"e\\f|g?h*i"), L"C:\\shots\\a_b_c_d_e_f_g_h_i.png");
}

TEST(ScreenshotTest, SaveCreatesTheFolderAndReportsWhenItCannot) {
    const std::filesystem::path base = std::filesystem::temp_directory_path() / L"qx-screenshot-test";
    // Cleared first, so both nested folders really have to be created.
    std::filesystem::remove_all(base);
    {
        const ScopedEnvironment folder(L"QX_SCREENSHOT_DIR", (base / L"new" / L"folder").wstring());
        ASSERT_TRUE(qx::wintest::SaveScreenshot(L"desktop"));
        EXPECT_GT(std::filesystem::file_size(base / L"new" / L"folder" / L"desktop.png"), 0u);
    }
    {
        // A file stands where the folder would have to be.
        std::ofstream(base / L"file") << "x";
        const ScopedEnvironment folder(L"QX_SCREENSHOT_DIR", (base / L"file" / L"folder").wstring());
        // A folder cannot be made below a file, so saving must report failure.
        EXPECT_FALSE(qx::wintest::SaveScreenshot(L"desktop"));
    }
    // Removes both the screenshot and the blocking file.
    std::filesystem::remove_all(base);
}

}  // namespace
