// The one log the fakes write what they were asked into, so that a test can
// check the order of steps across services. Any thread may write it.
#pragma once

#include <algorithm>
#include <initializer_list>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace qx::test {

class Log {
public:
    Log() = default;
    // An expected log, for comparisons.
    Log(std::initializer_list<std::string> lines) : m_lines(lines) {}
    Log(const Log& other) : m_lines(other.Lines()) {}
    Log& operator=(const Log&) = delete;

    void Add(std::string line) {
        std::lock_guard lock(m_mutex);
        m_lines.push_back(std::move(line));
    }
    // A copy of the lines so far.
    std::vector<std::string> Lines() const {
        std::lock_guard lock(m_mutex);
        return m_lines;
    }
    int Count(const std::string& line) const {
        std::lock_guard lock(m_mutex);
        return static_cast<int>(std::count(m_lines.begin(), m_lines.end(), line));
    }
    bool Contains(const std::string& line) const { return Count(line) > 0; }
    // Position of the first `line`; size() when absent.
    std::size_t Find(const std::string& line) const {
        std::lock_guard lock(m_mutex);
        return static_cast<std::size_t>(std::find(m_lines.begin(), m_lines.end(), line) - m_lines.begin());
    }
    void clear() {
        std::lock_guard lock(m_mutex);
        m_lines.clear();
    }
    std::size_t size() const {
        std::lock_guard lock(m_mutex);
        return m_lines.size();
    }
    bool empty() const { return size() == 0; }
    std::string operator[](std::size_t i) const {
        std::lock_guard lock(m_mutex);
        return m_lines.at(i);
    }
    std::string back() const {
        std::lock_guard lock(m_mutex);
        return m_lines.empty() ? std::string() : m_lines.back();
    }

    friend bool operator==(const Log& a, const Log& b) { return a.Lines() == b.Lines(); }
    friend void PrintTo(const Log& log, std::ostream* out) {
        *out << "{";
        for (const std::string& line : log.Lines()) *out << "\n  \"" << line << "\"";
        *out << " }";
    }

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

}  // namespace qx::test
