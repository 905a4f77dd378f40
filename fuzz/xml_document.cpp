// Arbitrary text handed straight to the parser: the first byte chooses
// whether the rest is read as UTF-8 or as raw UTF-16 units.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "FuzzNavigate.h"
#include "platform/Unicode.h"
#include "xml/XmlDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool asUtf16 = (data[0] & 1) != 0;
    const bool ignoreCase = (data[0] & 2) != 0;
    ++data;
    --size;
    std::u16string text;
    if (asUtf16) {
        text.resize(size / 2);
        std::memcpy(text.data(), data, text.size() * sizeof(char16_t));
    } else {
        text = qx::unicode::Utf8ToUtf16(std::string_view(reinterpret_cast<const char*>(data), size));
    }
    qx::xml::CXmlDocument doc;
    if (ignoreCase) doc.SetDocFlags(qx::xml::CXmlDocument::kIgnoreCase);
    doc.SetDoc(std::move(text));
    qx::fuzz::WalkDocument(doc);
    return 0;
}
