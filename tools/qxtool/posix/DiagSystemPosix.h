// The native system as `qxtool diag` sees it: files only.
#pragma once

#include "DiagSystem.h"

namespace qx::tool {

// The native system for `qxtool diag` and `run-entry`: files come from the file system, while each
// registry, installer and HID query reports nothing (nullopt, false or the path unchanged).
class DiagSystemPosix final : public IDiagSystem {
public:
    std::u16string ModulePath() override;
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override;
    bool Exists(std::u16string_view path) override;
    std::vector<platform::FileEntry> ListFiles(std::u16string_view folder, std::u16string_view pattern) override;
    std::optional<platform::FileVersion> GetFileVersion(std::u16string_view path) override;

    bool HasRegistry() override { return false; }
    std::optional<std::u16string> ReadUserValue(std::u16string_view, std::u16string_view, std::size_t) override {
        return std::nullopt;
    }
    std::optional<std::u16string> ReadRunValue(std::u16string_view) override { return std::nullopt; }
    // Returns true, as there is no Run entry here to fail to delete.
    bool DeleteRunValue(std::u16string_view) override { return true; }
    std::optional<std::u16string> ReadAppPath(std::u16string_view, std::u16string_view) override {
        return std::nullopt;
    }
    std::u16string DocumentsFolder() override;
    std::u16string OpenablePath(std::u16string_view path) override { return std::u16string(path); }
    bool OtherRelatedProductInstalled(std::u16string_view, std::u16string_view) override { return false; }
    // nullopt rather than an empty vector, so the listing reads as unavailable, not as no
    // interfaces.
    std::optional<std::vector<HidInterfaceInfo>> HidInterfaces() override { return std::nullopt; }
};

}  // namespace qx::tool
