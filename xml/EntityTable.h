// The named character entities of HTML 4 plus "apos".
#pragma once

#include <string_view>

namespace qx::xml {

// Code point of a named entity (the name between '&' and ';'), 0 when unknown.
// The name is first looked up exactly as written, so that names differing only
// in case ("delta" and "Delta", "eacute" and "Eacute") keep their own
// characters; only when that finds nothing is it looked up with ASCII capitals
// folded to lower case, where the capitalised name of such a pair comes first
// ("AMP" gives '&', "DELTA" gives U+0394).
char32_t LookUpNamedEntity(std::u16string_view name);

}  // namespace qx::xml
