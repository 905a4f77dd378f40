// qxtool's device commands: decode one pen report, list a device catalogue.
// Each prints one JSON object on standard output and returns 0, or returns
// with `problem` set on a usage error (the caller prints the usage).
#pragma once

#include <string>
#include <vector>

namespace qx::tool {

// decode --family zn|yl --pid 0xNNNN [--firmware N] [--screen WxH] HEX
int CommandDecode(const std::vector<std::u16string>& args, std::string& problem);
// catalogue FILE
int CommandCatalogue(const std::vector<std::u16string>& args, std::string& problem);

}  // namespace qx::tool
