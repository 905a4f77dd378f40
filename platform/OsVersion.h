// The operating system's version as a program without a Windows 8.1/10
// manifest sees it, and the driver's operating-system level derived from it.
// Backends: win/OsVersionWin.cpp; tests use a fake with a fixed version.
#pragma once

namespace qx::platform {

struct OsVersionInfo {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned build = 0;
    bool bWorkstation = true;  // product type workstation (not a server)
    bool bStarter = false;     // a Starter edition
};

// The driver's operating-system level, 0 to 3, tested in this order:
// 0 for a Starter edition or a major version below 6; 3 for minor version 2
// (the raw-input route); for a workstation 1 with minor version 0, else 2;
// for a server 0 below build 7601, else 2.
constexpr int OsGenerationOf(const OsVersionInfo& v) {
    if (v.bStarter || v.major < 6) return 0;
    if (v.minor == 2) return 3;
    if (v.bWorkstation) return v.minor == 0 ? 1 : 2;
    return v.build < 7601 ? 0 : 2;
}

class IOsVersion {
public:
    virtual ~IOsVersion() = default;

    // The version as GetVersionExW reports it to this program. Any thread.
    virtual OsVersionInfo Query() = 0;
};

}  // namespace qx::platform
