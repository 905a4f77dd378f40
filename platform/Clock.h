// Time for the core: the system's millisecond tick count and sleeping.
// Backends: win/ClockWin.cpp; tests use a fake clock that only moves when told.
#pragma once

#include <cstdint>

namespace qx::platform {

class IClock {
public:
    virtual ~IClock() = default;

    // Milliseconds since the system started, wrapping after 49.7 days (as
    // GetTickCount). Any thread.
    virtual std::uint32_t TickCount() = 0;
    // Blocks the calling thread for `ms` milliseconds. Any thread.
    virtual void Sleep(std::uint32_t ms) = 0;
};

}  // namespace qx::platform
