// `qxtool diag` natively: the driver folder's files through the C++ library;
// no registry and no HID listing.
#include "DiagSystemPosix.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/SystemText.h"
#include "platform/Unicode.h"

namespace qx::tool {
namespace {

namespace fs = std::filesystem;

// Paths reach std::filesystem as UTF-8 text.
fs::path ToPath(std::u16string_view path) { return fs::path(unicode::Utf16ToUtf8(path)); }

// A wildcard match of `*` and `?` over UTF-16 text.
bool Matches(std::u16string_view pattern, std::u16string_view name) {
    // An empty pattern matches only an empty name. A `*` tries every split, from matching nothing
    // to consuming the whole rest of the name; for example, `*.xml` fails against `a.xml` at skip
    // 0 and matches at skip 1. Other units compare exactly, so matching is case-sensitive.
    if (pattern.empty()) return name.empty();
    if (pattern.front() == u'*') {
        for (std::size_t skip = 0; skip <= name.size(); ++skip) {
            if (Matches(pattern.substr(1), name.substr(skip))) return true;
        }
        return false;
    }
    if (name.empty()) return false;
    if (pattern.front() != u'?' && pattern.front() != name.front()) return false;
    return Matches(pattern.substr(1), name.substr(1));
}

}  // namespace

std::u16string DiagSystemPosix::ModulePath() {
    std::error_code error;
    // If the link cannot be read, the error leaves the module path empty.
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    return error ? std::u16string() : unicode::Utf8ToUtf16(self.string());
}

std::optional<std::string> DiagSystemPosix::ReadFile(std::u16string_view path, std::size_t maxBytes) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFileForRead(path), &std::fclose);
    if (!file) return std::nullopt;
    std::string bytes(maxBytes, '\0');
    bytes.resize(std::fread(bytes.data(), 1, maxBytes, file.get()));
    // A read error discards the partial bytes, while a file shorter than maxBytes returns all it
    // holds.
    if (std::ferror(file.get())) return std::nullopt;
    return bytes;
}

bool DiagSystemPosix::Exists(std::u16string_view path) {
    std::error_code error;
    // An empty path never counts as existing, and a lookup error counts as absent.
    return !path.empty() && fs::exists(ToPath(path), error);
}

std::vector<platform::FileEntry> DiagSystemPosix::ListFiles(std::u16string_view folder, std::u16string_view pattern) {
    std::vector<platform::FileEntry> entries;
    std::error_code error;
    // A folder that cannot be opened gives an empty list; an error partway through keeps the
    // entries found so far.
    for (fs::directory_iterator it(ToPath(folder), error), end; !error && it != end; it.increment(error)) {
        const std::u16string name = unicode::Utf8ToUtf16(it->path().filename().string());
        if (!Matches(pattern, name)) continue;
        std::error_code typeError;
        // If a type lookup fails, the entry counts as not a directory.
        entries.push_back({name, false, it->is_directory(typeError)});
    }
    return entries;
}

// Version resources are not read natively, so every path reports none.
std::optional<platform::FileVersion> DiagSystemPosix::GetFileVersion(std::u16string_view) { return std::nullopt; }

std::u16string DiagSystemPosix::DocumentsFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return {};
    std::u16string folder = unicode::Utf8ToUtf16(home);
    // HOME is non-empty at this point, so back() is valid; a separator is added only when missing,
    // before "Documents/".
    if (folder.back() != u'/') folder += u'/';
    return folder + u"Documents/";
}

}  // namespace qx::tool
