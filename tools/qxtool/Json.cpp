/*
 * Writes UTF-16 text as JSON string literals, re-encoding each valid code point as UTF-8 and
 * escaping whatever cannot be encoded. The UTF-8 overload converts to UTF-16 first, so both inputs
 * take the same path.
 */
#include "Json.h"

#include <cstdio>

#include "platform/Unicode.h"

namespace qx::tool {

namespace {

void AppendEscape(std::string& out, unsigned unit) {
    char buffer[8];
    std::snprintf(buffer, sizeof buffer, "\\u%04x", unit);
    out += buffer;
}

}  // namespace

void AppendJsonString(std::string& out, std::u16string_view text) {
    out += '"';
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t unit = text[i];
        switch (unit) {
            case u'"': out += "\\\""; continue;
            case u'\\': out += "\\\\"; continue;
            case u'\n': out += "\\n"; continue;
            case u'\r': out += "\\r"; continue;
            case u'\t': out += "\\t"; continue;
            default: break;
        }
        const unicode::DecodedChar c = unicode::DecodeUtf16(text, i);
        // Only the current unit is escaped, and i then advances by one, so a lone surrogate never
        // swallows the unit after it.
        if (unit < 0x20 || !c.valid) {
            AppendEscape(out, unit);
        } else {
            char bytes[4] = {};
            out.append(bytes, static_cast<std::size_t>(unicode::EncodeUtf8(c.codePoint, bytes)));
            // A surrogate pair has length 2, so this skips its second unit; the loop's ++i covers
            // the first.
            i += c.length - 1;
        }
    }
    out += '"';
}

void AppendJsonString(std::string& out, std::string_view utf8) {
    AppendJsonString(out, unicode::Utf8ToUtf16(utf8));
}

}  // namespace qx::tool
