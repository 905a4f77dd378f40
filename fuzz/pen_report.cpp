// Arbitrary bytes as a pen report, under every board family, product id
// layout and firmware variant: the decoder must never read past the report,
// and what it returns must be a contact count it filled.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "device/PenReport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    static const std::uint16_t kProducts[] = {0xD214, 0xD215, 0x0100, 0x0501, 0xD500, 0xD505, 0x0301, 0xFFFF};
    qx::device::PenDecodeContext context;
    context.deviceFamily = data[0] & 1;
    context.productId = kProducts[data[1] % 8];
    context.firmwareVersion = data[2];
    context.screenCx = (data[0] & 2) ? 100000 : 1024;
    context.screenCy = (data[0] & 4) ? -768 : 768;
    // The report in a buffer of exactly its length, so any read past it is caught.
    const std::vector<std::uint8_t> report(data + 3, data + size);
    qx::device::PenContact contacts[qx::device::kMaxPenContacts];
    qx::device::PenBattery battery;
    const int n = qx::device::DecodePenReport(report.data(), report.size(), contacts, context, &battery);
    if (n < 0 || n > qx::device::kMaxPenContacts) std::abort();
    if (report.size() < 12 && n != 0) std::abort();
    return 0;
}
