/*
 * Implements `qxtool hotkeys`: it reads at most one profile's worth of bytes from the file, hands
 * them to the hotkey decoder and prints the decoded layout and point list as a single JSON line.
 * When decoding fails, the output still has the same shape. It takes its values from a
 * default-constructed profile, with "valid" false.
 */
#include "HotkeyCommand.h"

#include <cstdio>
#include <memory>

#include "hotkeys/HotkeyProfile.h"
#include "platform/SystemText.h"

namespace qx::tool {

namespace {

// Returns up to maxBytes from the start of the file, trimmed to what fread actually got. A file
// that cannot be opened gives empty bytes, which the decoder sees as a short profile.
std::string ReadHead(std::u16string_view path, std::size_t maxBytes) {
    std::string bytes;
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFileForRead(path), &std::fclose);
    if (!file) return bytes;
    bytes.resize(maxBytes);
    bytes.resize(std::fread(bytes.data(), 1, maxBytes, file.get()));
    return bytes;
}

}  // namespace

int CommandHotkeys(const std::vector<std::u16string>& args, std::string& problem) {
    if (args.size() != 1 || args[0].empty()) {
        problem = "hotkeys: expects exactly one FILE";
        return 2;
    }
    // Only kHotkeyProfileSize bytes are read, so any bytes after one profile never reach the
    // decoder.
    const auto profile = hotkeys::DecodeHotkeyProfile(ReadHead(args[0], hotkeys::kHotkeyProfileSize));
    const hotkeys::HotkeyProfile shown = profile.value_or(hotkeys::HotkeyProfile{});
    const hotkeys::CHotkeyLayout& l = shown.layout;
    std::string out = "{\"valid\": ";
    out += profile ? "true" : "false";
    out += ", \"layout\": {\"top\": " + std::to_string(l.Top) + ", \"right\": " + std::to_string(l.Right) +
           ", \"button\": " + std::to_string(l.Button) + ", \"left\": " + std::to_string(l.Left) +
           ", \"bottom\": " + std::to_string(l.Bottom) + ", \"size\": " + std::to_string(l.Size) +
           ", \"count\": " + std::to_string(l.Count) + ", \"code\": " + std::to_string(l.Code) + "}";
    out += ", \"points\": [";
    // Each point prints as [x, y]; for example, points (3, 4) and (5, 6) give [[3, 4], [5, 6]].
    for (std::size_t k = 0; k < shown.points.size(); ++k) {
        if (k) out += ", ";
        out += '[';
        out += std::to_string(shown.points[k].x);
        out += ", ";
        out += std::to_string(shown.points[k].y);
        out += ']';
    }
    out += "]}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace qx::tool
