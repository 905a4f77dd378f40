// Files and folders the driver needs: where it runs from, small files beside
// it, the language files of a folder and an executable's version.
// Backends: win/FilesWin.cpp; tests use an in-memory fake.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::platform {

// One entry of a folder listing.
struct FileEntry {
    std::u16string name;  // file name without folder
    bool bArchive = false;    // the archive attribute is set
    bool bDirectory = false;
};

// The four parts of a fixed file version: major.minor.build.revision.
struct FileVersion {
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint16_t build = 0;
    std::uint16_t revision = 0;
};

class IFiles {
public:
    virtual ~IFiles() = default;

    // Full path of the running executable; empty when the system cannot
    // tell. Any thread.
    virtual std::u16string ModulePath() = 0;
    // The first `maxBytes` bytes of a file (all of a smaller one); nullopt
    // when it cannot be opened or read. Any thread.
    virtual std::optional<std::string> ReadFile(std::u16string_view path, std::size_t maxBytes) = 0;
    // True when a file or a folder exists at `path`; false for an empty path.
    // Any thread.
    virtual bool Exists(std::u16string_view path) = 0;
    // The entries of `folder` (ending in a path separator) that match the
    // wildcard `pattern` ("*.xml"), in the order the file system gives them;
    // empty when the folder is missing. Any thread.
    virtual std::vector<FileEntry> ListFiles(std::u16string_view folder, std::u16string_view pattern) = 0;
    // The fixed file version of an executable or library; nullopt when the
    // file is missing or has no version information. Any thread.
    virtual std::optional<FileVersion> GetFileVersion(std::u16string_view path) = 0;
};

}  // namespace qx::platform
