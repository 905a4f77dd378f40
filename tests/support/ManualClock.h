// The clock of tests whose time moves only when the code under test sleeps:
// Sleep adds to the tick count at once, and is counted (and logged, given a
// log). Any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "platform/Clock.h"
#include "support/Log.h"

namespace qx::test {

class ManualClock final : public platform::IClock {
public:
    explicit ManualClock(std::uint32_t start = 5000, Log* log = nullptr) : tick(start), m_log(log) {}
    std::uint32_t TickCount() override { return tick; }
    void Sleep(std::uint32_t ms) override {
        if (m_log) m_log->Add("Sleep " + std::to_string(ms));
        tick += ms;
        ++sleeps;
    }
    std::atomic<std::uint32_t> tick;
    std::atomic<int> sleeps{0};

private:
    Log* m_log;
};

}  // namespace qx::test
