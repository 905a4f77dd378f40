// The rules by which KVNetShare.dll reads the shared area, apart from the
// mapping itself so that they are tested without Windows: which fields an
// area's header holds, and whether the sibling's software-calibration flag
// pauses the data reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "companion/KVNetShareArea.h"

namespace qx::companion {

// The three header fields, read before anything else.
struct NetShareHeader {
    std::uint32_t Magic = 0;
    std::uint32_t Version = 0;
    std::uint32_t Size = 0;
};

// The Size a header needs to hold the flag, the flag with its owner, and
// the fields SetDriverHwnd writes.
inline constexpr std::size_t kFlagEnd =
    offsetof(NetShareArea, SoftwareCalibrationHotkey) + sizeof(NetShareArea::SoftwareCalibrationHotkey);
inline constexpr std::size_t kFlagOwnerEnd =
    offsetof(NetShareArea, SoftwareCalibrationProcessStart) + sizeof(NetShareArea::SoftwareCalibrationProcessStart);
inline constexpr std::size_t kDriverFieldsEnd =
    offsetof(NetShareArea, DriverProcessId) + sizeof(NetShareArea::DriverProcessId);

// Whether an area with `header` holds the bytes before `fieldEnd`: its
// creator has written our magic number and a version (a version of 0 is a
// header still being written), and the layout it wrote is at least that
// long. Later versions only add fields, so any version from 1 on will do.
bool AreaHolds(const NetShareHeader& header, std::size_t fieldEnd);

// The process that set the flag, as the area records it (0, 0: not recorded).
struct FlagOwner {
    std::uint32_t processId = 0;
    std::uint64_t startTime = 0;  // creation time, 100 ns units since 1601
    friend bool operator==(const FlagOwner&, const FlagOwner&) = default;
};

// The flag as read from the area, with its header.
struct SoftwareCalibrationFlag {
    NetShareHeader header;
    std::int32_t value = 0;
    FlagOwner owner;
};

// What the system says about a process id now.
enum class ProcessState {
    kRunning,
    kGone,     // no process has this id, or its process has ended
    kUnknown,  // it cannot tell (for example, access is denied)
};
struct ProcessProbe {
    ProcessState state = ProcessState::kUnknown;
    std::uint64_t startTime = 0;  // 0 when not known
};

// Looks processes up by id. Any thread.
class IProcessTable {
public:
    virtual ~IProcessTable() = default;
    virtual ProcessProbe Probe(std::uint32_t processId) = 0;
};

// Whether the data reader pauses for `flag`. Never when the header does not
// hold the flag or the flag is clear. A set flag pauses while the process
// that set it runs: when the area records no owner (a sibling that does
// not record itself) or the system cannot tell, the flag holds as it is; an
// owner that has ended, or whose id now belongs to a later process (another
// creation time), leaves the flag reading as clear. `processes` is asked
// only for a set flag with a recorded owner.
bool PausesDataReader(const SoftwareCalibrationFlag& flag, IProcessTable& processes);

}  // namespace qx::companion
