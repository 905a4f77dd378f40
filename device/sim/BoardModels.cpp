#include <array>

#include "device/sim/SimulatedBoard.h"

namespace qx::device::sim {
namespace {

constexpr std::uint16_t kZnVendor = 0x2AB8;
constexpr std::uint16_t kYlVendor = 0x1F3A;

// One record per board model, in the order of data/HidDevice.xml. Each
// report layout and firmware variant of the pen decoder has a model here;
// two of them are listed by the system with their data interface first.
constexpr std::array<BoardModel, 11> kModels{{
    {"zn-fw20", kZnVendor, 0x0301, Family::ZN, false, 20},
    {"zn-fw35", kZnVendor, 0x0302, Family::ZN, false, 35},
    {"zn-fw52", kZnVendor, 0x0303, Family::ZN, false, 52},
    {"zn-multi-0501", kZnVendor, 0x0501, Family::ZN, false, 52},
    {"zn-multi-d500", kZnVendor, 0xD500, Family::ZN, false, 45},
    {"zn-multi-d505", kZnVendor, 0xD505, Family::ZN, false, 45, 64, 65, 64, true, true},
    {"zn-wireless", kZnVendor, 0x0310, Family::ZN, true, 45},
    {"zn-one-interface", kZnVendor, 0x0320, Family::ZN, false, 40, 64, 65, 64, false},
    {"yl-d214", kYlVendor, 0xD214, Family::YL, false, 12},
    {"yl-d215", kYlVendor, 0xD215, Family::YL, true, 12, 64, 65, 64, true, true},
    {"yl-0100", kYlVendor, 0x0100, Family::YL, false, 30},
}};

void Put16(std::vector<std::uint8_t>& r, std::size_t at, std::uint16_t v) {
    r[at] = static_cast<std::uint8_t>(v & 0xFF);
    r[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

bool IsMultiContact(std::uint16_t pid) { return pid == 0x0501 || pid == 0xD500 || pid == 0xD505; }

constexpr std::uint8_t kPenReportId = 0x01;
// The id of an unused position block of a multi-contact report: it names
// no contact.
constexpr std::uint8_t kNoContact = 0xFF;

}  // namespace

std::span<const BoardModel> KnownBoardModels() { return kModels; }

const BoardModel* FindBoardModel(std::string_view name) {
    for (const auto& m : kModels)
        if (m.name == name) return &m;
    return nullptr;
}

std::vector<std::uint8_t> BuildPenReport(const BoardModel& model, std::span<const SimContact> contacts,
                                         bool lowBattery) {
    std::vector<std::uint8_t> r(64, 0);
    if (contacts.empty()) return r;
    const SimContact& c = contacts[0];
    const std::uint8_t state = c.touching ? 7 : 4;

    if (model.family == Family::YL) {
        if (model.productId == 0xD214 || model.productId == 0xD215) {
            r[0] = c.id;
            r[1] = c.touching ? 1 : 0;
            if (lowBattery) r[12] = 0xD0;
        } else {
            r[0] = kPenReportId;
            r[1] = c.id;
            r[6] = c.touching ? 0x01 : 0x00;
            if (lowBattery) r[9] = 0xD0;
        }
        Put16(r, 2, c.rawX);
        Put16(r, 4, c.rawY);
        return r;
    }

    r[0] = kPenReportId;
    if (IsMultiContact(model.productId)) {
        for (std::size_t k = 0; k < contacts.size() && k < 4; ++k) {
            const SimContact& ck = contacts[k];
            r[1 + 6 * k] = ck.touching ? 7 : 4;
            r[2 + 6 * k] = ck.id;
            Put16(r, 3 + 6 * k, ck.rawX);
            Put16(r, 5 + 6 * k, ck.rawY);
        }
        // Position blocks, one per contact that carries one, in contact
        // order: the contact's id and its unscaled position.
        std::size_t j = 0;
        for (std::size_t k = 0; k < contacts.size() && k < 4; ++k) {
            if (!contacts[k].positionBlock) continue;
            r[26 + 9 * j] = contacts[k].id;
            Put16(r, 27 + 9 * j, contacts[k].rawX);
            Put16(r, 29 + 9 * j, contacts[k].rawY);
            ++j;
        }
        for (; j < 4; ++j) r[26 + 9 * j] = kNoContact;
        return r;
    }

    r[1] = state;
    r[2] = c.id;
    Put16(r, 3, c.rawX);
    Put16(r, 5, c.rawY);
    if (model.firmware >= 40) {
        Put16(r, 14, c.rawX);
        Put16(r, 16, c.rawY);
    } else if (model.firmware >= 31) {
        r[33] = state;
        Put16(r, 35, c.rawX);
        Put16(r, 37, c.rawY);
    }
    return r;
}

}  // namespace qx::device::sim
