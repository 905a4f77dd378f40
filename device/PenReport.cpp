/*
 * Decodes one raw pen report into a PenFrame, and steps the low-battery reminder from what YL
 * reports say about the battery. DecodePenFrame picks one of three layout decoders from the board
 * family and product id, after always taking the calibration sample first. Each decoder reads its
 * bytes through ReportBytes, so reads past the report's length give 0, and places positions
 * through Plane. DecodePenReport wraps the frame for callers that want a plain contact array.
 */
#include "device/PenReport.h"

namespace qx::device {
namespace {

// The report with bytes past its end reading as 0.
class ReportBytes {
public:
    ReportBytes(const std::uint8_t* p, std::size_t n) : m_p(p), m_n(n) {}
    // The bound check also covers the k+1 read inside U, so a 16-bit value straddling the end gets
    // 0 for its high byte.
    std::uint8_t operator[](std::size_t k) const { return k < m_n ? m_p[k] : 0; }
    // Unsigned 16-bit little-endian value at k, k+1.
    std::uint16_t U(std::size_t k) const {
        return static_cast<std::uint16_t>((*this)[k] | ((*this)[k + 1] << 8));
    }

private:
    const std::uint8_t* m_p;
    std::size_t m_n;
};

// (r - 4096) * extent / 4096, truncating toward zero. Computed in 64 bits so
// that a large screen size cannot overflow; realistic values give exactly
// the 32-bit result.
std::int32_t Scale(std::uint16_t r, std::int32_t extent) {
    const std::int64_t v = (static_cast<std::int64_t>(r) - 4096) * extent / 4096;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

bool IsPenState(std::uint8_t b) { return b == kPenTouching || b == kPenUp; }

// These two YL products put the contact id in byte 0, their state in byte 1, and get the decode
// time stamped into the contact.
bool IsStampedYl(std::uint16_t pid) { return pid == 0xD214 || pid == 0xD215; }

// Raw board positions to the hotkey plane.
class Plane {
public:
    // Plane keeps a reference to ctx, so it is only built as a temporary inside one decode call;
    // the plane choice is made once per Plane.
    explicit Plane(const PenDecodeContext& ctx)
        : m_ctx(ctx),
          m_screen(IsScreenPixelPlane(ctx.deviceFamily, ctx.productId, ctx.bWireless, ctx.firmwareVersion)) {}
    // On the screen plane with a 1920-pixel width, raw x 6144 gives (2048 * 1920) / 4096 = 960 and
    // raw 0 gives -1920; otherwise the raw value is stored unchanged.
    void Place(PenContact& c, std::uint16_t rawX, std::uint16_t rawY) const {
        c.x = m_screen ? Scale(rawX, m_ctx.screenCx) : rawX;
        c.y = m_screen ? Scale(rawY, m_ctx.screenCy) : rawY;
    }

private:
    const PenDecodeContext& m_ctx;
    bool m_screen;
};

void DecodeYl(const ReportBytes& b, PenFrame& f, const PenDecodeContext& ctx) {
    PenContact& c = f.contacts[0];
    bool low = false;
    std::uint32_t interval = 0;
    if (IsStampedYl(ctx.productId)) {
        c.state = b[1] != 0 ? kPenTouching : kPenUp;
        c.id = b[0];
        c.tick = ctx.now;
        f.bLifted = b[1] == 0;
        low = (b[12] & 0xD0) == 0xD0;
        interval = 600000;
    } else {
        c.state = (b[6] & 0x1F) != 0 ? kPenTouching : kPenUp;
        c.id = b[1];
        // On the data interface a lift is byte 6 being entirely 0, so bits outside 0x1F keep the
        // contact alive; on raw input only the state decides.
        f.bLifted = ctx.route == PenRoute::kDataReader ? b[6] == 0 : c.state == kPenUp;
        low = (b[9] & 0xD0) == 0xD0;
        interval = 300000;
    }
    Plane(ctx).Place(c, b.U(2), b.U(4));
    f.battery = PenBattery{true, low, interval};
    f.count = 1;
}

void DecodeZnMulti(const ReportBytes& b, PenFrame& f, const PenDecodeContext& ctx) {
    // Zero-filled so every slot has a defined position before the blocks may override it.
    std::uint16_t raw[kMaxPenContacts][2] = {};
    int found = 0;
    for (int k = 0; k < kMaxPenContacts; ++k) {
        const std::size_t at = static_cast<std::size_t>(6 * k);
        // Contacts are taken in order until the first zero state byte, so found is contiguous from
        // 0; for k = 1 the state is b7, id b8, x U9, y U11.
        if (b[1 + at] == 0) break;
        f.contacts[k].state = b[1 + at];
        f.contacts[k].id = b[2 + at];
        raw[k][0] = b.U(3 + at);
        raw[k][1] = b.U(5 + at);
        ++found;
    }
    // The blocks carry the board's own position of the contact they name.
    for (std::size_t j = 0; j < 4; ++j) {
        // For j = 2 the block's id is byte 44 and its position is U45/U47; the first contact with
        // that id takes it, and a contact named by no block keeps its per-contact position.
        const std::uint8_t id = b[26 + 9 * j];
        for (int k = 0; k < found; ++k) {
            if (f.contacts[k].id == id) {
                raw[k][0] = b.U(27 + 9 * j);
                raw[k][1] = b.U(29 + 9 * j);
                break;
            }
        }
    }
    // Multi-contact products never use the screen plane, so Place stores these raw positions
    // unchanged.
    const Plane plane(ctx);
    for (int k = 0; k < found; ++k) plane.Place(f.contacts[k], raw[k][0], raw[k][1]);
    f.count = found;
    // Only the first contact's state decides the lift.
    f.bLifted = b[1] == kPenUp;
}

void DecodeZnSingle(const ReportBytes& b, PenFrame& f, const PenDecodeContext& ctx) {
    if (!IsPenState(b[1])) return;
    // Without a pen state in byte 1, or with a second contact, the frame keeps count 0.
    if (IsPenState(b[7])) return;  // a second contact: not a single-pen report
    PenContact& c = f.contacts[0];
    c.state = b[1];
    c.id = b[2];
    std::size_t at = 3;
    const int v = ctx.firmwareVersion;
    // The position offset depends on firmware: 40 and above reads U14/U16; 31 to 39 reads U35/U37
    // only when byte 33 is a pen state; any other case falls back to U3/U5.
    if (v >= 40) {
        at = 14;
    } else if (v >= 31 && IsPenState(b[33])) {
        at = 35;
    }
    Plane(ctx).Place(c, b.U(at), b.U(at + 2));
    f.count = 1;
    f.bLifted = b[1] == kPenUp;
}

constexpr std::size_t kMinSampleLength = 7;
constexpr std::size_t kMinContactLength = 12;

PenSample DecodeSample(const ReportBytes& b, const PenDecodeContext& ctx) {
    PenSample s;
    // YL boards take every field from the fixed U2/U4 position and never check for a second
    // contact.
    if (ctx.deviceFamily != 0) {
        s.bPresent = true;
        s.screenX = s.hotkeyX = b.U(2);
        s.screenY = s.hotkeyY = b.U(4);
        s.bHotkeyPosition = true;
        s.bContactEnd = IsStampedYl(ctx.productId) ? b[1] == 0 : (b[6] & 0x1F) == 0;
        return s;
    }
    if (IsPenState(b[7])) return s;  // a second contact
    s.bPresent = true;
    s.screenX = s.hotkeyX = b.U(3);
    s.screenY = s.hotkeyY = b.U(5);
    s.bHotkeyPosition = true;
    s.bContactEnd = b[1] == kPenUp;
    // A multi-contact board has a hotkey position only when a block names the first contact's id
    // (byte 2); otherwise bHotkeyPosition stays false and the hotkey fields hold U3/U5.
    if (IsMultiContactProduct(ctx.productId)) {
        s.bHotkeyPosition = false;
        for (std::size_t i = 0; i < 4; ++i) {
            if (b[26 + 9 * i] != b[2]) continue;
            s.hotkeyX = b.U(27 + 9 * i);
            s.hotkeyY = b.U(29 + 9 * i);
            s.bHotkeyPosition = true;
            break;
        }
    } else if (ctx.firmwareVersion >= 40) {
        s.hotkeyX = b.U(14);
        s.hotkeyY = b.U(16);
    } else if (ctx.firmwareVersion >= 31 && IsPenState(b[33])) {
        s.hotkeyX = b.U(35);
        s.hotkeyY = b.U(37);
    }
    return s;
}

}  // namespace

PenFrame DecodePenFrame(const std::uint8_t* report, std::size_t length, const PenDecodeContext& context) {
    PenFrame frame;
    // A null or short report yields the default frame: count 0, no sample, no battery report.
    if (report == nullptr || length < kMinSampleLength) return frame;
    const ReportBytes b(report, length);
    frame.sample = DecodeSample(b, context);
    // Reports of 7 to 11 bytes carry only the sample.
    if (length < kMinContactLength) return frame;
    if (context.deviceFamily != 0) {
        DecodeYl(b, frame, context);
    } else if (IsMultiContactProduct(context.productId)) {
        DecodeZnMulti(b, frame, context);
    } else {
        DecodeZnSingle(b, frame, context);
    }
    return frame;
}

int DecodePenReport(const std::uint8_t* report, std::size_t length, PenContact* contacts,
                    const PenDecodeContext& context, PenBattery* battery) {
    // Reset first so the caller's battery is defined even on the early return.
    if (battery) *battery = PenBattery{};
    if (contacts == nullptr) return 0;
    const PenFrame frame = DecodePenFrame(report, length, context);
    // Only the first count entries are written; the rest of the caller's array keeps its values.
    for (int k = 0; k < frame.count; ++k) contacts[k] = frame.contacts[k];
    if (battery) *battery = frame.battery;
    return frame.count;
}

bool StepLowBatteryReminder(LowBatteryState& state, const PenBattery& battery, std::uint32_t now) {
    if (!battery.reported) return false;
    if (!battery.low) {
        if (state.warnCount == -1) {
            state.warnCount = 0;
            state.warnTick = 0;
        }
        return false;
    }
    // The unsigned difference stays correct across tick-count wraparound; since warnTick moves
    // only when a reminder fires, every low report after the interval counts.
    if (static_cast<std::uint32_t>(now - state.warnTick) <= battery.intervalMs) return false;
    const int before = state.warnCount;
    state.warnCount = before + 1;
    // From a count of 0, the counted report that finds before at 11, the twelfth, fires; -1 then
    // marks a fired reminder until a normal report resets count and tick.
    if (before > 10) {
        state.warnTick = now;
        state.warnCount = -1;
        return true;
    }
    return false;
}

}  // namespace qx::device
