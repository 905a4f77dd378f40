#include "calibration/ReportCompare.h"

#include <charconv>
#include <cstddef>
#include <limits>
#include <system_error>
#include <utility>

#include "platform/Unicode.h"

namespace qx::calibration {
namespace {

bool IsHexNumber(std::u16string_view text) {
    if (text.empty()) return false;
    for (const char16_t c : text) {
        if (unicode::HexDigitValue(c) < 0) return false;
    }
    return true;
}

// Compares two runs of hexadecimal digits as numbers of any length.
int CompareHex(std::u16string_view a, std::u16string_view b) {
    const auto stripZeros = [](std::u16string_view text) {
        const std::size_t first = text.find_first_not_of(u'0');
        return first == std::u16string_view::npos ? std::u16string_view{} : text.substr(first);
    };
    a = stripZeros(a);
    b = stripZeros(b);
    if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int da = unicode::HexDigitValue(a[i]);
        const int db = unicode::HexDigitValue(b[i]);
        if (da != db) return da < db ? -1 : 1;
    }
    return 0;
}

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// A decimal number, [+-]digits[.digits][e[+-]digits] (digits on at least one
// side of the point), optionally followed by one "%". nullopt for any other
// text.
std::optional<double> ParseDecimal(std::u16string_view text) {
    if (!text.empty() && text.back() == u'%') text.remove_suffix(1);
    std::size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negative = text[i++] == u'-';
    const std::size_t numberStart = i;
    std::size_t digits = 0;
    while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && IsDigit(text[i])) ++i, ++digits;
    }
    if (digits == 0) return std::nullopt;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) negativeExponent = text[i++] == u'-';
        std::size_t exponentDigits = 0;
        while (i < text.size() && IsDigit(text[i])) ++i, ++exponentDigits;
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != text.size()) return std::nullopt;

    // Only ASCII is left; from_chars reads it the same in every locale.
    std::string ascii;
    ascii.reserve(text.size() - numberStart);
    for (std::size_t k = numberStart; k < text.size(); ++k) ascii.push_back(static_cast<char>(text[k]));
    double value = 0.0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (error == std::errc::result_out_of_range) {
        value = negativeExponent ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (error != std::errc{} || end != ascii.data() + ascii.size()) {
        return std::nullopt;
    }
    return negative ? -value : value;
}

template <class T>
int Sign(const T& a, const T& b) {
    return a < b ? -1 : (b < a ? 1 : 0);
}

// Sorts order[lo..hi] (inclusive) by `compare` on the cells the indices
// name. Recurses into the smaller part and loops on the larger one, so the
// depth stays logarithmic. The scans are bounded by the range, so a
// comparison that is not transitive can give an odd order but never leaves
// the range; the pivot compares equal to itself, so each pass shrinks it.
template <class Compare>
void QuickSort(std::vector<int>& order, int lo, int hi, const Compare& compare) {
    while (lo < hi) {
        const int pivot = order[static_cast<std::size_t>(lo + (hi - lo) / 2)];
        int i = lo;
        int j = hi;
        while (i <= j) {
            while (i <= hi && compare(order[static_cast<std::size_t>(i)], pivot) < 0) ++i;
            while (j >= lo && compare(order[static_cast<std::size_t>(j)], pivot) > 0) --j;
            if (i <= j) {
                std::swap(order[static_cast<std::size_t>(i)], order[static_cast<std::size_t>(j)]);
                ++i;
                --j;
            }
        }
        if (j >= hi || i <= lo) return;  // no progress: cannot happen while compare(x, x) == 0
        if (j - lo < hi - i) {
            QuickSort(order, lo, j, compare);
            lo = i;
        } else {
            QuickSort(order, i, hi, compare);
            hi = j;
        }
    }
}

}  // namespace

int CompareCells(std::u16string_view a, std::u16string_view b, const IDateParser* dates) {
    if (IsHexNumber(a) && IsHexNumber(b)) return CompareHex(a, b);
    if (!a.empty() && !b.empty()) {
        const std::optional<double> da = ParseDecimal(a);
        const std::optional<double> db = da ? ParseDecimal(b) : std::nullopt;
        if (da && db) return Sign(*da, *db);
    }
    if (dates) {
        const std::optional<double> ta = dates->ParseDate(a);
        const std::optional<double> tb = ta ? dates->ParseDate(b) : std::nullopt;
        if (ta && tb) return Sign(*ta, *tb);
    }
    const int text = a.compare(b);
    return text < 0 ? -1 : (text > 0 ? 1 : 0);
}

std::vector<int> SortOrder(const std::vector<std::u16string>& cells, bool ascending,
                           const std::optional<std::u16string>& separator, const IDateParser* dates) {
    std::vector<int> order(cells.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    const auto compare = [&](int a, int b) {
        const int result =
            CompareCells(cells[static_cast<std::size_t>(a)], cells[static_cast<std::size_t>(b)], dates);
        return ascending ? result : -result;
    };
    const int count = static_cast<int>(cells.size());
    int runStart = 0;
    for (int i = 0; i <= count; ++i) {
        if (i == count || (separator && cells[static_cast<std::size_t>(i)] == *separator)) {
            QuickSort(order, runStart, i - 1, compare);
            runStart = i + 1;
        }
    }
    return order;
}

}  // namespace qx::calibration
