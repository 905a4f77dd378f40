// The XML reader: the lenient one-pass parse and its messages, the element
// index, navigation, attribute values, element text and entity decoding.
#include "xml/XmlDocument.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "platform/Unicode.h"
#include "support/TempDir.h"
#include "xml/TextFileReader.h"

namespace qx::xml {
namespace {

using unicode::Utf16ToUtf8;
using unicode::Utf8ToUtf16;

using Record = CXmlElementRecord;

// Converts UTF-16 to UTF-8 so that the failing expectations below can print the case text through
// the gtest message stream.
std::string U8(std::u16string_view text) { return Utf16ToUtf8(text); }

// Joins part with itself times times, reserving part.size() * times units first so the loop only
// appends; zero times gives an empty string, and Repeat(u"<i/>", 3) gives u"<i/><i/><i/>".
std::u16string Repeat(std::u16string_view part, std::size_t times) {
    std::u16string text;
    text.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) text += part;
    return text;
}

// FindChildElement searches the children of the current element and moves to the root first when
// nothing is current, while the current element stays the parent. EnterElement makes the found
// child current, and LeaveElement returns to the parent with the child position kept.
TEST(XmlDocumentTest, NavigatesALanguageFileAndADeviceCatalogue) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDoc(u"<?xml version=\"1.0\"?>\r\n<Language>\r\n"
                           u"  <Tavlo>1</Tavlo>\r\n"
                           u"  <Menu><Exit>Exit</Exit><Settings>Settings...</Settings></Menu>\r\n"
                           u"  <Message><Connected>Board connected</Connected></Message>\r\n"
                           u"</Language>\r\n"));
    // A well-formed text leaves an empty result string.
    EXPECT_EQ(doc.GetResult(), u"");
    ASSERT_TRUE(doc.FindChildElement(u"Message"));
    EXPECT_EQ(doc.GetTagName(), u"Language");
    ASSERT_TRUE(doc.EnterElement());
    ASSERT_TRUE(doc.FindChildElement(u"Connected"));
    EXPECT_EQ(doc.GetChildData(), u"Board connected");
    // The search goes on after the child already found, so asking again for the same name fails
    // when it occurs only once.
    EXPECT_FALSE(doc.FindChildElement(u"Connected"));  // no second one

    // Back out and into another section: the search goes on after Message.
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetTagName(), u"Language");
    // Menu comes before Message, so a search that goes on from the remembered child cannot reach
    // it.
    EXPECT_FALSE(doc.FindChildElement(u"Menu"));
    // Language is top level, so there is no parent to leave to.
    EXPECT_FALSE(doc.LeaveElement());

    CXmlDocument catalogue;
    ASSERT_TRUE(catalogue.SetDoc(u"<Device>\n"
                                 u" <Item vid=\"0x2575\" pid=\"0x0401\" type=\"1\" isWireless=\"0\"/>\n"
                                 u" <Other vid=\"bad\"/>\n"
                                 u" <Item vid='0x2575' pid='0x0402' type='2' isWireless='1'></Item>\n"
                                 u"</Device>"));
    // After entering Device, each FindElement(u"Item") steps to the next sibling of that name,
    // skipping Other. The Items are found whether written as an empty-element tag or as a
    // start/end pair, and with either kind of quote.
    ASSERT_TRUE(catalogue.FindElement(u"Device"));
    ASSERT_TRUE(catalogue.EnterElement());
    std::u16string seen;
    while (catalogue.FindElement(u"Item")) {
        seen += catalogue.GetAttribute(u"vid") + u"/" + catalogue.GetAttribute(u"pid") + u"/" +
                catalogue.GetAttribute(u"type") + u"/" + catalogue.GetAttribute(u"isWireless") + u";";
    }
    EXPECT_EQ(seen, u"0x2575/0x0401/1/0;0x2575/0x0402/2/1;");
}

