// The fit check of a calibration run: a least-squares affine map from the
// measured raw board points to the screen targets, how far each point lies
// from it in screen pixels, and which points are stray touches (a slipped
// pen, a palm, a tap on the wrong cross). OS-free, no state; any thread.
//
// A point is judged against the fit of the other points (leave-one-out), so
// a far-off touch cannot pull the fit toward itself and hide, nor push good
// points out. Strays are taken one at a time, the worst first, each time
// judging the rest without those already taken.
//
// The threshold is kStrayFraction of the targets' extent: 3 %, about 28
// pixels on a 1024 x 768 screen, 55 on 1920 x 1080. Judged against the fit
// of the other eight, a good point still scatters: a corner target carries
// much of its own fit, so its pen scatter shows about 1.5-fold, and the
// affine map cannot follow a projector's keystone. CalibrationFitTest
// simulates 12000 runs (pen scatter 3 mm per axis on an image 1.6 m wide,
// keystone up to 1 % per axis, any board scale, rotation and offset): the
// largest distance of a good point is 2.2 % of the extent, and a touch 8 %
// off (about 2 cm on such a board) is always found, and only it. Pure pen
// scatter of 4 pixels per axis at 1024 wide reaches 2.7 %; keystone
// remaining at 2 % per axis reaches 2.7 % without any scatter. A tap on a
// wrong cross lies half the screen away.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <vector>

#include "calibration/ProfileFile.h"

namespace qx::calibration {

inline constexpr double kStrayFraction = 0.03;

// x' = a x + b y + c, y' = d x + e y + f.
struct AffineMap {
    double a = 0, b = 0, c = 0, d = 0, e = 0, f = 0;
    struct Point {
        double x = 0;
        double y = 0;
    };
    Point Apply(double x, double y) const { return {a * x + b * y + c, d * x + e * y + f}; }
};

// The least-squares affine map taking `from[i]` to `to[i]` for the indices in
// `use`. None when those points coincide or lie on one line (no usable fit),
// or when fewer than three are given.
std::optional<AffineMap> FitAffine(std::span<const CalibPoint> from, std::span<const CalibPoint> to,
                                   std::span<const int> use);

// How good a fit is, in screen pixels.
struct FitAccuracy {
    double maxPx = 0;
    double meanPx = 0;
};

// The result of checking the first `count` measured points against their
// targets.
struct FitCheck {
    // False when the points have no usable fit at all: every point counts
    // as a stray.
    bool usable = false;
    // The stray points, the worst first.
    std::vector<int> strays;
    // The distance of the accepted points from their fit (the fit of the
    // accepted points); zero when unusable.
    FitAccuracy accuracy;
};

// The threshold in screen pixels for `targets`: kStrayFraction of the larger
// side of their bounding box.
double StrayThresholdPx(std::span<const CalibPoint> targets);

// Checks `boardPoints` against `targets` (the first `count` of each, at most
// kProfileSlots). Strays are taken while at least six points remain.
FitCheck CheckFit(const CalibPoints& boardPoints, const CalibPoints& targets, int count);

// The accuracy of the fit of all `count` points (what `qxtool profile`
// reports for a stored run); none without a usable fit.
std::optional<FitAccuracy> MeasureFit(const CalibPoints& boardPoints, const CalibPoints& targets, int count);

// The raw board point that the accepted points (`accepted[i]` true) predict
// for target `slot`: where a touch on it would have landed. None without a
// usable fit of the accepted points.
std::optional<CalibPoint> PredictBoardPoint(const CalibPoints& boardPoints, const CalibPoints& targets, int count,
                                            const std::array<bool, kProfileSlots>& accepted, int slot);

}  // namespace qx::calibration
