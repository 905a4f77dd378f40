/*
 * Windows implementations of the hotkey services. They forward calls to KVHotkey.dll, keybd_event,
 * ShellExecuteW, the cursor and mouse, the shell's documents folder, plain file I/O and
 * GetPrivateProfileIntW. Strings arrive as UTF-16 views and are copied into owned strings before
 * they are handed to the wide API. File handles are closed by FileHandle, and WriteFileSafely
 * follows a write, flush, close, then rename order.
 */
#include "hotkeys/win/HotkeyServicesWin.h"

#include <algorithm>

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>

#include "companion/KVHotkey.h"
#include "platform/win/WideText.h"

namespace qx::hotkeys::win {

namespace {

using platform::win::AsWide;

// RAII for a file handle.
struct FileHandle {
    HANDLE h = INVALID_HANDLE_VALUE;
    explicit FileHandle(HANDLE handle) : h(handle) {}
    ~FileHandle() {
        if (h != INVALID_HANDLE_VALUE) ::CloseHandle(h);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    bool Valid() const { return h != INVALID_HANDLE_VALUE; }
    // The handle is marked invalid so the destructor does not close it again, and the close's own
    // result is reported.
    bool Close() {
        const BOOL ok = ::CloseHandle(h);
        h = INVALID_HANDLE_VALUE;
        return ok != FALSE;
    }
};

}  // namespace

bool CHotkeyCaptureLibraryWin::IsCalibrationingHotkey() { return ::IsCalibrationingHotkey() != FALSE; }

void CHotkeyCaptureLibraryWin::GetHotkeSizeInfo(CHotkeyLayout& layout) { ::GetHotkeSizeInfo(&layout); }

void CHotkeyCaptureLibraryWin::CalibrationHotkeyIndex(int index) { ::CalibrationHotkeyIndex(index); }

void CInputActionsWin::KeyEvent(std::uint8_t virtualKey, std::uint8_t scanCode, std::uint32_t flags) {
    ::keybd_event(virtualKey, scanCode, flags, 0);
}

void CInputActionsWin::StartProgram(std::u16string_view verb, std::u16string_view file,
                                    std::u16string_view parameters, int showCommand) {
    // Owned copies give each argument a terminating null. Empty parameters become a null pointer.
    const std::u16string v(verb), f(file), p(parameters);
    ::ShellExecuteW(nullptr, AsWide(v), AsWide(f), p.empty() ? nullptr : AsWide(p), nullptr, showCommand);
}

void CInputActionsWin::SetCursorPos(int x, int y) { ::SetCursorPos(x, y); }

void CInputActionsWin::RightButtonDown() { ::mouse_event(MOUSEEVENTF_RIGHTDOWN, 0, 0, 0, 0); }

std::u16string CProfileFilesWin::DocumentsFolder() {
    wchar_t path[MAX_PATH] = {};
    // A failed lookup gives an empty folder, which the header's callers treat as unknown.
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return platform::win::FromWide(path);
}

bool CProfileFilesWin::CreateFolder(std::u16string_view folder) {
    const std::u16string f(folder);
    // Creation fails for a folder that already exists. The attribute check then accepts it, but
    // rejects a plain file with the same name.
    if (::CreateDirectoryW(AsWide(f), nullptr)) return true;
    const DWORD attributes = ::GetFileAttributesW(AsWide(f));
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

std::optional<std::string> CProfileFilesWin::ReadFile(std::u16string_view path, std::size_t maxBytes) {
    const std::u16string p(path);
    FileHandle file(::CreateFileW(AsWide(p), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) return std::nullopt;
    std::string bytes;
    char chunk[4096];
    // Reads come in chunks of at most 4096 bytes, capped at what is left. For maxBytes 436 that is
    // a single 436-byte read, and a zero-byte read means end of file.
    while (bytes.size() < maxBytes) {
        DWORD got = 0;
        const auto want = static_cast<DWORD>(std::min<std::size_t>(sizeof chunk, maxBytes - bytes.size()));
        // A read error discards what was read so far.
        if (!::ReadFile(file.h, chunk, want, &got, nullptr)) return std::nullopt;
        if (got == 0) break;
        bytes.append(chunk, got);
    }
    return bytes;
}

// The new bytes go to "<path>.new", are flushed to disk, and only then take
// the old file's place: a crash or a full disk leaves the previous file.
bool CProfileFilesWin::WriteFileSafely(std::u16string_view path, std::string_view bytes) {
    const std::u16string target(path);
    const std::u16string temporary = target + u".new";
    {
        FileHandle file(::CreateFileW(AsWide(temporary), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) return false;
        DWORD written = 0;
        // A short write counts as failure. The flush puts the bytes on disk before the rename.
        const bool ok = ::WriteFile(file.h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
                        written == bytes.size() && ::FlushFileBuffers(file.h);
        // The handle was opened with no sharing and is closed before the move. A failed close also
        // abandons the new file.
        if (!file.Close() || !ok) {
            ::DeleteFileW(AsWide(temporary));
            return false;
        }
    }
    // The move replaces the target and, with write-through, returns only once it is done on disk.
    // On failure the .new file is removed and the old file is left untouched.
    if (!::MoveFileExW(AsWide(temporary), AsWide(target), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(AsWide(temporary));
        return false;
    }
    return true;
}

int CIniFileWin::GetInt(std::u16string_view section, std::u16string_view key, int defaultValue) {
    const std::u16string s(section), k(key);
    // GetPrivateProfileIntW returns an unsigned value, and the cast gives a negative setting back
    // as a negative int.
    return static_cast<int>(::GetPrivateProfileIntW(AsWide(s), AsWide(k), defaultValue, AsWide(m_path)));
}

}  // namespace qx::hotkeys::win
