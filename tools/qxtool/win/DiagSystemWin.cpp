/*
 * Gives `qxtool diag` and `run-entry` the Windows system. It reads current-user registry values
 * the way the hotkey companion library reads them, gets the Documents folder from the shell, asks
 * Windows Installer about related products and lists HID interfaces through the SetupAPI bus. Each
 * registry read opens its key for that call alone, and Key closes it on return. Run-entry deletion
 * goes through the m_registry member instead. HID interfaces are opened only long enough to read
 * their attributes and capabilities.
 */
#include "DiagSystemWin.h"

#include <windows.h>
#include <msi.h>
#include <shlobj.h>

#include <cstring>
#include <vector>

#include "device/HidBus.h"
#include "device/win/HidBusSetupApi.h"
#include "platform/win/WideText.h"

namespace qx::tool {
namespace {

using platform::win::FromWide;
using platform::win::Wide;

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Owns one open registry key and closes it when destroyed. It cannot be copied, so the handle is
// closed only once. Out() gives RegOpenKeyExW the slot to fill.
class Key {
public:
    Key() = default;
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    ~Key() {
        if (m_key) ::RegCloseKey(m_key);
    }
    HKEY* Out() { return &m_key; }
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

// A value as the hotkey companion library reads one: REG_SZ and
// REG_EXPAND_SZ (not expanded) up to the first null, REG_DWORD as unsigned
// decimal; nullopt for a missing value or another type.
std::optional<std::u16string> ReadText(HKEY key, const std::wstring& name) {
    DWORD type = 0;
    DWORD size = 0;
    // The first query asks only for the size and the second fetches the data. If the value grows
    // between the two queries, the second fails and the value counts as missing.
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    std::vector<BYTE> data(size + sizeof(wchar_t));
    DWORD got = size;
    if (::RegQueryValueExW(key, name.c_str(), nullptr, &type, data.data(), &got) != ERROR_SUCCESS) return std::nullopt;
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        // The view covers only the `got` bytes returned; text after the first null, such as a
        // further string, is cut off.
        const std::wstring_view text(reinterpret_cast<const wchar_t*>(data.data()), got / sizeof(wchar_t));
        return FromWide(text.substr(0, text.find(L'\0')));
    }
    // A DWORD value of any other size is rejected; for example, 42 becomes "42".
    if (type == REG_DWORD && got == sizeof(DWORD)) {
        DWORD value = 0;
        std::memcpy(&value, data.data(), sizeof value);
        return FromWide(std::to_wstring(value));
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::u16string> DiagSystemWin::ReadUserValue(std::u16string_view key, std::u16string_view name,
                                                           std::size_t room) {
    Key opened;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, Wide(key).c_str(), 0, KEY_QUERY_VALUE, opened.Out()) != ERROR_SUCCESS)
        return std::nullopt;
    auto text = ReadText(opened.Get(), Wide(name));
    // The library refuses a value that does not fit its caller's buffer.
    if (text && text->size() + 1 > room) return std::nullopt;
    return text;
}

std::optional<std::u16string> DiagSystemWin::ReadRunValue(std::u16string_view name) {
    Key opened;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, opened.Out()) != ERROR_SUCCESS)
        return std::nullopt;
    return ReadText(opened.Get(), Wide(name));
}

bool DiagSystemWin::DeleteRunValue(std::u16string_view name) {
    // Only kDone counts as deleted; any other RunKeyResult reports failure.
    return m_registry.DeleteRunValue(name) == platform::RunKeyResult::kDone;
}

std::u16string DiagSystemWin::DocumentsFolder() {
    wchar_t path[MAX_PATH] = {};
    // The buffer is MAX_PATH wide, as SHGetFolderPathW requires; a failure gives an empty folder.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    std::u16string folder = FromWide(path);
    if (!folder.empty() && folder.back() != u'\\') folder += u'\\';
    return folder;
}

bool DiagSystemWin::OtherRelatedProductInstalled(std::u16string_view upgradeCode, std::u16string_view product) {
    const std::wstring code = Wide(upgradeCode);
    // 39 units hold a braced GUID string of 38 characters plus its null.
    wchar_t found[39] = {};
    // Enumerates products sharing the upgrade code until a call stops succeeding. Any product
    // whose code differs from `product`, ignoring case, counts as another product. An enumeration
    // error ends the loop as if nothing more were installed.
    for (DWORD index = 0; ::MsiEnumRelatedProductsW(code.c_str(), 0, index, found) == ERROR_SUCCESS; ++index) {
        if (::lstrcmpiW(found, Wide(product).c_str()) != 0) return true;
    }
    return false;
}

std::optional<std::vector<HidInterfaceInfo>> DiagSystemWin::HidInterfaces() {
    device::HidBusSetupApi bus;
    std::vector<HidInterfaceInfo> result;
    std::u16string path;
    // Walks interface indexes until the bus has no path for one or kMaxInterfaceIndex is reached.
    for (unsigned index = 0; index < device::kMaxInterfaceIndex && bus.InterfacePath(index, path); ++index) {
        HidInterfaceInfo info;
        info.path = path;
        // The IDs are first taken from the device path, so an interface that cannot be opened
        // still shows them; the attributes of an opened device replace them.
        IdsFromDevicePath(path, info.vendorId, info.productId);
        device::HidHandle handle = device::kInvalidHidHandle;
        if (bus.Open(path, handle, nullptr)) {
            info.bOpened = true;
            device::HidAttributes attributes;
            if (bus.Attributes(handle, attributes)) {
                info.vendorId = attributes.vendorId;
                info.productId = attributes.productId;
            }
            device::HidCaps caps;
            if (bus.Capabilities(handle, caps)) {
                info.bCaps = true;
                info.inputReportLength = caps.inputReportLength;
                info.outputReportLength = caps.outputReportLength;
                info.featureReportLength = caps.featureReportLength;
            }
            // Each handle is closed before the next index. An interface that fails to open is
            // still listed, just without bOpened set.
            bus.Close(handle);
        }
        result.push_back(std::move(info));
    }
    return result;
}

}  // namespace qx::tool
