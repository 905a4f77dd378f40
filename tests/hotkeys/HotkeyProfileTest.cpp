// The hotkey profile file: format, round trip, refused files, safe writes.
#include <gtest/gtest.h>

#include <cstring>

#include "support/HotkeyFakes.h"
#include "hotkeys/HotkeyProfile.h"

namespace qx::hotkeys {
namespace {

using testing::MemoryProfileFiles;

// Every point gets a distinct value (k * 37 - 300, -k * 11), so a mixed-up or dropped entry fails
// the round trip; point 0 is (-300, 0) and point 10 is (70, -110), so negative values are covered
// too.
HotkeyProfile Sample() {
    HotkeyProfile p;
    p.layout = {1, 2, 3, 4, 5, 60, 10, 8};
    for (std::size_t k = 0; k < p.points.size(); ++k)
        p.points[k] = {static_cast<std::int32_t>(k * 37) - 300, -static_cast<std::int32_t>(k * 11)};
    return p;
}


TEST(HotkeyProfileTest, FormatHasMagicLayoutAndMaskedPositions) {
    HotkeyProfile p = Sample();
    // Point 0 is overwritten so the masked bytes checked below come from known values.
    p.points[0] = {0x1234, 0x10};
    const std::string bytes = EncodeHotkeyProfile(p);
    // Any profile encodes to exactly kHotkeyProfileSize bytes, whatever its values.
    ASSERT_EQ(bytes.size(), kHotkeyProfileSize);
    EXPECT_EQ(bytes.substr(0, 4), "\xC3\x54\x46\x43");
    // The layout follows the four magic bytes as little-endian 32-bit fields, so Sample's first
    // two fields 1 and 2 appear here. Eight such fields end at byte 36, where point 0 starts.
    EXPECT_EQ(bytes.substr(4, 8), std::string("\x01\0\0\0\x02\0\0\0", 8));
    EXPECT_EQ(bytes.substr(36, 4), std::string("\x9D\x17\0\0", 4));  // 0x1234 ^ 0x5A9
    EXPECT_EQ(bytes.substr(40, 4), std::string("\xA3\x05\0\0", 4));  // 0x10 ^ 0x5B3
    float magic = 0;
    std::memcpy(&magic, bytes.data(), 4);
    EXPECT_FLOAT_EQ(magic, 198.3311f);
}

TEST(HotkeyProfileTest, SavedProfileReadsBackUnchanged) {
    MemoryProfileFiles files;
    ASSERT_TRUE(SaveHotkeyProfile(files, 1, Sample()));
    // Saving makes the QXHotkey folder under Documents first; this is the only folder it asks for.
    EXPECT_EQ(files.Folders(), std::vector<std::u16string>{platform::InFolder(u"", u"Documents\\QXHotkey")});
    ASSERT_TRUE(files.File(u"QXHotkey_YL.hpf"));
    EXPECT_EQ(LoadHotkeyProfile(files, 1), Sample());
    // Family 0 reads QXHotkey_ZN.hpf, which was never written.
    EXPECT_FALSE(LoadHotkeyProfile(files, 0));  // the ZN file is another
}

TEST(HotkeyProfileTest, ShortOrForeignFilesAreRefusedWhole) {
    const std::string good = EncodeHotkeyProfile(Sample());
    std::string wrongMagic = good;
    wrongMagic[0] = '\xC2';
    // These are an empty file, the magic alone, a file one byte short of the full size, and a full
    // file with one magic byte changed. None of them may give a partial profile.
    for (const std::string& bytes : {std::string(), good.substr(0, 4), good.substr(0, 435), wrongMagic}) {
        MemoryProfileFiles files;
        files.Put(u"QXHotkey_YL.hpf", bytes);
        EXPECT_FALSE(LoadHotkeyProfile(files, 1)) << bytes.size();
    }
    // Extra bytes after the 436 do not matter.
    MemoryProfileFiles files;
    files.Put(u"QXHotkey_YL.hpf", good + "tail");
    EXPECT_EQ(LoadHotkeyProfile(files, 1), Sample());
}

TEST(HotkeyProfileTest, FailedWriteKeepsThePreviousFile) {
    MemoryProfileFiles files;
    ASSERT_TRUE(SaveHotkeyProfile(files, 1, Sample()));
    files.failWrites = true;
    HotkeyProfile other = Sample();
    other.points[0] = {1, 1};
    // With writes failing, the save reports false and the earlier file is left as it was.
    EXPECT_FALSE(SaveHotkeyProfile(files, 1, other));
    EXPECT_EQ(LoadHotkeyProfile(files, 1), Sample());
}

TEST(HotkeyProfileTest, NoDocumentsFolderMeansNoFile) {
    MemoryProfileFiles files;
    files.LoseDocuments();
    EXPECT_FALSE(SaveHotkeyProfile(files, 0, Sample()));
    // Without a Documents folder there is nowhere to save, so no write is even tried.
    EXPECT_EQ(files.writes, 0);
    EXPECT_FALSE(LoadHotkeyProfile(files, 0));
}

}  // namespace
}  // namespace qx::hotkeys