// Before any SetDoc, every navigation call fails and every getter gives an empty string.
TEST(XmlDocumentTest, NavigationFailsWithoutAPositionAndBeforeAnyParse) {
    CXmlDocument empty;
    EXPECT_FALSE(empty.FindElement());
    EXPECT_FALSE(empty.FindChildElement());
    EXPECT_FALSE(empty.EnterElement());
    EXPECT_FALSE(empty.LeaveElement());
    EXPECT_EQ(empty.GetAttribute(u"a"), u"");
    EXPECT_EQ(empty.GetChildData(), u"");

    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDoc(u"<r><a/><b/></r>"));
    // A successful parse leaves no current element, so EnterElement fails and GetData is empty
    // until a Find call sets one.
    EXPECT_FALSE(doc.EnterElement());  // no current element yet
    EXPECT_EQ(doc.GetData(), u"");
    // Without a current element FindChildElement first moves to the root.
    ASSERT_TRUE(doc.FindChildElement(u"b"));
    EXPECT_EQ(doc.GetTagName(), u"r");
    EXPECT_EQ(doc.GetChildTagName(), u"b");
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetTagName(), u"b");  // the child became the current element
    EXPECT_FALSE(doc.FindElement());    // and it is the last of its level
    ASSERT_TRUE(doc.LeaveElement());
    EXPECT_EQ(doc.GetTagName(), u"r");
    EXPECT_EQ(doc.GetChildTagName(), u"b");

    // Entering with no current child leaves nothing current inside.
    CXmlDocument other;
    // FindElement with no name takes the root. Entering it without choosing a child leaves nothing
    // current, and the next FindElement then starts at the first child, a.
    ASSERT_TRUE(other.SetDoc(u"<r><a/><b/></r>"));
    ASSERT_TRUE(other.FindElement());
    ASSERT_TRUE(other.EnterElement());
    EXPECT_EQ(other.GetTagName(), u"");
    EXPECT_FALSE(other.EnterElement());
    ASSERT_TRUE(other.FindElement());
    EXPECT_EQ(other.GetTagName(), u"a");
}

// A name must match whole and in case: "Items", "It" and "item" are passed over for "Item", and
// the match is confirmed by its attribute.
TEST(XmlDocumentTest, NamesMatchWholeAndCaseSensitivelyUnlessAskedOtherwise) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDoc(u"<r><Items/><It/><item/><Item a='1'/></r>"));
    ASSERT_TRUE(doc.FindChildElement(u"Item"));
    EXPECT_EQ(doc.GetChildTagName(), u"Item");
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetAttribute(u"a"), u"1");
    ASSERT_TRUE(doc.LeaveElement());
    // The found Item was the last child, so a new search from it fails.
    EXPECT_FALSE(doc.FindChildElement(u"Item"));

    // The requested name may go on after the name with a character that
    // cannot belong to it.
    CXmlDocument again;
    ASSERT_TRUE(again.SetDoc(u"<r><Items/><Item a='1'/></r>"));
    // The compare stops at the blank in the request, so "Item a='1'" matches the tag named Item.
    // Items does not match, because its next character is 's'.
    EXPECT_TRUE(again.FindChildElement(u"Item a='1'"));
    EXPECT_EQ(again.GetChildTagName(), u"Item");

    CXmlDocument folded;
    // The flag is set before SetDoc. Start and end tags "ROOT" and "root" then pair up, and
    // element and attribute names compare without case (A against a).
    folded.SetDocFlags(CXmlDocument::kIgnoreCase);
    EXPECT_TRUE(folded.SetDoc(u"<ROOT><Item A='x'/></root>"));
    ASSERT_TRUE(folded.FindChildElement(u"item"));
    ASSERT_TRUE(folded.EnterElement());
    EXPECT_EQ(folded.GetAttribute(u"a"), u"x");

    CXmlDocument strict;
    // Without kIgnoreCase, the same case mismatch fails the parse.
    EXPECT_FALSE(strict.SetDoc(u"<ROOT></root>"));
}

// One parse case: the input, the value SetDoc and IsWellFormed must both give, and the exact
// GetResult message.
struct ParseCase {
    std::u16string_view text;
    bool wellFormed;
    std::u16string_view result;
};

