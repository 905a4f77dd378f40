// KVHotkey.dll, settings: text values in HKEY_CURRENT_USER\<main key>\<section>.
#include <windows.h>

#include <cstring>
#include <cwchar>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "companion/KVHotkey.h"

namespace {

constexpr std::wstring_view kDefaultMainKey = L"Software\\Korvel";
constexpr std::size_t kRoom = 1024;              // wide characters, terminator included
constexpr std::size_t kLanguagePathRoom = 2048;  // for "LanguageFilePath"

std::mutex g_keyMutex;
std::wstring g_mainKey{kDefaultMainKey};

std::wstring_view TrimBackslashes(std::wstring_view text) {
    while (!text.empty() && text.front() == L'\\') text.remove_prefix(1);
    while (!text.empty() && text.back() == L'\\') text.remove_suffix(1);
    return text;
}

// The key path below HKEY_CURRENT_USER that holds the values of `section`.
std::wstring SectionPath(const wchar_t* section) {
    std::wstring path;
    {
        std::lock_guard lock(g_keyMutex);
        path = g_mainKey;
    }
    const std::wstring_view sub = TrimBackslashes(section);
    if (!sub.empty()) {
        if (!path.empty()) path += L'\\';
        path += sub;
    }
    return path;
}

std::size_t RoomFor(const wchar_t* name) {
    return _wcsicmp(name, L"LanguageFilePath") == 0 ? kLanguagePathRoom : kRoom;
}

class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey() {
        if (m_hKey) RegCloseKey(m_hKey);
    }
    HKEY* Out() { return &m_hKey; }
    HKEY Get() const { return m_hKey; }

private:
    HKEY m_hKey = nullptr;
};

// The value as text: REG_SZ and REG_EXPAND_SZ up to the first null (the
// data need not be terminated), REG_DWORD as unsigned decimal. False when
// the value is missing or of another type.
bool ReadText(HKEY key, const wchar_t* name, std::wstring& text) {
    std::vector<BYTE> data(256);
    DWORD type = 0;
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = static_cast<DWORD>(data.size());
        const LSTATUS status = RegQueryValueExW(key, name, nullptr, &type, data.data(), &size);
        if (status == ERROR_MORE_DATA) {
            data.resize(static_cast<std::size_t>(size) + sizeof(wchar_t));
            continue;  // the value may grow again between the calls
        }
        if (status != ERROR_SUCCESS) return false;
        data.resize(size);
        if (type == REG_SZ || type == REG_EXPAND_SZ) {
            const std::size_t chars = data.size() / sizeof(wchar_t);
            text.assign(chars, L'\0');
            if (chars) std::memcpy(text.data(), data.data(), chars * sizeof(wchar_t));
            text.resize(std::wcslen(text.c_str()));
            return true;
        }
        if (type == REG_DWORD && data.size() == sizeof(DWORD)) {
            DWORD number = 0;
            std::memcpy(&number, data.data(), sizeof number);
            text = std::to_wstring(number);
            return true;
        }
        return false;
    }
    return false;
}

}  // namespace

extern "C" {

KVHOTKEY_API void SetMainRegKey(const wchar_t* mainKey) {
    if (!mainKey) return;
    const std::wstring_view key = TrimBackslashes(mainKey);
    if (key.empty()) return;
    std::lock_guard lock(g_keyMutex);
    g_mainKey.assign(key);
}

KVHOTKEY_API BOOL QueryRegKey(const wchar_t* name, wchar_t* buffer, const wchar_t* section, int /*family*/) {
    if (!name || !buffer || !section) return FALSE;
    RegKey key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, KEY_QUERY_VALUE, key.Out()) !=
        ERROR_SUCCESS)
        return FALSE;
    std::wstring text;
    if (!ReadText(key.Get(), name, text)) return FALSE;
    // A value that does not fit is refused rather than cut: a shortened path
    // or usage record would be a wrong one, and the caller has a default.
    if (text.size() + 1 > RoomFor(name)) return FALSE;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return TRUE;
}

KVHOTKEY_API BOOL WriteRegKey(const wchar_t* name, const wchar_t* value, const wchar_t* section) {
    if (!name || !value || !section) return FALSE;
    RegKey key;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, SectionPath(section).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_SET_VALUE, nullptr, key.Out(), nullptr) != ERROR_SUCCESS)
        return FALSE;
    const std::size_t bytes = (std::wcslen(value) + 1) * sizeof(wchar_t);
    if (bytes > 0xFFFFFFFFU) return FALSE;
    return RegSetValueExW(key.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                          static_cast<DWORD>(bytes)) == ERROR_SUCCESS;
}

}  // extern "C"
