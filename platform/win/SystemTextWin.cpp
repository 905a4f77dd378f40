// Text services on Windows: MultiByteToWideChar, GetLastError, FormatMessageW
// and _wfopen. char16_t and wchar_t share their representation here.
#include "platform/SystemText.h"

#include <windows.h>

#include <array>
#include <string>

namespace qx::platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "UTF-16 wchar_t expected");

int MultiByteToUtf16(unsigned codePage, const char* bytes, int length, char16_t* out, int capacity) {
    if (bytes == nullptr || length <= 0) {
        // A negative length would make Windows read up to a null byte.
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (out != nullptr && capacity <= 0) {
        // Windows would take a capacity of 0 as a request to count and return
        // a number of units it never wrote.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (out == nullptr) {
        return MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0);
    }
    const int written = MultiByteToWideChar(codePage, 0, bytes, length, reinterpret_cast<wchar_t*>(out), capacity);
    if (written == capacity && MultiByteToWideChar(codePage, 0, bytes, length, nullptr, 0) > capacity) {
        // Some implementations (Wine's UTF-8) fill the buffer with a cut text
        // instead of failing when a surrogate pair does not fit at its end.
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    return written;
}

unsigned LastSystemError() {
    return static_cast<unsigned>(GetLastError());
}

std::u16string SystemErrorText(unsigned code) {
    constexpr DWORD kBufferSize = 100;
    std::array<wchar_t, kBufferSize> buffer{};
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        buffer.data(), kBufferSize, nullptr);
    std::u16string text;
    for (DWORD i = 0; i < length && i < kBufferSize; ++i) {
        const wchar_t c = buffer[i];
        if (c == L'\r' || c == L'\n' || c == L'\0') {
            break;
        }
        text += static_cast<char16_t>(c);
    }
    return text;
}

std::FILE* OpenFileForRead(std::u16string_view path) {
    std::wstring name;
    name.reserve(path.size());
    for (const char16_t c : path) {
        if (c == u'\0') {
            // A file name cannot hold a null character; _wfopen would open
            // the file named by the part before it.
            SetLastError(ERROR_INVALID_NAME);
            return nullptr;
        }
        name += static_cast<wchar_t>(c);
    }
    return _wfopen(name.c_str(), L"rb");
}

}  // namespace qx::platform