// Offsets in messages count UTF-16 units from the start of the text. For example, <b> after "<a>"
// is reported at 3. Only one message is kept per parse.
TEST(XmlDocumentTest, ReportsTheFirstProblemWithItsOffset) {
    const ParseCase cases[] = {
        {u"<?xml version='1.0'?><!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r a CDATA '>'>]>"
         u"<!-- <x> --><r a='>'><![CDATA[<y>]]><?pi <z>?><e/></r>\n",
         true, u""},
        {u"", false, u"Empty document"},
        {u" \r\n\t", false, u"No root element"},
        {u"<!-- only a comment -->", false, u"No root element"},
        {u"<a/><b/>", false, u"Root element has sibling"},
        {u"<a><b></a>", false, u"End tag 'a' at offset 7 does not match start tag 'b' at offset 3"},
        {u"<r></x></r>", false, u"No start tag for end tag 'x' at offset 3"},
        {u"<r>text", false, u"Element 'r' at offset 0 not ended"},
        {u"<r><a>", false, u"Root element has sibling"},  // a moved up beside r
        {u"<r><1a></r>", false, u"Incorrect tag name character at offset 3"},
        {u"<1a>", false, u"No root element"},
        {u"<r><=></r>", false, u"Incorrect tag name character at offset 3"},
        {u"<r><!x></r>", false, u"Incorrect ! tag at offset 3"},
        {u"<r><!-x></r>", false, u"Incorrect comment tag at offset 3"},
        {u"<r><![x[]]></r>", false, u"Incorrect tag at offset 3"},
        {u"<r><1><2></r>", false, u"Incorrect tag name character at offset 3"},  // only the first
        {u"<r><a x='>", false, u"Element tag at offset 3 unterminated"},
        {u"<r></r", false, u"Element end tag at offset 3 unterminated"},
        {u"<r><![CDATA[x]]", false, u"CDATA Section at offset 3 unterminated"},
        {u"<r><![CD", false, u"CDATA Section at offset 3 unterminated"},
        {u"<r><?pi ?", false, u"Processing instruction at offset 3 unterminated"},
        {u"<r><!-- x --", false, u"Comment at offset 3 unterminated"},
        {u"<r><!-", false, u"Comment at offset 3 unterminated"},
        {u"<r><!DOCTYPE r [<!ENTITY e '>'", false, u"Doctype at offset 3 unterminated"},
        {u"<r><!ENTITY e '>", false, u"Doctype at offset 3 unterminated"},
        {u"<r><", false, u"tag at offset 3 unterminated"},
        {u"<r><!", false, u"tag at offset 3 unterminated"},
        // A message found inside the root gives way to the root's own.
        {u"<a><1></a><b/>", false, u"Root element has sibling"},
    };
    // SetDoc's return value, the message and IsWellFormed are checked together for each case, so
    // they must agree.
    for (const ParseCase& c : cases) {
        CXmlDocument doc;
        EXPECT_EQ(doc.SetDoc(std::u16string(c.text)), c.wellFormed) << U8(c.text);
        EXPECT_EQ(doc.GetResult(), c.result) << U8(c.text);
        EXPECT_EQ(doc.IsWellFormed(), c.wellFormed) << U8(c.text);
    }
}

