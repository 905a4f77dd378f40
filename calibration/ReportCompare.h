// Ordering of the report list control's cells: the comparison of two cell
// texts by what they hold (hexadecimal numbers, decimal numbers with an
// optional "%", dates of the user's locale, plain text) and the order of a
// column's cells, sorted by quicksort in runs between separator cells. No
// window is involved; the control applies the order to its items.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx::calibration {

// Reads a date or time written as the user's locale writes it.
class IDateParser {
public:
    virtual ~IDateParser() = default;
    // The point in time as a number that orders dates (the system's day count
    // with the time of day as fraction), or nullopt when the text is not a
    // date or time. Any thread.
    virtual std::optional<double> ParseDate(std::u16string_view text) const = 0;
};

// Compares two cell texts by the first rule that fits both:
//   1. both non-empty and wholly hexadecimal digits: compared as unsigned
//      numbers of any length (no overflow, so "FFFFFFFFF1" > "FFFFFFFF");
//   2. both non-empty decimal numbers ([+-]digits[.digits][e[+-]digits]),
//      each optionally followed by one "%": compared as numbers;
//   3. both dates or times for `dates` (skipped when `dates` is null);
//   4. code unit by code unit, case-sensitive.
// Returns a negative number, 0 or a positive number as `a` is below, equal
// to or above `b`.
int CompareCells(std::u16string_view a, std::u16string_view b, const IDateParser* dates);

// The new order of a column's cells: element p is the index in `cells` of the
// cell that moves to position p. Sorted by CompareCells, ascending or
// descending, with a recursive quicksort (middle element as pivot) that
// stays in bounds and ends even though the mixed rules are not a strict
// order. With `separator`, cells equal to it keep their places and each run
// between them is sorted on its own.
std::vector<int> SortOrder(const std::vector<std::u16string>& cells, bool ascending,
                           const std::optional<std::u16string>& separator, const IDateParser* dates);

}  // namespace qx::calibration
