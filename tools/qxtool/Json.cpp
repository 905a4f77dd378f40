#include "Json.h"

#include <cstdio>

#include "xml/TextFileReader.h"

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
        if (unit < 0x20) {
            AppendEscape(out, unit);
        } else if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                   text[i + 1] <= 0xDFFF) {
            out += xml::Utf16ToUtf8(text.substr(i, 2));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            AppendEscape(out, unit);
        } else {
            out += xml::Utf16ToUtf8(text.substr(i, 1));
        }
    }
    out += '"';
}

void AppendJsonString(std::string& out, std::string_view utf8) {
    AppendJsonString(out, xml::Utf8ToUtf16(utf8));
}

}  // namespace qx::tool
