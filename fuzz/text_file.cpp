// Arbitrary bytes as a file on disk: encoding detection, conversion and the
// parse of whatever text comes out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "FuzzNavigate.h"
#include "platform/Unicode.h"
#include "xml/TextFileReader.h"
#include "xml/XmlDocument.h"

namespace {

std::string ScratchPath() {
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir && *dir ? dir : "/tmp";
    return base + "/qx-fuzz-text-" + std::to_string(::getpid()) + ".xml";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::string path = ScratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::u16string widePath = qx::unicode::Utf8ToUtf16(path);

    {
        qx::xml::CTextFileReader reader;
        std::u16string text;
        if (reader.OpenForRead(widePath)) (void)reader.ReadText(text);
    }
    qx::xml::CXmlDocument doc;
    std::u16string result;
    std::uint32_t flags = 0;
    (void)doc.LoadFile(widePath, &result, &flags);
    qx::fuzz::WalkDocument(doc);
    return 0;
}
