/*
 * Implements the decode and catalogue commands: UTF-16 arguments are parsed with the local number
 * and hex-byte parsers, and each result goes out through Print as one JSON line. CommandDecode
 * builds a PenDecodeContext from its flags, decodes the report bytes, and lists the contacts along
 * with whether they lie on the screen-pixel or the raw plane. CommandCatalogue reads a catalogue
 * file and lists its items. On a usage error, both commands set `problem` and return 0 without
 * printing, through `problem = ..., 0`, so callers must look at `problem` rather than the return
 * value.
 */
#include "DeviceCommands.h"

#include <cstdint>
#include <cstdio>
#include <optional>

#include "device/DeviceCatalogue.h"
#include "device/PenReport.h"

namespace qx::tool {
namespace {

// Flushing after the newline makes each JSON line appear at once, even when standard output is a
// pipe.
void Print(const std::string& json) {
    std::fwrite(json.data(), 1, json.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// Gives 0–15 for any hex digit or -1 otherwise; callers check the value against their base
// themselves.
int HexValue(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// An unsigned number: decimal, or hexadecimal after 0x. Nothing else.
std::optional<std::uint32_t> ParseNumber(std::u16string_view s, std::uint32_t max) {
    unsigned base = 10;
    // The size check needs at least one digit after the prefix, so a bare "0x" stays decimal and
    // fails at the 'x'; "0x1F" becomes base 16 over "1F" and gives 31.
    if (s.size() > 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
        base = 16;
        s.remove_prefix(2);
    }
    if (s.empty()) return std::nullopt;
    // The 64-bit accumulator and the check after every digit keep the result in range: "256" with
    // max 255 runs 2, 25, 256 and is rejected.
    std::uint64_t v = 0;
    for (char16_t c : s) {
        const int d = HexValue(c);
        // Hex letters in decimal input fail here because their value is at least 10.
        if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
        v = v * base + static_cast<unsigned>(d);
        if (v > max) return std::nullopt;
    }
    return static_cast<std::uint32_t>(v);
}

// Hexadecimal bytes; white space, ':' and '-' between them are skipped.
std::optional<std::vector<std::uint8_t>> ParseHexBytes(std::u16string_view s) {
    std::vector<std::uint8_t> bytes;
    // `high` holds the first nibble of a pending byte, or -1 when none is pending; "AB:CD" gives
    // {0xAB, 0xCD}, while "A B" fails because a separator splits a byte. An empty string gives an
    // empty vector, not nullopt.
    int high = -1;
    for (char16_t c : s) {
        if (c == u' ' || c == u'\t' || c == u':' || c == u'-') {
            if (high >= 0) return std::nullopt;  // half a byte
            continue;
        }
        const int d = HexValue(c);
        if (d < 0) return std::nullopt;
        if (high < 0) {
            high = d;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + d));
            high = -1;
        }
    }
    // An odd number of digits leaves a nibble pending and is rejected.
    if (high >= 0) return std::nullopt;
    return bytes;
}

}  // namespace

// Flags may come in any order. The first other argument, including an unknown flag, is taken as
// HEX, and any second one is an error. Defaults are firmware 0, screen 1024x768 and wired.
int CommandDecode(const std::vector<std::u16string>& args, std::string& problem) {
    std::optional<int> family;
    std::optional<std::uint32_t> pid;
    std::uint32_t firmware = 0;
    std::uint32_t width = 1024;
    std::uint32_t height = 768;
    bool bWireless = false;
    std::optional<std::vector<std::uint8_t>> report;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::u16string& a = args[i];
        // Each flag that takes a value checks this before consuming `args[++i]`, so a trailing
        // flag cannot read past the end.
        const bool hasValue = i + 1 < args.size();
        if (a == u"--family") {
            if (!hasValue) return problem = "decode: --family needs zn or yl", 0;
            const std::u16string& v = args[++i];
            if (v == u"zn") family = 0;
            else if (v == u"yl") family = 1;
            else return problem = "decode: --family is zn or yl", 0;
        } else if (a == u"--pid") {
            // The 0xFFFF limit matches the later cast of pid to std::uint16_t.
            if (!hasValue || !(pid = ParseNumber(args[++i], 0xFFFF))) return problem = "decode: bad --pid", 0;
        } else if (a == u"--firmware") {
            const auto v = hasValue ? ParseNumber(args[++i], 255) : std::nullopt;
            if (!v) return problem = "decode: bad --firmware", 0;
            firmware = *v;
        } else if (a == u"--wireless") {
            bWireless = true;
        } else if (a == u"--screen") {
            if (!hasValue) return problem = "decode: --screen needs WxH", 0;
            const std::u16string& v = args[++i];
            // The split is at the first 'x', so the width can only be decimal; "1920x1080" gives
            // 1920 and 1080.
            const auto x = v.find(u'x');
            const auto w = x == std::u16string::npos ? std::nullopt : ParseNumber(std::u16string_view(v).substr(0, x), 1000000);
            const auto h = x == std::u16string::npos ? std::nullopt : ParseNumber(std::u16string_view(v).substr(x + 1), 1000000);
            if (!w || !h) return problem = "decode: bad --screen", 0;
            width = *w;
            height = *h;
        } else if (!report) {
            report = ParseHexBytes(a);
            if (!report) return problem = "decode: HEX must be whole hexadecimal bytes", 0;
        } else {
            return problem = "decode: unexpected argument", 0;
        }
    }
    if (!family || !pid || !report) return problem = "decode: needs --family, --pid and HEX", 0;

