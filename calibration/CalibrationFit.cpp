/*
 * Fits least-squares affine maps between measured board points and screen targets, over any chosen
 * subset of slots. `CheckFit` calls `FitAffine` repeatedly to drop strays one at a time, by
 * leaving each point out in turn. It then rates the remaining fit through `Accuracy`. `MeasureFit`
 * rates all points without dropping any. `PredictBoardPoint` fits the map the other way round to
 * estimate a raw board point for a target slot.
 */
#include "calibration/CalibrationFit.h"

#include <algorithm>
#include <cmath>

namespace qx::calibration {

namespace {

// Points whose spread is below a raw unit coincide.
constexpr double kMinSpread = 1.0;
// 1 - r^2 of the points' coordinates below this: they lie on one line.
constexpr double kMinDetRatio = 1e-6;
// Strays are taken while at least this many points remain.
constexpr int kMinRemaining = 6;

double Distance(AffineMap::Point p, const CalibPoint& q) { return std::hypot(p.x - q.x, p.y - q.y); }

// An empty `use` returns the default-constructed accuracy. Otherwise the result holds the largest
// and the mean pixel distance between each mapped board point and its target.
FitAccuracy Accuracy(const AffineMap& map, std::span<const CalibPoint> from, std::span<const CalibPoint> to,
                     std::span<const int> use) {
    FitAccuracy accuracy;
    if (use.empty()) return accuracy;
    double sum = 0;
    for (const int i : use) {
        const auto k = static_cast<std::size_t>(i);
        const double distance = Distance(map.Apply(from[k].x, from[k].y), to[k]);
        accuracy.maxPx = std::max(accuracy.maxPx, distance);
        sum += distance;
    }
    accuracy.meanPx = sum / static_cast<double>(use.size());
    return accuracy;
}

// Keeps every loop over `count` inside the `kProfileSlots`-sized arrays, whatever count the caller
// passes.
int ClampCount(int count) { return std::clamp(count, 0, static_cast<int>(kProfileSlots)); }

}  // namespace

std::optional<AffineMap> FitAffine(std::span<const CalibPoint> from, std::span<const CalibPoint> to,
                                   std::span<const int> use) {
    // Each point gives two equations for the six unknowns, so fewer than three points cannot
    // determine the map.
    if (use.size() < 3) return std::nullopt;
    // Centred sums keep the normal equations well conditioned for raw
    // coordinates in the thousands.
    const auto n = static_cast<double>(use.size());
    double mx = 0, my = 0, mu = 0, mv = 0;
    for (const int i : use) {
        const auto k = static_cast<std::size_t>(i);
        mx += from[k].x;
        my += from[k].y;
        mu += to[k].x;
        mv += to[k].y;
    }
    mx /= n, my /= n, mu /= n, mv /= n;
    double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sxv = 0, syv = 0;
    for (const int i : use) {
        const auto k = static_cast<std::size_t>(i);
        const double x = from[k].x - mx, y = from[k].y - my;
        const double u = to[k].x - mu, v = to[k].y - mv;
        sxx += x * x, sxy += x * y, syy += y * y;
        sxu += x * u, syu += y * u, sxv += x * v, syv += y * v;
    }
    // The mean squared distance from the centroid is below one raw unit squared, so the points are
    // treated as coinciding.
    if (sxx + syy < kMinSpread * kMinSpread * n) return std::nullopt;
    const double det = sxx * syy - sxy * sxy;
    // `det / (sxx * syy)` is 1 - r^2 of the x and y coordinates. The negated test also rejects a
    // NaN determinant.
    if (!(det > kMinDetRatio * sxx * syy)) return std::nullopt;
    AffineMap map;
    // Solves the centred 2x2 normal equations by Cramer's rule, giving u = a x + b y and v = d x +
    // e y.
    map.a = (sxu * syy - syu * sxy) / det;
    map.b = (syu * sxx - sxu * sxy) / det;
    map.d = (sxv * syy - syv * sxy) / det;
    map.e = (syv * sxx - sxv * sxy) / det;
    // Restores the offsets from the means, so the map applies to uncentred coordinates.
    map.c = mu - map.a * mx - map.b * my;
    map.f = mv - map.d * mx - map.e * my;
    return map;
}

// The threshold scales with the larger side of the targets' bounding box. With margin 50 on 1024 x
// 768, the extent is max(924, 668) = 924.
double StrayThresholdPx(std::span<const CalibPoint> targets) {
    if (targets.empty()) return 0;
    auto [minX, maxX] = std::minmax_element(targets.begin(), targets.end(),
                                            [](const CalibPoint& l, const CalibPoint& r) { return l.x < r.x; });
    auto [minY, maxY] = std::minmax_element(targets.begin(), targets.end(),
                                            [](const CalibPoint& l, const CalibPoint& r) { return l.y < r.y; });
    const double extent = std::max(static_cast<double>(maxX->x) - minX->x, static_cast<double>(maxY->y) - minY->y);
    return kStrayFraction * extent;
}

FitCheck CheckFit(const CalibPoints& boardPoints, const CalibPoints& targets, int count) {
    count = ClampCount(count);
    FitCheck check;
    std::vector<int> accepted;
    for (int i = 0; i < count; ++i) accepted.push_back(i);
    // When all points together have no fit, every point is listed as a stray and `usable` stays
    // false.
    const auto all = FitAffine(boardPoints, targets, accepted);
    if (!all) {
        check.strays = accepted;
        return check;
    }
    check.usable = true;
    const double threshold = StrayThresholdPx(std::span(targets).first(static_cast<std::size_t>(count)));
    // Each pass removes at most one point: the one farthest beyond the threshold from a fit of the
    // others. With nine points, at most three are removed before six remain.
    while (static_cast<int>(accepted.size()) > kMinRemaining) {
        int worst = -1;
        // Starting at the threshold means that only a point strictly beyond it can be picked. On
        // equal distances, the earlier index wins.
        double worstDistance = threshold;
        std::vector<int> others;
        for (const int i : accepted) {
            others.clear();
            for (const int j : accepted)
                if (j != i) others.push_back(j);
            // The others on one line judge nothing; the point is judged
            // with them once another stray is gone, or not at all.
            const auto map = FitAffine(boardPoints, targets, others);
            if (!map) continue;
            const auto k = static_cast<std::size_t>(i);
            const double distance = Distance(map->Apply(boardPoints[k].x, boardPoints[k].y), targets[k]);
            if (distance > worstDistance) {
                worstDistance = distance;
                worst = i;
            }
        }
        if (worst < 0) break;
        check.strays.push_back(worst);
        std::erase(accepted, worst);
    }
    // When the remaining points have no fit, `accuracy` keeps its default.
    if (const auto map = FitAffine(boardPoints, targets, accepted))
        check.accuracy = Accuracy(*map, boardPoints, targets, accepted);
    return check;
}

std::optional<FitAccuracy> MeasureFit(const CalibPoints& boardPoints, const CalibPoints& targets, int count) {
    // Unlike `CheckFit`, no strays are removed: every slot below `count` is rated.
    count = ClampCount(count);
    std::vector<int> use;
    for (int i = 0; i < count; ++i) use.push_back(i);
    const auto map = FitAffine(boardPoints, targets, use);
    if (!map) return std::nullopt;
    return Accuracy(*map, boardPoints, targets, use);
}

std::optional<CalibPoint> PredictBoardPoint(const CalibPoints& boardPoints, const CalibPoints& targets, int count,
                                            const std::array<bool, kProfileSlots>& accepted, int slot) {
    count = ClampCount(count);
    if (slot < 0 || slot >= static_cast<int>(kProfileSlots)) return std::nullopt;
    std::vector<int> use;
    for (int i = 0; i < count; ++i)
        if (accepted[static_cast<std::size_t>(i)]) use.push_back(i);
    // The accepted board points must have a fit of their own; the map from
    // the screen to the board is then fitted the other way round.
    if (!FitAffine(boardPoints, targets, use)) return std::nullopt;
    // Fitting from targets to board points gives the screen-to-board map that the slot's target is
    // pushed through.
    const auto map = FitAffine(targets, boardPoints, use);
    if (!map) return std::nullopt;
    const auto& target = targets[static_cast<std::size_t>(slot)];
    const AffineMap::Point raw = map->Apply(target.x, target.y);
    constexpr double kLimit = 2147483647.0;
    // Rejects NaN and results too large for 32 bits before `lround`, which rounds halves away from
    // zero.
    if (!(std::fabs(raw.x) < kLimit && std::fabs(raw.y) < kLimit)) return std::nullopt;
    return CalibPoint{static_cast<std::int32_t>(std::lround(raw.x)), static_cast<std::int32_t>(std::lround(raw.y))};
}

}  // namespace qx::calibration
