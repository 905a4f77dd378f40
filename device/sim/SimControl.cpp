/*
 * Turns one control line into words and dispatches on the first word to the bus, reporting through
 * ControlResult whether the device list changed. m_boards keeps the ids PlugBoard returned, in
 * plug order. Every command other than sleep, wake, plug, device and unplug all acts on the last
 * of them, and fails with kError while none is plugged. Each command checks its word count and
 * values before it calls the bus, so a malformed line changes nothing. Boards added by device are
 * not tracked and leave only with unplug all.
 */
#include "device/sim/SimControl.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <utility>
#include <string>

namespace qx::device::sim {

namespace {

// Splits on spaces, tabs and carriage returns, so a CRLF line end leaves no stray word. Runs of
// separators give no empty words, for example "tap  10 20\r" gives tap, 10 and 20.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t at = 0;
    while (at < line.size()) {
        while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
        std::size_t end = at;
        while (end < line.size() && line[end] != ' ' && line[end] != '\t' && line[end] != '\r') ++end;
        if (end > at) words.push_back(line.substr(at, end - at));
        at = end;
    }
    return words;
}

// True only when the whole text parses and fits T: "70000" into a 16-bit value fails as out of
// range. A leading minus is refused for unsigned T but taken for int. In base 16 a 0x or 0X prefix
// is dropped only when digits follow it.
template <typename T>
bool Number(std::string_view text, T& value, int base = 10) {
    if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.remove_prefix(2);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    return error == std::errc() && end == text.data() + text.size();
}

// Exactly 24 characters, read as 12 two-digit hexadecimal pairs, the first pair into id[0]; one
// bad pair rejects the whole id.
bool BoardId(std::string_view text, std::array<std::uint8_t, 12>& id) {
    if (text.size() != 24) return false;
    for (std::size_t i = 0; i < id.size(); ++i)
        if (!Number(text.substr(i * 2, 2), id[i], 16)) return false;
    return true;
}

}  // namespace

