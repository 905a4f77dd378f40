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

// Builds a scratch path per process so that fuzzing processes running side by side do not
// overwrite each other's input; an unset or empty TMPDIR falls back to /tmp.
std::string ScratchPath() {
    const char* dir = std::getenv("TMPDIR");
    std::string base = dir && *dir ? dir : "/tmp";
    return base + "/qx-fuzz-text-" + std::to_string(::getpid()) + ".xml";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Computed once per process, so every run rewrites the same file.
    static const std::string path = ScratchPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    // If the scratch file cannot be created, the input is skipped.
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    const std::u16string widePath = qx::unicode::Utf8ToUtf16(path);

    {
        // The block ends the reader's lifetime before the document loads the same path.
        qx::xml::CTextFileReader reader;
        std::u16string text;
        if (reader.OpenForRead(widePath)) (void)reader.ReadText(text);
    }
    qx::xml::CXmlDocument doc;
    std::u16string result;
    std::uint32_t flags = 0;
    (void)doc.LoadFile(widePath, &result, &flags);
    // The tree is walked whatever LoadFile reported.
    qx::fuzz::WalkDocument(doc);

    // The same bytes many times over, read in several chunks: the text must
    // be the whole conversion of the bytes without their zero bytes.
    if (size != 0) {
        // Starting with '<' and repeating the input until it reaches at least 3 x 65536 bytes
        // pushes the reader through several chunks; for example, a 100000-byte input is appended
        // twice, giving 200001 bytes.
        std::string whole = "<";
        while (whole.size() < 3 * 65536) whole.append(reinterpret_cast<const char*>(data), size);
        if (std::FILE* large = std::fopen(path.c_str(), "wb")) {
            std::fwrite(whole.data(), 1, whole.size(), large);
            std::fclose(large);
            std::u16string largeText;
            std::u16string largeResult;
            std::uint32_t largeFlags = 0;
            // The check runs only when the load succeeds and the result text starts with "UTF-8
            // length ".
            if (qx::xml::CTextFileReader::LoadText(widePath, largeText, largeResult, largeFlags) &&
                largeResult.rfind(u"UTF-8 length ", 0) == 0) {
                // The reference is the file's bytes minus their zero bytes, converted in a single
                // call.
                std::string kept;
                for (const char c : whole) {
                    if (c != '\0') kept += c;
                }
                // The buffer is sized at one unit per byte, then cut to the unit count the
                // conversion returns.
                std::u16string expected(kept.size(), u'\0');
                expected.resize(static_cast<std::size_t>(qx::xml::CTextFileReader::ConvertToUtf16(
                    u"UTF-8", kept.data(), static_cast<int>(kept.size()), expected.data(),
                    static_cast<int>(expected.size()))));
                // A mismatch aborts, so the fuzzer records it as a crash.
                if (largeText != expected) std::abort();
            }
        }
    }
    return 0;
}
