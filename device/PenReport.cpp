#include "device/PenReport.h"

namespace qx::device {
namespace {

// The report with bytes past its end reading as 0.
class ReportBytes {
public:
    ReportBytes(const std::uint8_t* p, std::size_t n) : m_p(p), m_n(n) {}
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

bool IsMultiContactProduct(std::uint16_t pid) { return pid == 0x0501 || pid == 0xD500 || pid == 0xD505; }

int DecodeYl(const ReportBytes& b, PenContact* c, const PenDecodeContext& ctx, PenBattery* battery) {
    bool low = false;
    std::uint32_t interval = 0;
    if (ctx.productId == 0xD214 || ctx.productId == 0xD215) {
        c[0].state = b[1] != 0 ? kPenTouching : kPenUp;
        c[0].id = b[0];
        c[0].tick = ctx.now;
        low = (b[12] & 0xD0) == 0xD0;
        interval = 600000;
    } else {
        c[0].state = (b[6] & 0x1F) != 0 ? kPenTouching : kPenUp;
        c[0].id = b[1];
        low = (b[9] & 0xD0) == 0xD0;
        interval = 300000;
    }
    c[0].x = Scale(b.U(2), ctx.screenCx);
    c[0].y = Scale(b.U(4), ctx.screenCy);
    if (battery) *battery = PenBattery{true, low, interval};
    return 1;
}

int DecodeZnMulti(const ReportBytes& b, PenContact* c, const PenDecodeContext& ctx) {
    int found = 0;
    for (int k = 0; k < kMaxPenContacts; ++k) {
        const std::size_t at = static_cast<std::size_t>(6 * k);
        if (b[1 + at] == 0) break;
        c[k].id = b[2 + at];
        c[k].x = Scale(b.U(3 + at), ctx.screenCx);
        c[k].y = Scale(b.U(5 + at), ctx.screenCy);
        ++found;
    }
    for (std::size_t j = 0; j < 4; ++j) {
        const std::uint8_t id = b[26 + 9 * j];
        for (int k = 0; k < found; ++k) {
            if (c[k].id == id) {
                c[k].x = b.U(27 + 9 * j);
                c[k].y = b.U(29 + 9 * j);
                break;
            }
        }
    }
    return found;
}

int DecodeZnSingle(const ReportBytes& b, PenContact* c, const PenDecodeContext& ctx) {
    if (!IsPenState(b[1])) return 0;
    if (IsPenState(b[7])) return 0;  // a second contact: not a single-pen report
    c[0].state = b[1];
    c[0].id = b[2];
    c[0].x = Scale(b.U(3), ctx.screenCx);
    c[0].y = Scale(b.U(5), ctx.screenCy);
    const int v = ctx.firmwareVersion;
    if (v >= 40) {
        c[0].x = b.U(14);
        c[0].y = b.U(16);
    } else if (v >= 31 && IsPenState(b[33])) {
        c[0].x = b.U(35);
        c[0].y = b.U(37);
    }
    return 1;
}

}  // namespace

int DecodePenReport(const std::uint8_t* report, std::size_t length, PenContact* contacts,
                    const PenDecodeContext& context, PenBattery* battery) {
    if (battery) *battery = PenBattery{};
    if (report == nullptr || contacts == nullptr || length < 12) return 0;
    const ReportBytes b(report, length);
    if (context.deviceFamily != 0) return DecodeYl(b, contacts, context, battery);
    if (IsMultiContactProduct(context.productId)) return DecodeZnMulti(b, contacts, context);
    return DecodeZnSingle(b, contacts, context);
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
    if (static_cast<std::uint32_t>(now - state.warnTick) <= battery.intervalMs) return false;
    const int before = state.warnCount;
    state.warnCount = before + 1;
    if (before > 10) {
        state.warnTick = now;
        state.warnCount = -1;
        return true;
    }
    return false;
}

}  // namespace qx::device
