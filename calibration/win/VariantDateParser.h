// Dates and times as the user's locale writes them, read by the system's
// date-from-string conversion (VarDateFromStr with LOCALE_USER_DEFAULT).
// Windows only.
#pragma once

#include "calibration/ReportCompare.h"

namespace qx::calibration::win {

class CVariantDateParser : public IDateParser {
public:
    // The OLE date (days since 30 December 1899, time of day as fraction),
    // or nullopt when the system does not read the text as a date or time.
    std::optional<double> ParseDate(std::u16string_view text) const override;
};

}  // namespace qx::calibration::win
