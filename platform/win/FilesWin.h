// Files and folders on Win32.
#pragma once

#include "platform/Files.h"

namespace qx::platform::win {

// Holds no state, so one instance serves any number of calls. Each method opens and closes its own
// handles.
class CFilesWin : public IFiles {
public:
    std::u16string ModulePath() override;
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override;
    bool Exists(std::u16string_view path) override;
    std::vector<FileEntry> ListFiles(std::u16string_view folder, std::u16string_view pattern) override;
    std::optional<FileVersion> GetFileVersion(std::u16string_view path) override;
};

}  // namespace qx::platform::win
