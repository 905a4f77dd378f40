// Paths as the core builds them: the folder of a file and the separator of
// the platform the code runs on (a backslash on Windows; a slash natively,
// so that tests can use real files).
#pragma once

#include <string>
#include <string_view>

namespace qx::platform {

#ifdef _WIN32
inline constexpr char16_t kPathSeparator = u'\\';
#else
inline constexpr char16_t kPathSeparator = u'/';
#endif

// The folder part of `path`, up to and including its last separator (either
// kind on Windows); empty when there is none.
inline std::u16string FolderOf(std::u16string_view path) {
#ifdef _WIN32
    const std::size_t last = path.find_last_of(u"\\/");
#else
    const std::size_t last = path.find_last_of(kPathSeparator);
#endif
    if (last == std::u16string_view::npos) return {};
    return std::u16string(path.substr(0, last + 1));
}

// `folder` (ending in a separator, or empty) followed by the relative path
// given with backslashes, as the driver names its files ("Lang\en_US.xml").
inline std::u16string InFolder(std::u16string_view folder, std::u16string_view relative) {
    std::u16string path(folder);
    for (char16_t c : relative) path += (c == u'\\') ? kPathSeparator : c;
    return path;
}

}  // namespace qx::platform
