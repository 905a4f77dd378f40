/*
 * Serialises the hotkey profile to a fixed-size byte record and stores it per board family in a
 * folder under the user's documents. EncodeHotkeyProfile and DecodeHotkeyProfile share one layout:
 * the magic at the start, the eight layout fields from offset 4 and the point pairs from offset
 * 36. Each integer is stored little-endian, with the coordinates XOR-masked. Save and Load both go
 * through GetProfileFolder, which creates the folder before the file name is appended.
 */
#include "hotkeys/HotkeyProfile.h"

#include "platform/Paths.h"

namespace qx::hotkeys {

namespace {

// The layout fields start after the first 4 bytes; 8 fields of 4 bytes each put the points at 4 +
// 32 = 36.
constexpr std::size_t kLayoutOffset = 4;
constexpr std::size_t kPointsOffset = 36;

// Writes little-endian whatever the host byte order; the caller keeps offset + 4 within the
// string.
void PutInt(std::string& out, std::size_t offset, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFFu);
}

// Bytes are widened through unsigned char so that high bytes do not sign-extend.
std::int32_t GetInt(std::string_view in, std::size_t offset) {
    std::uint32_t u = 0;
    for (std::size_t i = 0; i < 4; ++i)
        u |= static_cast<std::uint32_t>(static_cast<unsigned char>(in[offset + i])) << (8 * i);
    return static_cast<std::int32_t>(u);
}

std::array<std::int32_t, 8> LayoutFields(const CHotkeyLayout& l) {
    // The field order matches the struct and the pointer list in DecodeHotkeyProfile.
    return {l.Top, l.Right, l.Button, l.Left, l.Bottom, l.Size, l.Count, l.Code};
}

}  // namespace

std::string EncodeHotkeyProfile(const HotkeyProfile& profile) {
    std::string out(kHotkeyProfileSize, '\0');
    for (std::size_t i = 0; i < kHotkeyProfileMagic.size(); ++i) out[i] = static_cast<char>(kHotkeyProfileMagic[i]);
    const auto fields = LayoutFields(profile.layout);
    for (std::size_t i = 0; i < fields.size(); ++i) PutInt(out, kLayoutOffset + 4 * i, fields[i]);
    for (std::size_t k = 0; k < profile.points.size(); ++k) {
        // Point k takes 8 bytes, with x at 36 + 8k and y just after it (point 2 at 52 and 56);
        // decoding XORs with the same masks to restore the values.
        PutInt(out, kPointsOffset + 8 * k, profile.points[k].x ^ kHotkeyXMask);
        PutInt(out, kPointsOffset + 8 * k + 4, profile.points[k].y ^ kHotkeyYMask);
    }
    return out;
}

std::optional<HotkeyProfile> DecodeHotkeyProfile(std::string_view bytes) {
    // Shorter input is rejected, while bytes beyond the record size are ignored.
    if (bytes.size() < kHotkeyProfileSize) return std::nullopt;
    for (std::size_t i = 0; i < kHotkeyProfileMagic.size(); ++i)
        if (static_cast<unsigned char>(bytes[i]) != kHotkeyProfileMagic[i]) return std::nullopt;
    HotkeyProfile profile;
    CHotkeyLayout& l = profile.layout;
    std::int32_t* fields[] = {&l.Top, &l.Right, &l.Button, &l.Left, &l.Bottom, &l.Size, &l.Count, &l.Code};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = GetInt(bytes, kLayoutOffset + 4 * i);
    for (std::size_t k = 0; k < profile.points.size(); ++k) {
        profile.points[k].x = GetInt(bytes, kPointsOffset + 8 * k) ^ kHotkeyXMask;
        profile.points[k].y = GetInt(bytes, kPointsOffset + 8 * k + 4) ^ kHotkeyYMask;
    }
    return profile;
}

std::u16string_view HotkeyProfileName(int deviceFamily) {
    return deviceFamily == 0 ? u"QXHotkey_ZN.hpf" : u"QXHotkey_YL.hpf";
}

std::u16string GetProfileFolder(IProfileFiles& files) {
    const std::u16string documents = files.DocumentsFolder();
    // Without a documents folder there is no profile folder, so saving returns false and loading
    // gives nullopt.
    if (documents.empty()) return {};
    std::u16string folder = documents;
    folder += platform::kPathSeparator;
    folder += u"QXHotkey";
    // CreateFolder's result is not checked; a failure shows up only when the file is written or
    // read.
    files.CreateFolder(folder);
    folder += platform::kPathSeparator;
    return folder;
}

bool SaveHotkeyProfile(IProfileFiles& files, int deviceFamily, const HotkeyProfile& profile) {
    const std::u16string folder = GetProfileFolder(files);
    if (folder.empty()) return false;
    const std::u16string path = folder + std::u16string(HotkeyProfileName(deviceFamily));
    return files.WriteFileSafely(path, EncodeHotkeyProfile(profile));
}

std::optional<HotkeyProfile> LoadHotkeyProfile(IProfileFiles& files, int deviceFamily) {
    const std::u16string folder = GetProfileFolder(files);
    if (folder.empty()) return std::nullopt;
    // Passes kHotkeyProfileSize as the read size; a missing file gives nullopt.
    const auto bytes = files.ReadFile(folder + std::u16string(HotkeyProfileName(deviceFamily)), kHotkeyProfileSize);
    if (!bytes) return std::nullopt;
    return DecodeHotkeyProfile(*bytes);
}

}  // namespace qx::hotkeys