ControlResult CSimControl::Run(std::string_view line) {
    const std::vector<std::string_view> w = Words(line);
    // Words never yields an empty word, so front() is safe; any first word starting with '#' marks
    // a comment.
    if (w.empty() || w[0].front() == '#') return ControlResult::kIgnored;
    const std::string_view command = w[0];

    if (command == "sleep" && w.size() == 1) return ControlResult::kSystemSleeps;
    if (command == "wake" && w.size() == 1) return ControlResult::kSystemWakes;
    if (command == "plug" && (w.size() == 2 || w.size() == 3)) {
        const BoardModel* model = FindBoardModel(w[1]);
        std::array<std::uint8_t, 12> id{};
        // An unknown model or a malformed id returns before anything is plugged.
        if (!model || (w.size() == 3 && !BoardId(w[2], id))) return ControlResult::kError;
        m_boards.push_back(m_bus.PlugBoard(*model, id));
        return ControlResult::kDevicesArrived;
    }
    if (command == "device" && w.size() == 3) {
        std::uint16_t vendorId = 0;
        std::uint16_t productId = 0;
        if (!Number(w[1], vendorId, 16) || !Number(w[2], productId, 16)) return ControlResult::kError;
        // The device is not added to m_boards, so unplug without all never removes it.
        m_bus.PlugHidDevice(vendorId, productId);
        return ControlResult::kDevicesArrived;
    }
    if (command == "unplug" && w.size() == 2 && w[1] == "all") {
        m_bus.UnplugAll();
        // The list is cleared together with the bus, so later board commands fail until the next
        // plug.
        m_boards.clear();
        return ControlResult::kDevicesLeft;
    }
    if (m_boards.empty()) return ControlResult::kError;
    const DeviceId board = m_boards.back();
    if (command == "unplug" && w.size() == 1) {
        m_bus.Unplug(board);
        m_boards.pop_back();
        return ControlResult::kDevicesLeft;
    }
    if (command == "tap" && w.size() == 3) {
        std::uint16_t x = 0;
        std::uint16_t y = 0;
        if (!Number(w[1], x) || !Number(w[2], y)) return ControlResult::kError;
        m_bus.Tap(board, x, y);
        return ControlResult::kDone;
    }
    // Four decimal coordinates, then STEPS, which must lie between 1 and 1000.
    if (command == "stroke" && w.size() == 6) {
        std::uint16_t p[4] = {};
        int steps = 0;
        for (int i = 0; i < 4; ++i)
            if (!Number(w[static_cast<std::size_t>(1 + i)], p[i])) return ControlResult::kError;
        if (!Number(w[5], steps) || steps < 1 || steps > 1000) return ControlResult::kError;
        m_bus.Stroke(board, p[0], p[1], p[2], p[3], steps);
        return ControlResult::kDone;
    }
    if (command == "lowbattery" && w.size() == 2 && (w[1] == "on" || w[1] == "off")) {
        m_bus.SetLowBattery(board, w[1] == "on");
        return ControlResult::kDone;
    }
    if (command == "replies" && (w.size() == 2 || w.size() == 3)) {
        std::uint32_t ms = 0;
        // MS is parsed first; the mode checks then demand it for late and refuse it otherwise, so
        // "replies normal 5" is an error.
        if (w.size() == 3 && !Number(w[2], ms)) return ControlResult::kError;
        if (w[1] == "normal" && w.size() == 2) {
            m_bus.SetReplyMode(board, ReplyMode::Normal);
        } else if (w[1] == "lost" && w.size() == 2) {
            m_bus.SetReplyMode(board, ReplyMode::Lost);
        } else if (w[1] == "late" && w.size() == 3) {
            m_bus.SetReplyMode(board, ReplyMode::Late, ms);
        } else {
            return ControlResult::kError;
        }
        return ControlResult::kDone;
    }
    // acks normal; acks lost [N]; acks late MS [N]
    if (command == "acks" && w.size() >= 2 && w.size() <= 4) {
        const bool late = w[1] == "late";
        // `next` is the index of the optional count N. For "acks late 200 3", MS is 200 and N is
        // 3, so the next three acknowledgements come late. For "acks lost", N is absent and n
        // becomes -1, meaning all of them.
        const std::size_t next = late ? 3 : 2;
        std::uint32_t ms = 0;
        std::uint32_t count = 0;
        if (late && (w.size() < 3 || !Number(w[2], ms))) return ControlResult::kError;
        if (w.size() > next + 1 || (w.size() == next + 1 && !Number(w[next], count))) return ControlResult::kError;
        const int n = w.size() == next + 1 ? static_cast<int>(count) : -1;
        // "normal" takes no further word, so "acks normal 5" parses N and then fails.
        if (w[1] == "normal" && w.size() == 2) {
            m_bus.SetAckMode(board, ReplyMode::Normal);
        } else if (w[1] == "lost") {
            m_bus.SetAckMode(board, ReplyMode::Lost, 0, n);
        } else if (late) {
            m_bus.SetAckMode(board, ReplyMode::Late, ms, n);
        } else {
            return ControlResult::kError;
        }
        return ControlResult::kDone;
    }
    // failwrites|failreads N [command|data]; failwrites N timeout [command|data]
    if ((command == "failwrites" || command == "failreads") && w.size() >= 2 && w.size() <= 4) {
        int count = 0;
        if (!Number(w[1], count) || count < 0) return ControlResult::kError;
        HidIo how = HidIo::Failed;
        Route route = Route::Command;
        // The options may come in any order. "timeout" is accepted only for failwrites. Any "data"
        // selects the data interface, and "command" changes nothing.
        for (std::size_t k = 2; k < w.size(); ++k) {
            if (w[k] == "timeout" && command == "failwrites") {
                how = HidIo::Timeout;
            } else if (w[k] == "data") {
                route = Route::Data;
            } else if (w[k] != "command") {
                return ControlResult::kError;
            }
        }
        if (command == "failwrites") {
            m_bus.FailWrites(board, route, count, how);
        } else {
            m_bus.FailReads(board, route, count);
        }
        return ControlResult::kDone;
    }
    // pen lost|duplicated|truncated|delayed|none [N [VALUE]]
    if (command == "pen" && w.size() >= 2 && w.size() <= 4) {
        static constexpr std::pair<std::string_view, PenFault> kFaults[] = {
            {"none", PenFault::None},           {"lost", PenFault::Lost},         {"duplicated", PenFault::Duplicated},
            {"truncated", PenFault::Truncated}, {"delayed", PenFault::Delayed}};
        const auto* fault = std::find_if(std::begin(kFaults), std::end(kFaults),
                                         [&](const auto& f) { return f.first == w[1]; });
        // Without N the fault hits one report. Without VALUE the value is 0.
        int count = 1;
        std::uint32_t value = 0;
        if (fault == std::end(kFaults) || (w.size() >= 3 && !Number(w[2], count)) ||
            (w.size() == 4 && !Number(w[3], value)))
            return ControlResult::kError;
        m_bus.SetPenFault(board, fault->second, count, value);
        return ControlResult::kDone;
    }
    if (command == "trigger" && w.size() == 1) {
        m_bus.ReceiverVersionTrigger(board);
        return ControlResult::kDone;
    }
    // wirelesspen paired|unpaired|foreign|away
    if (command == "wirelesspen" && w.size() == 2) {
        static constexpr std::pair<std::string_view, WirelessPen> kPens[] = {
            {"paired", WirelessPen::Paired}, {"unpaired", WirelessPen::Unpaired},
            {"foreign", WirelessPen::Foreign}, {"away", WirelessPen::Away}};
        const auto* pen = std::find_if(std::begin(kPens), std::end(kPens),
                                       [&](const auto& p) { return p.first == w[1]; });
        if (pen == std::end(kPens)) return ControlResult::kError;
        m_bus.SetWirelessPen(board, pen->second);
        return ControlResult::kDone;
    }
    // PressPairButton's false, no pairing mode or no pen heard, becomes kError.
    if (command == "pairbutton" && w.size() == 1)
        return m_bus.PressPairButton(board) ? ControlResult::kDone : ControlResult::kError;
    // Unknown commands, and known ones with a word count none of the checks above take, end here.
    return ControlResult::kError;
}

}  // namespace qx::device::sim
