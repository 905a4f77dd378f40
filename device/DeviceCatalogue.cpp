/*
 * Reads the device catalogue XML into CatalogueItem records, either from a file or from text
 * already in memory. Both readers load a CXmlDocument and hand it to ItemsOf. ItemsOf finds the
 * Device element, enters it and walks its Item elements in document order, converting vid and pid
 * with ParseCatalogueId.
 */
#include "device/DeviceCatalogue.h"

#include "platform/Unicode.h"
#include "xml/XmlDocument.h"

namespace qx::device {
namespace {

bool IsSpace(char16_t c) {
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

std::vector<CatalogueItem> ItemsOf(xml::CXmlDocument& doc) {
    std::vector<CatalogueItem> items;
    // A document without a Device element, or one that cannot be entered, yields an empty list.
    if (!doc.FindElement(u"Device")) return items;
    if (!doc.EnterElement()) return items;
    while (doc.FindElement(u"Item")) {
        CatalogueItem item;
        item.vendorId = ParseCatalogueId(doc.GetAttribute(u"vid"));
        item.productId = ParseCatalogueId(doc.GetAttribute(u"pid"));
        // Only the exact text "1" selects family 0; any other value gives family 1.
        item.deviceFamily = doc.GetAttribute(u"type") == u"1" ? 0 : 1;
        item.wireless = doc.GetAttribute(u"isWireless") == u"1";
        items.push_back(item);
    }
    doc.LeaveElement();
    return items;
}

}  // namespace

std::uint16_t ParseCatalogueId(std::u16string_view text) {
    // As wcstoul with base 16: leading white space, an optional sign, an
    // optional 0x, then hexadecimal digits up to the first other character.
    std::size_t i = 0;
    while (i < text.size() && IsSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // The 0x prefix is skipped only when a hex digit follows it, so "0x" alone reads its '0',
    // stops at 'x' and gives 0.
    if (i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        unicode::HexDigitValue(text[i + 2]) >= 0) {
        i += 2;
    }
    std::uint32_t value = 0;
    bool overflow = false;
    for (; i < text.size(); ++i) {
        const int d = unicode::HexDigitValue(text[i]);
        if (d < 0) break;
        // Another shift would push bits past 32, as with the nine digits "123456789"; the result
        // then saturates to 0xFFFF.
        if (value > 0x0FFFFFFFu) overflow = true;
        value = (value << 4) | static_cast<std::uint32_t>(d);
    }
    if (overflow) return 0xFFFF;  // wcstoul saturates at its largest value
    // Negation wraps modulo 2^32, so "-1" becomes 0xFFFFFFFF and then 0xFFFF.
    if (negative) value = 0u - value;
    // Only the low 16 bits are kept, so "12345" gives 0x2345.
    return static_cast<std::uint16_t>(value & 0xFFFFu);
}

std::vector<CatalogueItem> ReadDeviceCatalogue(std::u16string_view path, bool* loaded) {
    xml::CXmlDocument doc;
    const bool ok = doc.LoadFile(path);
    // The load result is reported before the early return, so a caller can tell a missing file
    // from an empty catalogue.
    if (loaded) *loaded = ok;
    if (!ok) return {};
    return ItemsOf(doc);
}

std::vector<CatalogueItem> ReadDeviceCatalogueText(std::u16string text) {
    xml::CXmlDocument doc;
    if (!doc.SetDoc(std::move(text))) return {};
    return ItemsOf(doc);
}

}  // namespace qx::device