// An element whose end tag never comes keeps only its start tag, and what followed it becomes its
// later siblings. In "<a><b></a>", b is a's only child.
TEST(XmlDocumentTest, UnendedElementKeepsItsStartTagAndItsChildrenMoveUp) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDoc(u"<a><b></a>"));
    ASSERT_TRUE(doc.FindChildElement());
    EXPECT_EQ(doc.GetChildTagName(), u"b");
    EXPECT_FALSE(doc.FindChildElement());

    // u"<r><u x='1'><b/>text<c></c></r>": u is not ended; b and c follow it.
    CXmlDocument moved;
    // Record 0 describes the whole document and record 1 the root. Records follow document order,
    // so r, u, b and c are records 1 to 4.
    EXPECT_FALSE(moved.SetDoc(u"<r><u x='1'><b/>text<c></c></r>"));
    ASSERT_TRUE(moved.FindElement(u"r"));
    ASSERT_TRUE(moved.EnterElement());
    std::u16string order;
    while (moved.FindElement()) order += moved.GetTagName() + u";";
    EXPECT_EQ(order, u"u;b;c;");

    ASSERT_EQ(moved.RecordsUsed(), 5u);
    const Record& r = moved.Record(1);
    const Record& u = moved.Record(2);
    const Record& b = moved.Record(3);
    const Record& c = moved.Record(4);
    // 9 is the length of "<u x='1'>" alone, since u has no end tag.
    EXPECT_EQ(u.nLength, 9u);  // its start tag
    EXPECT_EQ(u.nTagLengths, 9u);
    EXPECT_NE(u.nFlags & Record::kNotEnded, 0u);
    // An iFirstChild of 0 means u has no children once b and c have moved up.
    EXPECT_EQ(u.iFirstChild, 0u);
    // b and c moved up, so all three share parent r (record 1) and level 1.
    for (const Record* child : {&u, &b, &c}) {
        EXPECT_EQ(child->iParent, 1u);
        EXPECT_EQ(child->nFlags & Record::kLevelMask, 1u);
    }
    EXPECT_NE(u.nFlags & Record::kFirstChild, 0u);
    EXPECT_EQ(b.nFlags & Record::kFirstChild, 0u);
    EXPECT_EQ(r.iFirstChild, 2u);
    EXPECT_EQ(u.iNextSibling, 3u);
    EXPECT_EQ(b.iNextSibling, 4u);
    EXPECT_EQ(c.iNextSibling, 0u);
    EXPECT_EQ(u.iPrevSibling, 4u);  // ring: the first child's previous is the last
    EXPECT_EQ(c.iPrevSibling, 3u);
    // 31 spans the whole text: <r> 3, <u x='1'> 9, <b/> 4, text 4, <c> 3, </c> 4 and </r> 4.
    EXPECT_EQ(r.nLength, 31u);
    // The start-tag length sits in the low 22 bits and the end-tag length above them: 3 | (4 <<
    // 22) is 16777219.
    EXPECT_EQ(r.nTagLengths, 3u | (4u << 22));
    // The document record spans all 31 units and is marked ill formed.
    EXPECT_EQ(moved.Record(0).nLength, 31u);
    EXPECT_NE(moved.Record(0).nFlags & Record::kIllFormed, 0u);

    // Nested unended elements: every child ends up after the outermost, in
    // document order, and an error inside one is passed outwards.
    CXmlDocument nested;
    // The bad tag <1> is at 17, after <r>, <p>, <x/>, <q> and <y/> take 3+3+4+3+4 units. Its
    // children z and the earlier x and y all end up among r's children.
    EXPECT_FALSE(nested.SetDoc(u"<r><p><x/><q><y/><1><z/></r>"));
    EXPECT_EQ(nested.GetResult(), u"Incorrect tag name character at offset 17");
    ASSERT_TRUE(nested.FindElement());
    ASSERT_TRUE(nested.EnterElement());
    order.clear();
    while (nested.FindElement()) order += nested.GetTagName() + u";";
    EXPECT_EQ(order, u"p;x;q;y;z;");
    // kErrorInside is set on q, where the bad tag sits, and on every enclosing element. It is not
    // set on x, which holds no error.
    EXPECT_NE(nested.Record(1).nFlags & Record::kErrorInside, 0u);  // r
    EXPECT_NE(nested.Record(2).nFlags & Record::kErrorInside, 0u);  // p
    EXPECT_EQ(nested.Record(3).nFlags & Record::kErrorInside, 0u);  // x
    EXPECT_NE(nested.Record(4).nFlags & Record::kErrorInside, 0u);  // q, where the error was
}

