// Arbitrary bytes as a column of list cells (file titles reach the list from
// the profile folder): the comparison must be antisymmetric and give 0 for a
// cell and itself, and a sort must give every index once with separator
// cells in their places, however the cells mix numbers, dates and text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "calibration/ReportCompare.h"

namespace {

// Dates for the fuzzer: cells that start with '#' and hold digits after it.
class DigitDates : public qx::calibration::IDateParser {
public:
    std::optional<double> ParseDate(std::u16string_view text) const override {
        if (text.size() < 2 || text[0] != u'#') return std::nullopt;
        double value = 0;
        for (const char16_t c : text.substr(1)) {
            if (c < u'0' || c > u'9') return std::nullopt;
            value = value * 10 + (c - u'0');
        }
        return value;
    }
};

int Sign(int value) { return (value > 0) - (value < 0); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const bool ascending = data[0] & 1;
    const bool withSeparator = data[0] & 2;
    // Cells are split at '|'; every byte is one code unit, high bytes too.
    std::vector<std::u16string> cells(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (data[i] == '|') {
            cells.emplace_back();
        } else {
            cells.back().push_back(static_cast<char16_t>(data[i] < 0x80 ? data[i] : 0x100 + data[i]));
        }
    }
    const DigitDates dates;
    for (std::size_t i = 0; i < cells.size(); ++i) {
        if (qx::calibration::CompareCells(cells[i], cells[i], &dates) != 0) std::abort();
        const std::size_t j = (i + 1) % cells.size();
        if (Sign(qx::calibration::CompareCells(cells[i], cells[j], &dates)) !=
            -Sign(qx::calibration::CompareCells(cells[j], cells[i], &dates))) {
            std::abort();
        }
    }
    const std::optional<std::u16string> separator =
        withSeparator ? std::optional<std::u16string>(u"-") : std::nullopt;
    const std::vector<int> order = qx::calibration::SortOrder(cells, ascending, separator, &dates);
    if (order.size() != cells.size()) std::abort();
    std::vector<bool> seen(cells.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
        const int index = order[p];
        if (index < 0 || static_cast<std::size_t>(index) >= cells.size() || seen[static_cast<std::size_t>(index)]) {
            std::abort();
        }
        seen[static_cast<std::size_t>(index)] = true;
        if (separator && cells[p] == *separator && static_cast<std::size_t>(index) != p) std::abort();
    }
    return 0;
}
