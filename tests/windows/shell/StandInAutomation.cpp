// Stand-in for Easiteach's automation program in tests and in tools/run.sh:
// it exists where the App Paths entry says, so that the driver runs, and it
// appends every command line it is started with to "automation.log" beside
// itself, so that tests can see what the driver asked for.
#include <windows.h>

#include <cstdio>
#include <string>

int wmain(int argc, wchar_t** argv) {
    wchar_t path[MAX_PATH * 4] = {};
    const DWORD length = GetModuleFileNameW(nullptr, path, static_cast<DWORD>(std::size(path)));
    if (length == 0 || length >= std::size(path)) return 1;
    std::wstring log(path, length);
    log.erase(log.find_last_of(L'\\') + 1);
    log += L"automation.log";
    std::FILE* file = _wfopen(log.c_str(), L"ab");
    if (!file) return 1;
    std::wstring line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += L' ';
        line += argv[i];
    }
    line += L"\r\n";
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), nullptr, 0,
                                          nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes > 0 ? bytes : 0), '\0');
    if (bytes > 0)
        WideCharToMultiByte(CP_UTF8, 0, line.c_str(), static_cast<int>(line.size()), utf8.data(), bytes, nullptr,
                            nullptr);
    std::fwrite(utf8.data(), 1, utf8.size(), file);
    std::fclose(file);
    return 0;
}
