// The translator's check of a language file, and the language files that
// ship with the driver.
#include "lang/LanguageCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "lang/LanguageCatalogue.h"
#include "lang/LanguageTable.h"
#include "lang/OnePassTexts.h"
#include "support/Narrow.h"
#include "support/TempDir.h"

namespace qx::lang {
namespace {

// Narrows each problem text so the tests can compare it with plain string literals and print it on
// failure; the checker's order of problems is kept.
std::vector<std::string> Problems(const LanguageCheckResult& result) {
    std::vector<std::string> out;
    for (const auto& p : result.problems) out.push_back(test::Narrow(p));
    return out;
}

// Matches a whole problem line, so a case passes only when the checker words the problem exactly
// as expected, not when it merely contains the text.
bool Has(const std::vector<std::string>& problems, const std::string& text) {
    return std::find(problems.begin(), problems.end(), text) != problems.end();
}

// A complete file in the order the readers need, as text; `replace` swaps
// one fragment for another to make a faulty variant.
std::string CompleteFile(const std::string& from = {}, const std::string& to = {}) {
    // Sections and keys stand here in the order the readers expect, so CompleteFileHasNoProblems
    // relies on this exact text; dropping or reordering a key here turns that test red.
    std::string body =
        "<Lang><Tavlo>3</Tavlo><Language>Test</Language>"
        "<CalibrationTips><Calibrationing>c</Calibrationing><TrayIconTitle>t</TrayIconTitle><Success>s</Success>"
        "<CalibrationSuccess>s</CalibrationSuccess><OverWrite>o</OverWrite><OverWriteTips>o</OverWriteTips>"
        "<StartReadThreadFailed>f</StartReadThreadFailed><Warning>w</Warning>"
        "<CalibrationFailed>f</CalibrationFailed><TouchAgain>t</TouchAgain><Accuracy>a</Accuracy>"
        "<DisplayProfileOffer>d</DisplayProfileOffer><DisplayCalibrate>d</DisplayCalibrate></CalibrationTips>"
        "<Menu><DriverName>d</DriverName><UserProfile>u</UserProfile><Calibration>c</Calibration>"
        "<Settings>s</Settings><WirelessSettings>w</WirelessSettings><HotkeySettings>h</HotkeySettings>"
        "<Exit>e</Exit></Menu>"
        "<Common><OK>o</OK><Cancel>c</Cancel><NotConnect>n</NotConnect><Connected>c</Connected>"
        "<LowPower>l</LowPower></Common>"
        "<SettingDlg><Title>t</Title><DevInfo>d</DevInfo><Status>s</Status><Wireless>w</Wireless>"
        "<Wired>w</Wired><Firmware>f</Firmware><SelectLanguage>s</SelectLanguage><AutoRun>a</AutoRun></SettingDlg>"
        "<InputProfileDlg><Title>t</Title><InputName>i</InputName></InputProfileDlg>"
        "<UserProfileDlg><Title>t</Title><Delete>d</Delete></UserProfileDlg>"
        "<NoQX><Error>e</Error></NoQX><StartTips><NoBoard>n</NoBoard></StartTips>"
        "<WirelessDlg><Title>x</Title><ReceiverGroup>x</ReceiverGroup><Name>x</Name><Identifier>x</Identifier>"
        "<Version>x</Version><NoReceiver>x</NoReceiver><PenGroup>x</PenGroup><NoPen>x</NoPen>"
        "<PenPaired>x</PenPaired><PenAway>x</PenAway><PairNew>x</PairNew><Unpair>x</Unpair>"
        "<Close>x</Close><Starting>x</Starting><Waiting>x</Waiting><Locking>x</Locking>"
        "<Paired>x</Paired><TimedOut>x</TimedOut><Foreign>x</Foreign><Refused>x</Refused>"
        "<NoAnswer>x</NoAnswer><ReceiverGone>x</ReceiverGone><Unpairing>x</Unpairing>"
        "<Unpaired>x</Unpaired></WirelessDlg></Lang>";
    // Only the first occurrence of `from` is replaced; a fragment not found in the body leaves it
    // complete.
    if (!from.empty()) {
        const std::size_t at = body.find(from);
        if (at != std::string::npos) body.replace(at, from.size(), to);
    }
    return body;
}

// The baseline: with no replacement the check must pass and list nothing.
TEST(LanguageCheckTest, CompleteFileHasNoProblems) {
    test::TempDir dir;
    const LanguageCheckResult result = CheckLanguageFile(dir.Write("ok.xml", CompleteFile()));
    EXPECT_TRUE(result.bOk);
    EXPECT_EQ(Problems(result), std::vector<std::string>{});
}

// Each case rewrites one fragment and names a problem line that must be among those reported; an
// empty problem means the variant must report nothing, and the not-well-formed case checks only
// the start of the first line, since the parser's own detail follows it.
TEST(LanguageCheckTest, EachFaultIsNamed) {
    struct Case {
        std::string from, to;
        std::string problem;
    } cases[] = {
        {"<Tavlo>3</Tavlo>", "", "\"Tavlo\" is missing: the settings dialog does not list this file"},
        {"<Tavlo>3</Tavlo>", "<Tavlo> 3</Tavlo>",
         "\"Tavlo\" is \" 3\", not exactly \"3\": the settings dialog does not list this file"},
        {"<Language>Test</Language>", "", "\"Language\" is missing: the settings dialog lists this file without a name"},
        {"<Tavlo>3</Tavlo><Language>Test</Language>", "<Language>Test</Language><Tavlo>3</Tavlo>",
         "\"Language\" stands before \"Tavlo\": the settings dialog lists this file without a name"},
        {"<Exit>e</Exit>", "", "\"Menu/Exit\" is missing"},
        {"<LowPower>l</LowPower>", "<LowPower></LowPower>", "\"Common/LowPower\" is empty"},
        {"<NoQX><Error>e</Error></NoQX>", "", "section \"NoQX\" is missing: its texts show in English"},
        {"<DriverName>d</DriverName><UserProfile>u</UserProfile><Calibration>c</Calibration><Settings>s</Settings>"
         "<WirelessSettings>w</WirelessSettings><HotkeySettings>h</HotkeySettings><Exit>e</Exit>",
         "<Exit>e</Exit><DriverName>d</DriverName><UserProfile>u</UserProfile><Calibration>c</Calibration>"
         "<Settings>s</Settings><WirelessSettings>w</WirelessSettings><HotkeySettings>h</HotkeySettings>",
         "\"Menu/Exit\" stands before \"Menu/HotkeySettings\": the tray menu does not find it"},
        {"<OK>o</OK><Cancel>c</Cancel>", "<Cancel>c</Cancel><OK>o</OK>",
         "\"Common/Cancel\" stands before \"Common/OK\": the settings dialog does not find it"},
        {"<Common>", "<SettingDlg><Title>early</Title></SettingDlg><Common>",
         ""},  // an extra section before is harmless: the one after "Common" is read
        {"<Connected>c</Connected><LowPower>l</LowPower></Common>",
         "</Common><Common><Connected>c</Connected><LowPower>l</LowPower></Common>",
         "\"Common/Connected\" stands in a second \"Common\" section: only the first one is read"},
        {"<Lang>", "<Lang><Broken>", "the file is not well formed"},
    };
    // One temporary folder serves all cases; each case overwrites case.xml, so every check reads
    // only its own variant.
    test::TempDir dir;
    for (const Case& c : cases) {
        const std::vector<std::string> problems =
            Problems(CheckLanguageFile(dir.Write("case.xml", CompleteFile(c.from, c.to))));
        if (c.problem.empty()) {
            EXPECT_EQ(problems, std::vector<std::string>{}) << c.to;
        } else if (c.problem == "the file is not well formed") {
            ASSERT_FALSE(problems.empty());
            EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
        } else {
            EXPECT_TRUE(Has(problems, c.problem)) << c.problem << "\n got: " << ::testing::PrintToString(problems);
        }
    }
}

// Moves the whole SettingDlg section in front of Common, a reorder that needs a cut and an insert
// at two places, which CompleteFile's single replacement cannot do.
TEST(LanguageCheckTest, SettingDialogSectionBeforeCommonIsNotFound) {
    test::TempDir dir;
    std::string body = CompleteFile();
    const std::size_t start = body.find("<SettingDlg>");
    // 13 is the length of "</SettingDlg>", so end lies just past the closing tag and the substring
    // holds the whole section.
    const std::size_t end = body.find("</SettingDlg>") + 13;
    const std::string section = body.substr(start, end - start);
    body.erase(start, end - start);
    // The insert position is searched after the erase, because erasing shifts every later offset.
    body.insert(body.find("<Common>"), section);
    const auto problems = Problems(CheckLanguageFile(dir.Write("order.xml", body)));
    EXPECT_TRUE(Has(problems, "section \"SettingDlg\" stands before \"Common\": the settings dialog does not find it"))
        << ::testing::PrintToString(problems);
}

// A missing file gives exactly one problem, starting with "the file cannot be read"; for an empty
// file only the failed result is required, not its wording.
TEST(LanguageCheckTest, UnreadableAndEmptyFiles) {
    test::TempDir dir;
    const auto missing = CheckLanguageFile(dir.PathOf("missing.xml"));
    EXPECT_FALSE(missing.bOk);
    ASSERT_EQ(missing.problems.size(), 1u);
    EXPECT_EQ(test::Narrow(missing.problems[0]).rfind("the file cannot be read", 0), 0u);
    const auto empty = CheckLanguageFile(dir.Write("empty.xml", ""));
    EXPECT_FALSE(empty.bOk);
}

// The language files that ship beside the driver.
class ShippedLanguageFileTest : public ::testing::TestWithParam<const char*> {};

// For each shipped file: the check passes, the file is offered in the settings, and every single
// text of the catalogue has a value; with u"" as default, a missing key shows up as an empty
// result.
TEST_P(ShippedLanguageFileTest, IsCompleteListedAndInReaderOrder) {
    const std::filesystem::path file = std::filesystem::path(QX_PROJECT_DATA_DIR) / "Lang" / GetParam();
    const std::u16string path = file.u16string();
    const LanguageCheckResult result = CheckLanguageFile(path);
    EXPECT_TRUE(result.bOk) << ::testing::PrintToString(Problems(result));
    EXPECT_TRUE(ReadLanguageFileInfo(path).IsOffered());
    for (const LanguageText& text : SingleTexts())
        EXPECT_NE(GetLanguageStringFrom(path, text.key, u"", text.section), u"") << test::Narrow(text.key);
}

// With u"" as default, the lookup returns what en_US.xml holds, which must equal each text's
// default, so the catalogue and the English file agree word for word.
TEST(ShippedLanguageFileTest, EnglishTextsAreTheDefaults) {
    const std::u16string path = (std::filesystem::path(QX_PROJECT_DATA_DIR) / "Lang" / "en_US.xml").u16string();
    for (const LanguageText& text : SingleTexts())
        EXPECT_EQ(GetLanguageStringFrom(path, text.key, u"", text.section), text.defaultText)
            << test::Narrow(text.key);
}

// The menu and the dialogs find every key of theirs in the English file, with
// the English text the catalogue gives it.
TEST(ShippedLanguageFileTest, EnglishFileHoldsTheEnglishTextOfEveryOnePassKey) {
    // Each one-pass reader reads in its own section and key order, so a key that stands out of
    // that order in en_US.xml would come back as not found and differ from its default here.
    const std::u16string path = (std::filesystem::path(QX_PROJECT_DATA_DIR) / "Lang" / "en_US.xml").u16string();
    for (const OnePassReader& reader : OnePassReaders()) {
        const COnePassTexts found(reader, path);
        for (const OnePassSection& section : reader.sections)
            for (const auto& group : section.keys)
                for (const LanguageText& text : group)
                    EXPECT_EQ(found.Find(text), text.defaultText)
                        << test::Narrow(reader.name) << ": " << test::Narrow(text.section) << "/"
                        << test::Narrow(text.key);
    }
}

// Runs the parameterised test once for each of the two shipped files; the tests above that are not
// parameterised read only en_US.xml.
INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguageFileTest, ::testing::Values("en_US.xml", "de_DE.xml"));

}  // namespace
}  // namespace qx::lang
