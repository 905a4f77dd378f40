/*
 * Implements the file services of IFiles with Win32 calls, turning the core's UTF-16 paths into
 * wide strings at each call. Handles from CreateFileW and FindFirstFileW are checked first and
 * then owned by a unique_ptr with a matching closer, so every return path closes them. When
 * Windows fails, the result is an empty value, false or nullopt.
 */
#include "platform/win/FilesWin.h"

#include <windows.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/win/WideText.h"

namespace qx::platform::win {
namespace {

// Only ever handed a handle already checked against INVALID_HANDLE_VALUE, so CloseHandle never
// sees that value.
struct HandleCloser {
    void operator()(HANDLE handle) const { ::CloseHandle(handle); }
};
using UniqueFile = std::unique_ptr<void, HandleCloser>;

struct FindCloser {
    void operator()(HANDLE handle) const { ::FindClose(handle); }
};
using UniqueFind = std::unique_ptr<void, FindCloser>;

}  // namespace

std::u16string CFilesWin::ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return FromWide(path);
        }
        // A cut name comes back as the full buffer size. For example, a 300-unit path first
        // returns 260 (MAX_PATH), the buffer grows to 520, and the second call returns 300.
        path.resize(path.size() * 2);  // cut: try again with more room
    }
}

std::optional<std::string> CFilesWin::ReadFile(std::u16string_view path, std::size_t maxBytes) {
    const std::wstring name = Wide(path);
    // Sharing read and write lets a file that another process has open for writing still be read.
    const HANDLE raw = ::CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) return std::nullopt;
    const UniqueFile file(raw);
    std::string bytes;
    char buffer[4096];
    // Reads at most maxBytes in 4096-byte chunks: maxBytes 10000 reads 4096, 4096, then 1808. A
    // maxBytes of 0 returns an empty string. A failed read drops what was already read.
    while (bytes.size() < maxBytes) {
        const DWORD want = static_cast<DWORD>(std::min<std::size_t>(sizeof buffer, maxBytes - bytes.size()));
        DWORD got = 0;
        if (!::ReadFile(raw, buffer, want, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        bytes.append(buffer, got);
    }
    return bytes;
}

bool CFilesWin::Exists(std::u16string_view path) {
    // An empty path is answered without calling Windows. A folder also counts as existing.
    if (path.empty()) return false;
    return ::GetFileAttributesW(Wide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<FileEntry> CFilesWin::ListFiles(std::u16string_view folder, std::u16string_view pattern) {
    std::vector<FileEntry> entries;
    // No separator is inserted, so folder must end with one or pattern must begin with one. No
    // match gives an empty list.
    const std::wstring query = Wide(folder) + Wide(pattern);
    WIN32_FIND_DATAW data;
    const HANDLE raw = ::FindFirstFileW(query.c_str(), &data);
    if (raw == INVALID_HANDLE_VALUE) return entries;
    const UniqueFind find(raw);
    // The do-while keeps the entry FindFirstFileW already filled in.
    do {
        FileEntry entry;
        entry.name = FromWide(data.cFileName);
        entry.bArchive = (data.dwFileAttributes & FILE_ATTRIBUTE_ARCHIVE) != 0;
        entry.bDirectory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        entries.push_back(std::move(entry));
    } while (::FindNextFileW(raw, &data));
    return entries;
}

std::optional<FileVersion> CFilesWin::GetFileVersion(std::u16string_view path) {
    const std::wstring name = Wide(path);
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(name.c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> info(size);
    if (!::GetFileVersionInfoW(name.c_str(), 0, size, info.data())) return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed ||
        length < sizeof(VS_FIXEDFILEINFO))
        return std::nullopt;
    // Example: dwFileVersionMS 0x00050002 and dwFileVersionLS 0x00070001 give 5.2.7.1.
    return FileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                       HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

}  // namespace qx::platform::win
