// qxtool hotkeys FILE: a hotkey profile file with its positions unmasked.
#pragma once

#include <string>
#include <vector>

namespace qx::tool {

// Prints {"valid": B, "layout": {...}, "points": [[x, y], ... 50]} and
// returns 0; a file that cannot be read, is short or has a wrong magic is
// "valid": false with zeros. Returns with `problem` set on a usage error.
int CommandHotkeys(const std::vector<std::u16string>& args, std::string& problem);

}  // namespace qx::tool
