// Text services on Windows: MultiByteToWideChar, GetLastError, FormatMessageW
// and _wfopen.
#include "platform/SystemText.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

#include "platform/win/WideText.h"

namespace qx::platform {

using win::AsWide;
using win::FromWide;
using win::Wide;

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
    const int written = MultiByteToWideChar(codePage, 0, bytes, length, AsWide(out), capacity);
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
    // The text ends at the first line break (or null).
    const std::wstring_view text(buffer.data(), std::min(length, kBufferSize));
    return FromWide(text.substr(0, text.find_first_of(std::wstring_view(L"\r\n\0", 3))));
}

std::FILE* OpenFileForRead(std::u16string_view path) {
    if (path.find(u'\0') != std::u16string_view::npos) {
        // A file name cannot hold a null character; _wfopen would open the
        // file named by the part before it.
        SetLastError(ERROR_INVALID_NAME);
        return nullptr;
    }
    return _wfopen(Wide(path).c_str(), L"rb");
}

}  // namespace qx::platform
