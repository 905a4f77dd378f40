// The profile dialogs' rules without a window: the name dialog's OK and file
// name, the profile list's entries, selection, OK and deletion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "calibration/ProfileFile.h"
#include "calibration/ProfileListModel.h"
#include "calibration/ProfileNameRules.h"
#include "support/Narrow.h"

namespace qx::calibration {
namespace {

using test::Narrow;

// The cases pin the rules: empty, "." and ".." names, names with only dots before ".pif", path
// separators, a drive colon, and wildcard, quote, angle, pipe and tab characters are refused.
// Reserved device names are refused in any case and with or without an extension, while "console"
// and "com0" pass. The length limit counts the file name: 251 letters become a 255-character name
// with ".pif", and 252 would make 256.
TEST(ProfileNameRules, AcceptsFileNamesInsideTheFolderOnly) {
    struct Case {
        std::u16string name;
        bool accepted;
    };
    const Case cases[] = {
        {u"lab", true},
        {u"lab.Pif", true},
        {u"Room 2 (morning)", true},
        {u"größe.v2", true},
        {u"..lab", true},
        {u"", false},
        {u"..", false},
        {u".", false},
        {u"...pif", false},
        {u".pif", false},
        {u"..\\lab", false},
        {u"../lab", false},
        {u"sub\\lab", false},
        {u"C:lab", false},
        {u"lab*", false},
        {u"lab?", false},
        {u"\"lab\"", false},
        {u"<lab>", false},
        {u"lab|x", false},
        {u"lab\tx", false},
        {u"CON", false},
        {u"nul.pif", false},
        {u"com1", false},
        {u"Lpt9.txt", false},
        {u"console", true},
        {u"com0", true},
        {std::u16string(251, u'a'), true},
        {std::u16string(252, u'a'), false},
        {std::u16string(251, u'a') + u".PIF", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsAcceptableProfileName(c.name), c.accepted) << "name \"" << Narrow(c.name) << "\"";
}

// Only a final ".pif", in any case, counts as present; "lab.pi" and "lab.pif.bak" still get one
// appended.
TEST(ProfileNameRules, AppendsTheExtensionUnlessPresentInAnyCase) {
    EXPECT_EQ(ProfileFileName(u"lab"), u"lab.pif");
    EXPECT_EQ(ProfileFileName(u"lab.Pif"), u"lab.Pif");
    EXPECT_EQ(ProfileFileName(u"lab.PIF"), u"lab.PIF");
    EXPECT_EQ(ProfileFileName(u"lab.pi"), u"lab.pi.pif");
    EXPECT_EQ(ProfileFileName(u"lab.pif.bak"), u"lab.pif.bak.pif");
}

// Only the screen size and point count are set, and every target and measured point keeps its
// default.
std::vector<std::uint8_t> ProfileFor(int cx, int cy) {
    CalibrationRunData run;
    run.screenCx = cx;
    run.screenCy = cy;
    run.pointCount = 9;
    return SerializeProfile(run);
}

// The folder of the dialog's example: Default for 1920 x 1080, room2 for
// 1024 x 768, a file with a damaged header, a short one, a file with another
// extension and one named only ".pif".
std::vector<ProfileFileContent> SampleFolder() {
    // Byte 8 starts the header's third integer, so changing it makes ReadProfile refuse the file
    // with a wrong header.
    std::vector<std::uint8_t> damaged = ProfileFor(1920, 1080);
    damaged[8] = 7;
    // Twenty-four bytes keep a good header but fall short of the full file size.
    std::vector<std::uint8_t> shortFile = ProfileFor(1920, 1080);
    shortFile.resize(24);
    // Only Default, room2 and hall survive listing, in this order. The rest are dropped for a bad
    // header, a short or empty file, another extension, or a name the rules refuse.
    return {
        {u"Default.pif", ProfileFor(1920, 1080)},
        {u"notes.pif", damaged},
        {u"room2.PIF", ProfileFor(1024, 768)},
        {u"cut.pif", shortFile},
        {u"empty.pif", {}},
        {u"Default.pif.txt", ProfileFor(1920, 1080)},
        {u".pif", ProfileFor(1920, 1080)},
        {u"hall.pif", ProfileFor(1920, 1080)},
    };
}

TEST(ProfileListModel, ListsAcceptedProfilesInFolderOrderAndMarksOtherScreens) {
    CProfileListModel model(1920, 1080);
    // Each path is the folder string followed directly by the file name, so the folder keeps its
    // trailing backslash; titles drop the extension whatever its case.
    model.List(u"C:\\Users\\t\\Documents\\QXHotkey\\", SampleFolder());
    const auto& profiles = model.Profiles();
    ASSERT_EQ(profiles.size(), 3u);
    EXPECT_EQ(profiles[0].title, u"Default");
    EXPECT_EQ(profiles[0].path, u"C:\\Users\\t\\Documents\\QXHotkey\\Default.pif");
    EXPECT_TRUE(profiles[0].fitsScreen);
    EXPECT_EQ(profiles[1].title, u"room2");
    EXPECT_EQ(profiles[1].path, u"C:\\Users\\t\\Documents\\QXHotkey\\room2.PIF");
    EXPECT_FALSE(profiles[1].fitsScreen);
    EXPECT_EQ(profiles[2].title, u"hall");
    EXPECT_EQ(model.SelectedIndex(), -1);
    EXPECT_FALSE(model.IsOkEnabled());
}

TEST(ProfileListModel, OkOnlyForAFittingProfileAndDeleteClearsTheSelection) {
    CProfileListModel model(1920, 1080);
    model.List(u"D:\\p\\", SampleFolder());

    // A profile for another screen can still be deleted, but it can't be chosen.
    model.Select(1);  // room2: another screen size
    EXPECT_FALSE(model.IsOkEnabled());
    EXPECT_EQ(model.ChosenPath(), std::nullopt);
    EXPECT_EQ(model.PathToDelete(), u"D:\\p\\room2.PIF");

    model.Select(0);
    EXPECT_TRUE(model.IsOkEnabled());
    EXPECT_EQ(model.ChosenPath(), u"D:\\p\\Default.pif");

    // Index 3 is one past the three listed entries, so the selection is cleared rather than kept.
    model.Select(3);  // past the end: nothing selected
    EXPECT_EQ(model.SelectedIndex(), -1);
    EXPECT_FALSE(model.IsOkEnabled());
    EXPECT_EQ(model.PathToDelete(), std::nullopt);

    model.Select(0);
    // Removing shifts later entries down and leaves nothing selected, so room2 becomes entry 0.
    model.RemoveSelected();
    ASSERT_EQ(model.Profiles().size(), 2u);
    EXPECT_EQ(model.Profiles()[0].title, u"room2");
    EXPECT_EQ(model.SelectedIndex(), -1);
    EXPECT_FALSE(model.IsOkEnabled());
    EXPECT_EQ(model.PathToDelete(), std::nullopt);  // a second Delete does nothing
    model.RemoveSelected();
    EXPECT_EQ(model.Profiles().size(), 2u);

    // Listing again replaces the entries, so an empty folder leaves nothing to choose.
    model.List(u"D:\\p\\", {});
    EXPECT_TRUE(model.Profiles().empty());
    EXPECT_EQ(model.ChosenPath(), std::nullopt);
}

}  // namespace
}  // namespace qx::calibration
