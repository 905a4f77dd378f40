// A scratch folder for one test, under the working directory (which works the
// same natively and under Wine), removed with everything in it at the end.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>
#include <system_error>

namespace qx::test {

class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        // CTest runs tests of one program as separate processes in the same
        // folder: a random part keeps their folders apart.
        std::random_device random;
        m_path = std::filesystem::current_path() / "scratch" /
                 ("t" + std::to_string(random()) + "-" + std::to_string(counter.fetch_add(1)));
        std::filesystem::remove_all(m_path);
        std::filesystem::create_directories(m_path);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }

    // Writes `bytes` to `name` in the folder; returns the file's path as UTF-16.
    std::u16string Write(std::string_view name, std::string_view bytes) const {
        const std::filesystem::path file = m_path / std::filesystem::path(std::u8string(name.begin(), name.end()));
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.u16string();
    }
    // The UTF-16 path of `name` in the folder (which need not exist).
    std::u16string PathOf(std::string_view name) const {
        return (m_path / std::filesystem::path(std::u8string(name.begin(), name.end()))).u16string();
    }

private:
    std::filesystem::path m_path;
};

}  // namespace qx::test
