// The device catalogue: identifiers, family and wireless flags, file order,
// files that do not load; and the shipped catalogue names exactly the
// simulated boards.
#include <gtest/gtest.h>

#include <string>

#include "device/DeviceCatalogue.h"
#include "device/sim/SimulatedBoard.h"
#include "support/TempDir.h"

namespace qx::device {
namespace {

// The cases show the parsing rules: an optional 0x or 0X prefix and leading spaces are accepted,
// parsing stops at the first non-hexadecimal character ("12g4" gives 0x12), text with no digits
// gives 0, and only the low 16 bits of a wider value are kept ("1D214" gives 0xD214, while
// "FFFFFFFFFF" and "-1" both give 0xFFFF).
TEST(DeviceCatalogue, IdentifiersReadLikeHexadecimalWcstoul) {
    const struct {
        const char16_t* text;
        std::uint16_t value;
    } cases[] = {
        {u"0x2aB", 0x02AB}, {u"2AB", 0x02AB}, {u"0X2ab", 0x02AB}, {u"", 0},       {u"zz", 0},
        {u"12g4", 0x12},    {u"  d214", 0xD214}, {u"1D214", 0xD214}, {u"0x", 0}, {u"FFFFFFFFFF", 0xFFFF},
        {u"-1", 0xFFFF},
    };
    // The text's length is streamed into the failure message so that a failing case can be told
    // apart.
    for (const auto& c : cases) EXPECT_EQ(ParseCatalogueId(c.text), c.value) << std::u16string(c.text).size();
}

TEST(DeviceCatalogue, ItemsInFileOrderWithFamilyAndWirelessFlags) {
    // Only Item elements count, so Other is skipped and three items come back in file order; type
    // "1" gives family 0, while "2" and " 1" with a leading space both give 1, and isWireless is
    // set by "1" but not by "yes".
    const auto items = ReadDeviceCatalogueText(
        u"<Device><Item vid='0x2aB' pid='1' type='1' isWireless='1'/><Other vid='9'/>"
        u"<Item vid='2AB' pid='2' type='2'/><Item type=' 1' isWireless='yes'/></Device>");
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].vendorId, 0x02AB);
    EXPECT_EQ(items[0].productId, 1);
    EXPECT_EQ(items[0].deviceFamily, 0);
    EXPECT_TRUE(items[0].wireless);
    EXPECT_EQ(items[1].vendorId, 0x02AB);
    EXPECT_EQ(items[1].deviceFamily, 1);
    EXPECT_FALSE(items[1].wireless);
    EXPECT_EQ(items[2].vendorId, 0);  // missing attributes read as 0
    EXPECT_EQ(items[2].deviceFamily, 1);
    EXPECT_FALSE(items[2].wireless);
}

// The flag tells whether the file parsed as XML: missing, empty and cut-off files clear it, while
// a well-formed file whose root is not Device sets it and still yields no items.
TEST(DeviceCatalogue, FilesThatDoNotLoadOrHaveNoDeviceElementGiveNothing) {
    test::TempDir dir;
    bool loaded = true;
    EXPECT_TRUE(ReadDeviceCatalogue(dir.PathOf("missing.xml"), &loaded).empty());
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(ReadDeviceCatalogue(dir.Write("empty.xml", ""), &loaded).empty());
    EXPECT_TRUE(ReadDeviceCatalogue(dir.Write("cut.xml", "<Device><Item vid='1' pid='2'/>"), &loaded).empty());
    EXPECT_FALSE(loaded);
    EXPECT_TRUE(ReadDeviceCatalogue(dir.Write("other.xml", "<Boards><Item vid='1'/></Boards>"), &loaded).empty());
    EXPECT_TRUE(loaded);
    const auto one = ReadDeviceCatalogue(dir.Write("one.xml", "<Device><Item vid='1' pid='2'/></Device>"), &loaded);
    EXPECT_TRUE(loaded);
    ASSERT_EQ(one.size(), 1u);
}

// Keeps the data file and the simulator's model list in step: the same count, the same order and
// the same identifiers, with the ZN family mapped to 0 and any other family to 1.
TEST(DeviceCatalogue, ShippedCatalogueListsTheSimulatedBoardsInOrder) {
    const std::string path = std::string(QX_PROJECT_DATA_DIR) + "/HidDevice.xml";
    bool loaded = false;
    const auto items = ReadDeviceCatalogue(std::u16string(path.begin(), path.end()), &loaded);
    ASSERT_TRUE(loaded);
    const auto models = sim::KnownBoardModels();
    ASSERT_EQ(items.size(), models.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(std::string(models[i].name));
        EXPECT_EQ(items[i].vendorId, models[i].vendorId);
        EXPECT_EQ(items[i].productId, models[i].productId);
        EXPECT_EQ(items[i].deviceFamily, models[i].family == sim::Family::ZN ? 0 : 1);
        EXPECT_EQ(items[i].wireless, models[i].wireless);
    }
}

}  // namespace
}  // namespace qx::device