// A '/' before '>' makes the tag empty only when it follows the name, a blank or a closing quote.
// In "x=1/" it follows an unquoted value, and in "x= / " a blank comes between it and '>'. In
// both, a stays open.
TEST(XmlDocumentTest, EmptyElementTagNeedsTheSlashAfterABlankAQuoteOrTheName) {
    struct Case {
        std::u16string_view text;
        bool empty;
    };
    const Case cases[] = {
        {u"<r><a/></r>", true},        {u"<r><a /></r>", true},      {u"<r><a x='1'/></r>", true},
        {u"<r><a x=\"1\"/></r>", true}, {u"<r><a x=1 /></r>", true}, {u"<r><a x=1/></r>", false},
        {u"<r><a x= / ></r>", false},
    };
    for (const Case& c : cases) {
        CXmlDocument doc;
        EXPECT_EQ(doc.SetDoc(std::u16string(c.text)), c.empty) << U8(c.text);
        // Record 2 is a. kNotEnded must be set exactly in the cases that are not empty.
        EXPECT_EQ(doc.Record(2).nFlags & Record::kNotEnded, c.empty ? 0u : Record::kNotEnded) << U8(c.text);
    }
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDoc(u"<r><a x=1/></r>"));
    // With a still open, </r> is met first. Its '<' is at 11 after "<r>" (3) and "<a x=1/>" (8),
    // and the message gives 12.
    EXPECT_EQ(doc.GetResult(), u"End tag 'r' at offset 12 does not match start tag 'a' at offset 3");
    ASSERT_TRUE(doc.FindChildElement(u"a"));
    ASSERT_TRUE(doc.EnterElement());
    EXPECT_EQ(doc.GetAttribute(u"x"), u"1/");  // an unquoted value keeps the slash
}

// The cases show that "x" does not match xy and that z, having no '=', gives its own name. An
// unquoted value runs to the next blank and is decoded, and blanks may follow '='. A quoted string
// with no name ('lost') is no attribute, "w=>" gives an empty value, and neither the tag name nor
// an empty name matches anything.
TEST(XmlDocumentTest, AttributesAreFoundByWholeNameAndDecoded) {
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDoc(u"<r xy='no' s='one' d=\"two &amp; &lt;3&gt;\"\n\tz q=\"a>b\" u=un&quot;q e= 'sp'"
                           u" 'lost' w=>text</r>"));
    ASSERT_TRUE(doc.FindElement());
    struct Case {
        std::u16string_view name;
        std::u16string_view value;
    };
    const Case cases[] = {
        {u"s", u"one"},     {u"d", u"two & <3>"}, {u"z", u"z"},     {u"q", u"a>b"},       {u"u", u"un\"q"},
        {u"e", u"sp"},      {u"w", u""},          {u"x", u""},      {u"absent", u""},     {u"r", u""},
        {u"lost", u""},     {u"xy", u"no"},       {u"", u""},
    };
    for (const Case& c : cases) EXPECT_EQ(doc.GetAttribute(c.name), c.value) << U8(c.name);

    // Only the start tag is searched; the search stops at its end.
    CXmlDocument tags;
    // b sits in the same tag but after a lone '/', and is not found. d belongs to the child's tag.
    ASSERT_TRUE(tags.SetDoc(u"<r a='1'/ b='2'><c d='3'/></r>"));
    ASSERT_TRUE(tags.FindElement());
    EXPECT_EQ(tags.GetAttribute(u"b"), u"");
    EXPECT_EQ(tags.GetAttribute(u"d"), u"");
    EXPECT_EQ(tags.GetAttribute(u"a"), u"1");
}

