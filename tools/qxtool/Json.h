// A small JSON writer for the command-line tool: one object built in
// memory, written as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace qx::tool {

// Appends `text` as a JSON string literal (quotes included). UTF-16 is
// written as UTF-8; control characters and unpaired surrogates are escaped
// as \uXXXX, so nothing in the document's text is lost.
void AppendJsonString(std::string& out, std::u16string_view text);
void AppendJsonString(std::string& out, std::string_view utf8);

}  // namespace qx::tool
