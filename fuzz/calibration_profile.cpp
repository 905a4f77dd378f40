// Arbitrary bytes as a calibration profile: an accepted one serializes back
// to its own first 344 bytes, a refused one always says why, and the
// commands built from whatever it holds keep their frame.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "calibration/CalibrationCommands.h"
#include "calibration/ProfileFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qx::calibration;
    const ProfileReading reading = ReadProfile(std::span(data, size));
    if (reading.valid) {
        const auto bytes = SerializeProfile(reading.run);
        if (!std::equal(bytes.begin(), bytes.end(), data)) std::abort();
    } else if (reading.reason.empty()) {
        std::abort();
    }
    const CalibrationRunData& run = reading.run;
    for (const CalibCommand& c : {StartCommand(run.screenCx, run.screenCy, run.pointCount, run.targets),
                                  FinishCommand(run.screenCx, run.screenCy, run.pointCount, run.boardPoints)}) {
        if (c[0] != 0x08 || c[63] != 0x55) std::abort();
    }
    (void)ComputeWhiteboardSize(run.boardPoints, run.screenCx, run.screenCy);
    return 0;
}