// Element text is the decoded character data plus the CDATA contents taken as written, with
// comments and processing instructions dropped. An element with a child element gives nothing.
TEST(XmlDocumentTest, ElementTextJoinsDecodedTextAndRawCData) {
    struct Case {
        std::u16string_view text;
        std::u16string_view data;
    };
    const Case cases[] = {
        {u"<r><k>plain</k></r>", u"plain"},
        {u"<r><k>a &amp; b<![CDATA[<x>&amp;]]></k></r>", u"a & b<x>&amp;"},
        {u"<r><k> <!-- c --> </k></r>", u""},
        {u"<r><k>  </k></r>", u"  "},  // no trimming
        {u"<r><k>a<?pi?> b <!--c-->c</k></r>", u"a b c"},
        {u"<r><k><![CDATA[]]></k></r>", u""},
        {u"<r><k/></r>", u""},
        {u"<r><k></k></r>", u""},
        {u"<r><k>x<e/>y</k></r>", u""},  // has a child element
        {u"<r><k>line\r\n</k></r>", u"line\r\n"},
    };
    for (const Case& c : cases) {
        CXmlDocument doc;
        EXPECT_TRUE(doc.SetDoc(std::u16string(c.text))) << U8(c.text);
        ASSERT_TRUE(doc.FindChildElement(u"k")) << U8(c.text);
        EXPECT_EQ(doc.GetChildData(), c.data) << U8(c.text);
    }
    CXmlDocument unended;
    // An element left open gives no text, though text follows its start tag.
    EXPECT_FALSE(unended.SetDoc(u"<r><k>text</r>"));
    ASSERT_TRUE(unended.FindChildElement(u"k"));
    EXPECT_EQ(unended.GetChildData(), u"");
}

// Each text is placed both as an attribute value and as element content, and both must decode the
// same. Numeric references may be decimal with leading zeros or hex with x or X, and named ones
// are looked up. Anything not decoded is kept as written, including the '&'.
TEST(XmlDocumentTest, DecodesCharacterReferencesAndLeavesOthersAsWritten) {
    struct Case {
        std::u16string_view text;
        std::u16string_view decoded;
    };
    const Case cases[] = {
        {u"&#65;&#x41;&#X41;&#0065;", u"AAAA"},
        {u"&lt;&gt;&amp;&quot;&apos;", u"<>&\"'"},
        {u"&eacute;&Eacute;&delta;&Delta;", u"\u00e9\u00c9\u03b4\u0394"},  // names differing in case
        {u"&AMP;", u"&"},                                               // no such name: folded
        {u"&#x1F600;", u"\U0001F600"},
        {u"&unknown;&;&#;&#x;&#12a;&#xG;", u"&unknown;&;&#;&#x;&#12a;&#xG;"},
        {u"&abcdefghij;&abcdefghi;", u"&abcdefghij;&abcdefghi;"},       // 10 and 9 characters, unknown
        {u"&#x110000;&#0;", u"&#x110000;&#0;"},                         // no character
        {u"&&amp;&amp", u"&&&amp"},
        {u"&\u00e9;", u"&\u00e9;"},                                     // not ASCII
        {u"a&#10;b", u"a\nb"},
    };
    for (const Case& c : cases) {
        CXmlDocument doc;
        // The same text goes into the attribute v and into k's content.
        ASSERT_TRUE(doc.SetDoc(u"<r><k v=\"" + std::u16string(c.text) + u"\">" + std::u16string(c.text) + u"</k></r>"));
        ASSERT_TRUE(doc.FindChildElement());
        EXPECT_EQ(doc.GetChildData(), c.decoded) << U8(c.text);
        ASSERT_TRUE(doc.EnterElement());
        EXPECT_EQ(doc.GetAttribute(u"v"), c.decoded) << U8(c.text);
    }
}

// Two top-level elements fail the parse, yet FindElement still steps from a to b at the top level
// and then fails.
TEST(XmlDocumentTest, TwoTopLevelElementsAreBothReachable) {
    CXmlDocument doc;
    EXPECT_FALSE(doc.SetDoc(u"<a x='1'/>\n<b x='2'/>"));
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.GetAttribute(u"x"), u"1");
    ASSERT_TRUE(doc.FindElement());
    EXPECT_EQ(doc.GetAttribute(u"x"), u"2");
    EXPECT_FALSE(doc.FindElement());
}

