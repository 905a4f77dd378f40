// Splitting the data of one WM_INPUT message into HID input reports.
// Windows only (KVRawInput.dll and its tests).
#pragma once

#include <windows.h>

#include <climits>
#include <cstddef>

namespace qx::companion {

// `data` holds `size` bytes as GetRawInputData(RID_INPUT) returned them.
// When they are a HID block (RIM_TYPEHID), calls deliver(report, length) for
// each of its dwCount reports of dwSizeHid bytes, but never for bytes past
// `size`: counts that claim more than the block holds are cut to the
// complete reports present. Returns the number of reports delivered; 0 for
// other input types and malformed blocks.
template <class Deliver>
int ForEachHidReport(BYTE* data, std::size_t size, Deliver&& deliver) {
    constexpr std::size_t kReportsAt = offsetof(RAWINPUT, data.hid.bRawData);
    if (!data || size < kReportsAt) return 0;
    const auto* input = reinterpret_cast<const RAWINPUT*>(data);
    if (input->header.dwType != RIM_TYPEHID) return 0;
    const std::size_t reportSize = input->data.hid.dwSizeHid;
    if (reportSize == 0 || reportSize > INT_MAX) return 0;
    std::size_t count = input->data.hid.dwCount;
    const std::size_t present = (size - kReportsAt) / reportSize;
    if (count > present) count = present;
    for (std::size_t i = 0; i < count; ++i) deliver(data + kReportsAt + i * reportSize, static_cast<int>(reportSize));
    return static_cast<int>(count);
}

}  // namespace qx::companion