    device::PenDecodeContext context{*family, static_cast<std::uint16_t>(*pid), static_cast<int>(firmware),
                                     static_cast<std::int32_t>(width), static_cast<std::int32_t>(height), 0};
    // bWireless is assigned by name after the aggregate initialisation.
    context.bWireless = bWireless;
    const device::PenFrame frame = device::DecodePenFrame(report->data(), report->size(), context);
    // The plane is judged from the same family, product, wireless flag and firmware that the
    // decode used.
    const bool screenPlane = device::IsScreenPixelPlane(*family, context.productId, bWireless, context.firmwareVersion);
    // "lifted" is false whenever the frame has no contacts, whatever bLifted holds; "count" is
    // printed as decoded.
    std::string out = "{\"count\": " + std::to_string(frame.count) + ", \"plane\": \"" +
                      (screenPlane ? "screen" : "raw") + "\", \"lifted\": " +
                      (frame.count > 0 && frame.bLifted ? "true" : "false") + ", \"contacts\": [";
    // The bound on kMaxPenContacts keeps a count above the array size from reading past
    // `contacts`.
    for (int k = 0; k < frame.count && k < device::kMaxPenContacts; ++k) {
        const auto& c = frame.contacts[k];
        out += k ? ", " : "";
        out += "{\"state\": " + std::to_string(c.state) + ", \"id\": " + std::to_string(c.id) +
               ", \"x\": " + std::to_string(c.x) + ", \"y\": " + std::to_string(c.y) + "}";
    }
    out += "]}";
    Print(out);
    return 0;
}

// Takes exactly one non-empty argument. Ids are printed in decimal, and family 0 shows as ZN while
// any other value shows as YL.
int CommandCatalogue(const std::vector<std::u16string>& args, std::string& problem) {
    if (args.size() != 1 || args[0].empty()) return problem = "catalogue: needs FILE", 0;
    bool loaded = false;
    const auto items = device::ReadDeviceCatalogue(args[0], &loaded);
    std::string out = "{\"loaded\": ";
    out += loaded ? "true" : "false";
    out += ", \"items\": [";
    for (std::size_t i = 0; i < items.size(); ++i) {
        const auto& item = items[i];
        out += i ? ",\n  " : "\n  ";
        out += "{\"vid\": " + std::to_string(item.vendorId) + ", \"pid\": " + std::to_string(item.productId) +
               ", \"family\": \"" + (item.deviceFamily == 0 ? "ZN" : "YL") + "\", \"wireless\": " +
               (item.wireless ? "true" : "false") + "}";
    }
    // A non-empty list ends on its own line; an empty one prints as "[]}".
    out += items.empty() ? "]}" : "\n]}";
    Print(out);
    return 0;
}

}  // namespace qx::tool