// The packed fields hold at most 1,023 for an end tag and 4,194,303 for a start tag. Here the end
// tag "</k" plus 2,000 blanks plus ">" is 2,004 units, and the value alone is 4,200,000 units.
TEST(XmlDocumentTest, TagsTooLongForTheirPackedLengthsStillGiveTextAndAttributes) {
    // End tags over 1,023 and start tags over 4,194,303 characters.
    const std::u16string longEnd = u"<r><k>x</k" + Repeat(u" ", 2000) + u"></r>";
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDoc(longEnd));
    ASSERT_TRUE(doc.FindChildElement(u"k"));
    EXPECT_EQ(doc.GetChildData(), u"x");

    const std::u16string value = Repeat(u"v", 4200000);
    CXmlDocument big;
    ASSERT_TRUE(big.SetDoc(u"<r a='" + value + u"' b='2'>text</r>"));
    ASSERT_TRUE(big.FindElement());
    EXPECT_EQ(big.GetAttribute(u"b"), u"2");
    EXPECT_EQ(big.GetData(), u"text");

    CXmlDocument unended;
    EXPECT_FALSE(unended.SetDoc(u"<r><k a='" + value + u"'>x</r>"));
    ASSERT_TRUE(unended.FindChildElement(u"k"));
    // The unended k's length is its start tag: "<k a='" (6), the value, and "'>" (2).
    EXPECT_EQ(unended.Record(2).nLength, value.size() + 8);
}

// "<a/>" needs the document record and one element, 2 of the 8 reserved.
TEST(XmlDocumentTest, IndexGrowsInSegmentsFromASmallReservation) {
    CXmlDocument tiny;
    ASSERT_TRUE(tiny.SetDoc(u"<a/>"));
    EXPECT_EQ(tiny.RecordsUsed(), 2u);
    EXPECT_EQ(tiny.RecordsReserved(), 8u);

    // 140,000 elements: records reach a third segment.
    constexpr std::uint32_t kItems = 140000;
    CXmlDocument doc;
    ASSERT_TRUE(doc.SetDoc(u"<r>" + Repeat(u"<i/>", kItems) + u"</r>"));
    EXPECT_EQ(doc.RecordsUsed(), kItems + 2);
    EXPECT_GE(doc.RecordsReserved(), doc.RecordsUsed());
    // The reservation stays within twice the records used.
    EXPECT_LT(doc.RecordsReserved(), doc.RecordsUsed() * 2);
    // The checked indices sit on each side of 65536 and at 131072, and include the last record.
    for (std::uint32_t i : {2u, 65535u, 65536u, 131072u, kItems + 1}) {
        const Record& item = doc.Record(i);
        // Each <i/> takes 4 units after the 3 of "<r>". Record 2 starts at 3 and record 65536 at 3
        // + 65534 * 4 = 262139.
        EXPECT_EQ(item.nStart, 3 + (i - 2) * 4) << i;
        EXPECT_EQ(item.iParent, 1u) << i;
        EXPECT_EQ(item.iNextSibling, i == kItems + 1 ? 0u : i + 1) << i;
    }
    EXPECT_EQ(doc.Record(2).iPrevSibling, kItems + 1);
    EXPECT_EQ(doc.Record(kItems + 5).nStart, 0u);  // out of range: an empty record
}

// Two hundred thousand nested elements must parse and be navigated level by level.
TEST(XmlDocumentTest, DeepNestingNeitherOverflowsNorSlowsDown) {
    constexpr std::size_t kDepth = 200000;
    CXmlDocument deep;
    ASSERT_TRUE(deep.SetDoc(Repeat(u"<a>", kDepth) + u"x" + Repeat(u"</a>", kDepth)));
    // Record kDepth is the innermost a. Its level field is full, as the level no longer fits.
    EXPECT_EQ(deep.Record(kDepth).nFlags & Record::kLevelMask, Record::kLevelMask);  // level saturates
    std::size_t depth = 0;
    // From the root, each FindChildElement plus EnterElement goes one level down. The innermost
    // element has no child, which ends the loop after kDepth - 1 steps, with it current.
    ASSERT_TRUE(deep.FindElement());
    while (deep.FindChildElement() && deep.EnterElement()) ++depth;
    EXPECT_EQ(depth, kDepth - 1);
    EXPECT_EQ(deep.GetData(), u"x");

    // Never ended: all become top-level siblings, each moved once.
    CXmlDocument open;
    // No a is ever ended, so each moves up to the top level (parent 0) and follows the one before
    // it.
    EXPECT_FALSE(open.SetDoc(Repeat(u"<a>", kDepth)));
    EXPECT_EQ(open.GetResult(), u"Root element has sibling");
    EXPECT_EQ(open.Record(kDepth).iParent, 0u);
    EXPECT_EQ(open.Record(kDepth - 1).iNextSibling, kDepth);

    // End tags that match nothing while many elements are open.
    CXmlDocument unmatched;
    // The first </b> starts after "<r>" and 200,000 "<a>", at 3 + 3 * 200000 = 600003.
    EXPECT_FALSE(unmatched.SetDoc(u"<r>" + Repeat(u"<a>", kDepth) + Repeat(u"</b>", kDepth) + u"</r>"));
    EXPECT_EQ(unmatched.GetResult(), u"No start tag for end tag 'b' at offset " +
                                         Utf8ToUtf16(std::to_string(3 + 3 * kDepth)));
}

