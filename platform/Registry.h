// The registry entries the driver keeps or reads outside its own settings:
// its entry under the current user's Run key (starting with Windows) and
// another program's App Paths entry. (The driver's settings themselves go
// through the hotkey companion library.)
// Backends: win/RegistryWin.cpp; tests use an in-memory fake.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace qx::platform {

enum class RunKeyResult {
    kKeyUnavailable,  // the Run key could not be opened for writing: nothing changed
    kDone,            // the value was written, or deleted (or was not there)
    kValueFailed,     // the key opened but the value could not be written or deleted
};

class IRegistry {
public:
    virtual ~IRegistry() = default;

    // Sets value `name` (empty: the key's unnamed value) under
    // HKCU\Software\Microsoft\Windows\CurrentVersion\Run to `data` (REG_SZ).
    // UI thread.
    virtual RunKeyResult SetRunValue(std::u16string_view name, std::u16string_view data) = 0;
    // Deletes that value; a missing value counts as done. UI thread.
    virtual RunKeyResult DeleteRunValue(std::u16string_view name) = 0;
    // The text of value `valueName` of
    // HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\<program>;
    // nullopt when the key or the value cannot be read or the text does not
    // fit in 1024 characters. Any thread.
    virtual std::optional<std::u16string> ReadAppPath(std::u16string_view program,
                                                      std::u16string_view valueName) = 0;
};

}  // namespace qx::platform
