// The layout from the layout file and the "HotkeyButtonSize" override.
#include <gtest/gtest.h>

#include <ostream>

#include "hotkeys/HotkeyLayout.h"

namespace qx::hotkeys {
namespace {

constexpr char kShippedLikeFile[] =
    "; hotkey buttons\r\n"
    "[Gap]\r\n"
    "Left=7\r\nTop=8\r\nRight=9\r\nBottom=11\r\nButton=12\r\n"
    "[Config]\r\n"
    "Size=40\r\nCount=3\r\nCode=4\r\n";

struct LayoutCase {
    const char* name;
    const char* file;
    std::optional<std::u16string> override;
    CHotkeyLayout expected;  // Top, Right, Button, Left, Bottom, Size, Count, Code
};
// Test names and failure messages show the case by its name.
void PrintTo(const LayoutCase& c, std::ostream* os) { *os << c.name; }


class LayoutFileTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(LayoutFileTest, GivesTheExpectedRecord) {
    CIniText ini(GetParam().file);
    EXPECT_EQ(LoadHotkeyLayout(ini, GetParam().override), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayoutFileTest,
    ::testing::Values(
        // No file: every default, Count 20 limited to 10.
        LayoutCase{"missing_file", "", std::nullopt, {5, 5, 10, 5, 5, 50, 10, 0}},
        LayoutCase{"file_values", kShippedLikeFile, std::nullopt, {8, 9, 12, 7, 11, 40, 3, 4}},
        LayoutCase{"count_limited", "[Config]\nCount=25\n", std::nullopt, {5, 5, 10, 5, 5, 50, 10, 0}},
        // Override 2: size 20 brings its own side gaps whatever the file says.
        LayoutCase{"override_small", kShippedLikeFile, u"2", {5, 2, 12, 2, 5, 20, 3, 4}},
        // Override 3: size 30, the file's gaps stay.
        LayoutCase{"override_keeps_gaps", kShippedLikeFile, u"3", {8, 9, 12, 7, 11, 30, 3, 4}},
        LayoutCase{"override_not_a_number", "", u"big", {5, 5, 10, 5, 5, 0, 10, 0}},
        LayoutCase{"override_huge_saturates", "", u"999999999999", {5, 5, 10, 5, 5, 2147483647, 10, 0}},
        // Keys and sections in any case; keys outside their section and
        // comment lines do not count; the first match wins.
        LayoutCase{"ini_rules", "Size=1\n[config]\n;Size=2\nSIZE = 33 \nsize=44\n[Other]\nCount=1\n",
                   std::nullopt, {5, 5, 10, 5, 5, 33, 10, 0}},
        // Values convert like the Windows integer reader: sign, leading
        // digits, nothing numeric gives 0, an empty value the default.
        LayoutCase{"ini_values", "[Gap]\nLeft=-3\nTop=12px\nRight=px\nBottom=\n", std::nullopt,
                   {12, 0, 10, -3, 5, 50, 10, 0}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace qx::hotkeys
