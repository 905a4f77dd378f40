// qxtool profile FILE: a calibration profile file as the driver reads it.
#pragma once

#include <string>
#include <vector>

namespace qx::tool {

// Prints {"valid": B, "reason": S, "screen": [W, H], "count": N,
// "targets": [[x, y], ... 20], "points": [[x, y], ... 20],
// "fit": {"max_px": N, "mean_px": N}} and returns 0. `fit` is how far the
// first `count` points lie from their least-squares affine fit to the
// targets, in screen pixels to one decimal, or null when they have no
// usable fit.
// `valid` is whether the driver accepts the file's header and length
// (`reason` is then ""); otherwise `reason` says why not, and the fields
// show what the file holds (zeros where it ends). Returns with `problem`
// set on a usage error.
int CommandProfile(const std::vector<std::u16string>& args, std::string& problem);

}  // namespace qx::tool