// The reader reports 9 bytes, since é takes two, turned into 8 units. With a good parse, the
// result equals the reader's text alone.
TEST(XmlDocumentTest, LoadFileParsesWhatTheReaderDecodedAndAppendsTheParseMessage) {
    test::TempDir dir;
    CXmlDocument doc;
    std::u16string result;
    std::uint32_t flags = 0;
    EXPECT_TRUE(doc.LoadFile(dir.Write("ok.xml", "<r>\xc3\xa9</r>"), &result, &flags));
    EXPECT_EQ(result, u"UTF-8 length 9 to 8 wide chars ");
    EXPECT_EQ(doc.GetResult(), result);
    EXPECT_EQ(doc.GetDoc(), u"<r>\u00e9</r>");
    ASSERT_TRUE(doc.FindElement(u"r"));
    EXPECT_EQ(doc.GetData(), u"\u00e9");

    EXPECT_FALSE(doc.LoadFile(dir.Write("bad.xml", "<r><b></r>"), &result));
    // A failed parse puts its message after the reader's text, and the document stays navigable.
    EXPECT_EQ(result, u"UTF-8 length 10 to 10 wide chars  End tag 'r' at offset 7 does not match start tag 'b' at offset 3");
    ASSERT_TRUE(doc.FindChildElement(u"b"));  // still usable

    EXPECT_FALSE(doc.LoadFile(dir.Write("empty.xml", ""), &result));
    // An empty file is reported as 0 bytes of ANSI, followed by "Empty document".
    EXPECT_EQ(result, u"ANSI 0 length  Empty document");

    // A failed read leaves nothing of the document before it.
    ASSERT_TRUE(doc.LoadFile(dir.PathOf("ok.xml")));
    EXPECT_FALSE(doc.LoadFile(dir.PathOf("missing.xml"), &result));
    EXPECT_FALSE(result.empty());
    EXPECT_EQ(doc.GetResult(), result);
    EXPECT_EQ(doc.GetDoc(), u"");
    EXPECT_EQ(doc.RecordsUsed(), 0u);
    EXPECT_FALSE(doc.FindElement());
    EXPECT_FALSE(doc.FindChildElement());
}

// The flags go in and come back. kIgnoreCase is kept, and the FE FF mark adds kUtf16BE for the
// 16-bit big-endian "<R/>". The document then holds those flags, so "r" finds R.
TEST(XmlDocumentTest, LoadFileHandsBackTheEncodingFlags) {
    test::TempDir dir;
    CXmlDocument doc;
    std::uint32_t flags = CXmlDocument::kIgnoreCase;
    EXPECT_TRUE(doc.LoadFile(dir.Write("be.xml", std::string("\xfe\xff\0<\0R\0/\0>", 10)), nullptr, &flags));
    EXPECT_EQ(flags, CXmlDocument::kIgnoreCase | CTextFileReader::kUtf16BE);
    EXPECT_EQ(doc.GetDocFlags(), flags);
    EXPECT_TRUE(doc.FindElement(u"r"));  // compared ignoring case
}

}  // namespace
}  // namespace qx::xml
