/*
 * Writes and deletes values under the current user's Run key, and reads a program's App Paths
 * values from the local machine key. Each call opens its key through OpenKey with just the access
 * it needs, and UniqueKey closes it when the call returns. ReadText caps reads at kAppPathBytes
 * and accepts only string values, which it turns into the core's text.
 */
#include "platform/win/RegistryWin.h"

#include <windows.h>

#include <memory>
#include <type_traits>
#include <vector>

#include "platform/win/WideText.h"

namespace qx::platform::win {
namespace {

constexpr const wchar_t* kRunKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t* kAppPathsKey = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
// Room for an App Paths value: 2048 bytes.
constexpr DWORD kAppPathBytes = 2048;

struct KeyCloser {
    void operator()(HKEY key) const { ::RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, KeyCloser>;

// Returns null for any open failure, so callers can't tell a missing key from a denied one.
UniqueKey OpenKey(HKEY root, const std::wstring& path, REGSAM access) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, access, &key) != ERROR_SUCCESS) return nullptr;
    return UniqueKey(key);
}

std::optional<std::u16string> ReadText(HKEY key, const std::wstring& valueName) {
    // 2048 bytes hold 1024 wide units. A larger value makes RegQueryValueExW fail, which gives
    // nullopt.
    std::vector<wchar_t> buffer(kAppPathBytes / sizeof(wchar_t), L'\0');
    DWORD type = 0;
    DWORD bytes = kAppPathBytes;
    if (::RegQueryValueExW(key, valueName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()),
                           &bytes) != ERROR_SUCCESS)
        return std::nullopt;
    // REG_EXPAND_SZ text comes back unexpanded, with its environment references kept.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // Stored texts need not end in a null: take what was read, up to one.
    const std::size_t units = bytes / sizeof(wchar_t);
    std::size_t length = 0;
    while (length < units && buffer[length] != L'\0') ++length;
    // Example: 1024 units with no null among them reach buffer.size() and are refused.
    if (length == buffer.size()) return std::nullopt;  // fills the room without an end: not a whole path
    return FromWide(std::wstring_view(buffer.data(), length));
}

}  // namespace

RunKeyResult CRegistryWin::SetRunValue(std::u16string_view name, std::u16string_view data) {
    const UniqueKey key = OpenKey(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE);
    if (!key) return RunKeyResult::kKeyUnavailable;
    const std::wstring value = Wide(name);
    const std::wstring text = Wide(data);
    // The size counts the terminating null: "abc" is 4 units, which is 8 bytes.
    const DWORD bytes = static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t));
    const LSTATUS status = ::RegSetValueExW(key.get(), value.c_str(), 0, REG_SZ,
                                            reinterpret_cast<const BYTE*>(text.c_str()), bytes);
    return status == ERROR_SUCCESS ? RunKeyResult::kDone : RunKeyResult::kValueFailed;
}

RunKeyResult CRegistryWin::DeleteRunValue(std::u16string_view name) {
    const UniqueKey key = OpenKey(HKEY_CURRENT_USER, kRunKey, KEY_SET_VALUE);
    if (!key) return RunKeyResult::kKeyUnavailable;
    const LSTATUS status = ::RegDeleteValueW(key.get(), Wide(name).c_str());
    // A value that is already gone counts as done, so deleting twice is not a failure.
    return status == ERROR_SUCCESS || status == ERROR_FILE_NOT_FOUND ? RunKeyResult::kDone
                                                                     : RunKeyResult::kValueFailed;
}

std::optional<std::u16string> CRegistryWin::ReadAppPath(std::u16string_view program, std::u16string_view valueName) {
    // The program name goes straight after the key's trailing backslash.
    const std::wstring path = kAppPathsKey + Wide(program);
    // A 32-bit installer writes its entry into the 32-bit view of the
    // machine's software key; look there when this program's own view has none.
    for (REGSAM view : {REGSAM{0}, REGSAM{KEY_WOW64_32KEY}}) {
        const UniqueKey key = OpenKey(HKEY_LOCAL_MACHINE, path, KEY_QUERY_VALUE | view);
        if (!key) continue;
        // A key without this value, or with a non-text value, falls through to the 32-bit view.
        if (auto text = ReadText(key.get(), Wide(valueName))) return text;
    }
    return std::nullopt;
}

}  // namespace qx::platform::win
