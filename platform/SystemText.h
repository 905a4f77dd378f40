// Text services of the operating system that the core needs: code-page
// conversion, the system's error texts and opening a file by a UTF-16 path.
// One backend per platform: win/SystemTextWin.cpp (Win32) and
// posix/SystemTextPosix.cpp (iconv and the C library).
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace qx::platform {

// Code page 0: the system's ANSI code page (windows-1252 on the native backend).
constexpr unsigned kAnsiCodePage = 0;

// Converts `length` bytes in Windows code page `codePage` to UTF-16 the way
// MultiByteToWideChar does with no flags (invalid sequences become U+FFFD or
// the code page's default character, and conversion goes on after them).
// With `out` == nullptr only counts; counting gives exactly what converting
// writes. Returns the number of UTF-16 units written (or needed); 0 when the
// code page cannot be converted from (as on Windows: 1200, 1201, 12000, 12001,
// unknown numbers), when `length` is 0 or negative (it never means "up to a
// null byte"), or when `capacity` is too small (0 included: it never means
// "only count"). Safe to call from several threads at once.
int MultiByteToUtf16(unsigned codePage, const char* bytes, int length, char16_t* out, int capacity);

// The error code of the last failed system call on this thread
// (GetLastError on Windows, errno elsewhere).
unsigned LastSystemError();

// The system's text for an error code in the default language, cut at the
// first carriage return or line feed; empty when the system has no text for it
// or the text does not fit in 100 characters.
std::u16string SystemErrorText(unsigned code);

// Opens the file named by a UTF-16 path for binary reading ("rb"). Returns
// nullptr on failure with LastSystemError() telling why. The caller closes it.
std::FILE* OpenFileForRead(std::u16string_view path);

}  // namespace qx::platform
