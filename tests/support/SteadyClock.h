// The clock of tests and benchmarks that run in real time: ticks follow the
// steady clock from the object's creation (starting well above 0, as a
// system's tick count does), plus a settable offset so that a test can jump
// time forward; Sleep really sleeps. Any thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/Clock.h"

namespace qx::test {

class SteadyClock final : public platform::IClock {
public:
    std::uint32_t TickCount() override {
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start);
        return 1000000U + static_cast<std::uint32_t>(elapsed.count()) + offset.load();
    }
    void Sleep(std::uint32_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
    // Added to every tick count from now on.
    std::atomic<std::uint32_t> offset{0};

private:
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

}  // namespace qx::test
