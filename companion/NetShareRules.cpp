/*
 * Applies the area rules declared alongside: AreaHolds decides which fields a header may be read
 * for, and PausesDataReader asks the process table only about a set flag whose owner is recorded.
 */
#include "companion/NetShareRules.h"

namespace qx::companion {

bool AreaHolds(const NetShareHeader& header, std::size_t fieldEnd) {
    return header.Magic == kNetShareMagic && header.Version >= 1 && header.Size >= fieldEnd;
}

bool PausesDataReader(const SoftwareCalibrationFlag& flag, IProcessTable& processes) {
    if (!AreaHolds(flag.header, kFlagEnd) || flag.value == 0) return false;
    // An older layout that ends before the owner fields, or a setter that wrote no process id,
    // leaves a set flag in force.
    if (!AreaHolds(flag.header, kFlagOwnerEnd) || flag.owner.processId == 0) return true;
    const ProcessProbe probe = processes.Probe(flag.owner.processId);
    switch (probe.state) {
        case ProcessState::kGone:
            return false;
        case ProcessState::kUnknown:
            return true;
        case ProcessState::kRunning:
            // Process ids are reused: a different creation time is another
            // process under the owner's old id.
            return flag.owner.startTime == 0 || probe.startTime == 0 || probe.startTime == flag.owner.startTime;
    }
    return true;
}

}  // namespace qx::companion
