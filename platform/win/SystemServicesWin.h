// Small system services on Win32: the clock, the screen size and the
// operating-system version.
#pragma once

#include "platform/Clock.h"
#include "platform/OsVersion.h"
#include "platform/Screen.h"

namespace qx::platform::win {

class CClockWin : public IClock {
public:
    std::uint32_t TickCount() override;
    void Sleep(std::uint32_t ms) override;
};

class CScreenWin : public IScreen {
public:
    ScreenSize PrimaryScreenSize() override;
};

class COsVersionWin : public IOsVersion {
public:
    OsVersionInfo Query() override;
};

}  // namespace qx::platform::win
