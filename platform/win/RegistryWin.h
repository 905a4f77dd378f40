// The Run key and App Paths entries on Win32.
#pragma once

#include "platform/Registry.h"

namespace qx::platform::win {

class CRegistryWin : public IRegistry {
public:
    RunKeyResult SetRunValue(std::u16string_view name, std::u16string_view data) override;
    RunKeyResult DeleteRunValue(std::u16string_view name) override;
    std::optional<std::u16string> ReadAppPath(std::u16string_view program, std::u16string_view valueName) override;
};

}  // namespace qx::platform::win
