// Windows as `qxtool diag` sees it: the driver's files, the current user's
// registry, Easiteach's App Paths entry and the HID devices present.
#pragma once

#include "DiagSystem.h"
#include "platform/win/FilesWin.h"
#include "platform/win/RegistryWin.h"

namespace qx::tool {

// Windows implementation of IDiagSystem. File queries go to m_files and App Paths reads go to
// m_registry, and each inline override passes its arguments and result through unchanged.
class DiagSystemWin final : public IDiagSystem {
public:
    std::u16string ModulePath() override { return m_files.ModulePath(); }
    std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) override {
        return m_files.ReadFile(path, maxBytes);
    }
    bool Exists(std::u16string_view path) override { return m_files.Exists(path); }
    std::vector<platform::FileEntry> ListFiles(std::u16string_view folder, std::u16string_view pattern) override {
        return m_files.ListFiles(folder, pattern);
    }
    std::optional<platform::FileVersion> GetFileVersion(std::u16string_view path) override {
        return m_files.GetFileVersion(path);
    }

    // Returns true without checking anything, so on this platform the registry is reported as
    // present.
    bool HasRegistry() override { return true; }
    std::optional<std::u16string> ReadUserValue(std::u16string_view key, std::u16string_view name,
                                                std::size_t room) override;
    std::optional<std::u16string> ReadRunValue(std::u16string_view name) override;
    bool DeleteRunValue(std::u16string_view name) override;
    // program and name go straight to m_registry, and an empty optional from it is returned as it
    // is.
    std::optional<std::u16string> ReadAppPath(std::u16string_view program, std::u16string_view name) override {
        return m_registry.ReadAppPath(program, name);
    }
    std::u16string DocumentsFolder() override;
    // Returns a copy of the given path, with no conversion applied.
    std::u16string OpenablePath(std::u16string_view path) override { return std::u16string(path); }
    bool OtherRelatedProductInstalled(std::u16string_view upgradeCode, std::u16string_view product) override;
    std::optional<std::vector<HidInterfaceInfo>> HidInterfaces() override;

private:
    // Both members are default-constructed with the object and hold all the state the inline
    // forwarders use.
    platform::win::CFilesWin m_files;
    platform::win::CRegistryWin m_registry;
};

}  // namespace qx::tool
