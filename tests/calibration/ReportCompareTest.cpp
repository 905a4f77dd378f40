// The report list's cell comparison and the order a column sort gives.
#include "calibration/ReportCompare.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using qx::calibration::CompareCells;
using qx::calibration::IDateParser;
using qx::calibration::SortOrder;

// Knows a few dates written day/month/year, as a user's locale might.
class FakeDates : public IDateParser {
public:
    std::optional<double> ParseDate(std::u16string_view text) const override {
        static const std::map<std::u16string, double, std::less<>> kDates = {
            {u"2/1/2024", 45293.0}, {u"10/1/2024", 45301.0}, {u"1/12/2023", 45261.0}, {u"10/1/2024 12:00", 45301.5}};
        const auto found = kDates.find(text);
        if (found == kDates.end()) return std::nullopt;
        return found->second;
    }
};

int SignOf(int value) { return (value > 0) - (value < 0); }

TEST(ReportCompareTest, FirstRuleThatFitsBothTextsDecides) {
    const FakeDates dates;
    struct Case {
        std::u16string a, b;
        int expected;
    };
    const Case cases[] = {
        // Hexadecimal: 9 < A (10) < 10 (16); case does not matter; any length.
        {u"9", u"A", -1},
        {u"A", u"10", -1},
        {u"9", u"10", -1},
        {u"ff", u"FE", 1},
        {u"0010", u"10", 0},
        {u"FFFFFFFFFFFFFFFFF1", u"FFFFFFFFFFFFFFFF", 1},
        {u"abc", u"abd", -1},
        // Decimal, with an optional "%": 12.5% is above 3% although "1" < "3".
        {u"12.5%", u"3%", 1},
        {u"3%", u"12.5%", -1},
        {u"12%", u"12", 0},
        {u"-1.5", u"2", -1},
        {u"1.5e3", u"999.5", 1},
        {u"9", u"1.5", 1},
        {u".5", u"0.25", 1},
        {u"1e999", u"5.5", 1},
        // Not numbers: two "%", no digits, a space, an empty cell.
        {u"5%%", u"40", 1},
        {u"%", u"1.5", -1},
        {u" 5.5", u"40.5", -1},
        {u"", u"5", -1},
        // Dates as the locale reads them, not as text.
        {u"10/1/2024", u"2/1/2024", 1},
        {u"1/12/2023", u"2/1/2024", -1},
        {u"10/1/2024 12:00", u"10/1/2024", 1},
        // Otherwise code units, case-sensitive.
        {u"apple", u"Banana", 1},
        {u"2/1/2024", u"12x", 1},
        {u"same", u"same", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a.begin(), c.a.end()) + " vs " + std::string(c.b.begin(), c.b.end()));
        EXPECT_EQ(SignOf(CompareCells(c.a, c.b, &dates)), c.expected);
        EXPECT_EQ(SignOf(CompareCells(c.b, c.a, &dates)), -c.expected);
    }
    // Without a date reader, dates are text.
    EXPECT_LT(CompareCells(u"10/1/2024", u"2/1/2024", nullptr), 0);
}

std::vector<std::u16string> Sorted(const std::vector<std::u16string>& cells, bool ascending,
                                   const std::optional<std::u16string>& separator = std::nullopt) {
    const FakeDates dates;
    std::vector<std::u16string> result;
    for (const int index : SortOrder(cells, ascending, separator, &dates))
        result.push_back(cells.at(static_cast<std::size_t>(index)));
    return result;
}

using Texts = std::vector<std::u16string>;

TEST(ReportCompareTest, SortOrdersAColumnEitherWay) {
    EXPECT_EQ(Sorted({u"10", u"9", u"A"}, true), (Texts{u"9", u"A", u"10"}));
    EXPECT_EQ(Sorted({u"10", u"9", u"A"}, false), (Texts{u"10", u"A", u"9"}));
    EXPECT_EQ(Sorted({u"12.5%", u"3%", u"100%"}, true), (Texts{u"3%", u"12.5%", u"100%"}));
    EXPECT_EQ(Sorted({u"10/1/2024", u"1/12/2023", u"2/1/2024"}, true),
              (Texts{u"1/12/2023", u"2/1/2024", u"10/1/2024"}));
    EXPECT_EQ(Sorted({u"pear", u"Apple", u"fig"}, true), (Texts{u"Apple", u"fig", u"pear"}));
    EXPECT_EQ(Sorted({}, true), Texts{});
    EXPECT_EQ(Sorted({u"x"}, false), Texts{u"x"});
}

TEST(ReportCompareTest, SeparatorCellsStayAndEachRunIsSortedAlone) {
    const std::u16string sep = u"---";
    EXPECT_EQ(Sorted({u"b", u"a", sep, u"d", u"c", sep, u"f", u"e"}, true, sep),
              (Texts{u"a", u"b", sep, u"c", u"d", sep, u"e", u"f"}));
    EXPECT_EQ(Sorted({sep, u"b", u"a", sep, sep, u"d", u"c", sep}, false, sep),
              (Texts{sep, u"b", u"a", sep, sep, u"d", u"c", sep}));
    // Without the separator set, "---" is one more text.
    EXPECT_EQ(Sorted({u"b", sep, u"a"}, true), (Texts{sep, u"a", u"b"}));
}

// Mixed columns are not a strict order ("9" < "A" as hex, "A" < "1.5" as
// text, "1.5" < "9" as decimal); the sort must still give every index once.
// Columns of one kind come out in order.
TEST(ReportCompareTest, MixedColumnsGiveAPermutationAndOneKindSorts) {
    std::mt19937 random(7);
    const Texts pool = {u"9", u"A", u"1.5", u"10", u"x", u"", u"3%", u"2/1/2024", u"ff", u"-2", u"Zz", u"10/1/2024"};
    for (int round = 0; round < 200; ++round) {
        Texts cells(static_cast<std::size_t>(random() % 300));
        for (auto& cell : cells) cell = pool[random() % pool.size()];
        std::vector<int> order = SortOrder(cells, round % 2 == 0, std::nullopt, nullptr);
        std::sort(order.begin(), order.end());
        for (std::size_t i = 0; i < order.size(); ++i) ASSERT_EQ(order[i], static_cast<int>(i));
    }
    Texts numbers(500);
    for (auto& cell : numbers) {
        const std::string text = std::to_string(static_cast<int>(random() % 20000) - 10000) + ".5%";
        cell.assign(text.begin(), text.end());
    }
    const Texts sorted = Sorted(numbers, true);
    for (std::size_t i = 1; i < sorted.size(); ++i) ASSERT_LE(CompareCells(sorted[i - 1], sorted[i], nullptr), 0);
}

}  // namespace
