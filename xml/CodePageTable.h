// Character-set names and aliases that Windows uses, mapped to code pages.
#pragma once

#include <string_view>

namespace qx::xml {

// Code page of a character-set name: 0 for an empty name (the ANSI code
// page), 65005 for a name starting with "UTF-32" (case-sensitive), -1 for a
// name of 100 characters or more or one the table does not hold. Other names
// are looked up with ASCII capitals folded to lower case.
int CodePageFromName(std::u16string_view name);

}  // namespace qx::xml
