// The fit check: the affine fit, the stray touch found (and only it), no fit
// for points on a line, and the threshold against simulated runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "calibration/CalibrationCommands.h"
#include "calibration/CalibrationFit.h"

namespace qx::calibration {
namespace {

// A board seen from the screen: a pixel-to-raw scale, a small rotation, an
// offset, and a projector's keystone (a projective term in coordinates
// normalised to -1 .. 1), as a real projection onto a board is.
struct SimBoard {
    double scale = 4.0;
    double angle = 0.0;
    double offsetX = 300, offsetY = 200;
    double keystoneX = 0, keystoneY = 0;
    int screenCx = 1024, screenCy = 768;

    CalibPoint ToRaw(double x, double y) const {
        const double nx = 2 * x / screenCx - 1, ny = 2 * y / screenCy - 1;
        const double w = 1 + keystoneX * nx + keystoneY * ny;
        const double px = (nx / w + 1) * screenCx / 2, py = (ny / w + 1) * screenCy / 2;
        const double rx = scale * (std::cos(angle) * px - std::sin(angle) * py) + offsetX;
        const double ry = scale * (std::sin(angle) * px + std::cos(angle) * py) + offsetY;
        return {static_cast<std::int32_t>(std::lround(rx)), static_cast<std::int32_t>(std::lround(ry))};
    }
};

CalibPoints Touch(const SimBoard& board, const CalibPoints& targets) {
    CalibPoints raw{};
    for (std::size_t i = 0; i < kCalibPointCount; ++i) raw[i] = board.ToRaw(targets[i].x, targets[i].y);
    return raw;
}

TEST(CalibrationFit, ExactPointsFitWithoutErrorAndPredictTheirOwnTouch) {
    const SimBoard board{.scale = 3.5, .angle = 0.02, .offsetX = 180, .offsetY = 95};
    const CalibPoints targets = ComputeTargets(1024, 768, 50);
    const CalibPoints raw = Touch(board, targets);
    const FitCheck check = CheckFit(raw, targets, kCalibPointCount);
    ASSERT_TRUE(check.usable);
    EXPECT_TRUE(check.strays.empty());
    EXPECT_LT(check.accuracy.maxPx, 0.5);  // the raw points are rounded to whole units
    std::array<bool, kProfileSlots> accepted{};
    accepted.fill(true);
    accepted[4] = false;
    const auto predicted = PredictBoardPoint(raw, targets, kCalibPointCount, accepted, 4);
    ASSERT_TRUE(predicted);
    EXPECT_NEAR(predicted->x, raw[4].x, 1);
    EXPECT_NEAR(predicted->y, raw[4].y, 1);
}

TEST(CalibrationFit, OnePointMovedFarIsFoundAndNoOther) {
    const CalibPoints targets = ComputeTargets(1024, 768, 50);
    std::mt19937 random(7);
    std::normal_distribution<double> scatter(0.0, 2.0);
    for (int slot = 0; slot < kCalibPointCount; ++slot) {
        SCOPED_TRACE(slot);
        SimBoard board{.keystoneY = 0.01};
        CalibPoints raw{};
        for (std::size_t i = 0; i < kCalibPointCount; ++i)
            raw[i] = board.ToRaw(targets[i].x + scatter(random), targets[i].y + scatter(random));
        // A tap on the neighbouring cross's side: 60 pixels off.
        raw[static_cast<std::size_t>(slot)] = board.ToRaw(targets[static_cast<std::size_t>(slot)].x + 60 - 120 * (slot > 5),
                                                          targets[static_cast<std::size_t>(slot)].y);
        const FitCheck check = CheckFit(raw, targets, kCalibPointCount);
        ASSERT_TRUE(check.usable);
        EXPECT_EQ(check.strays, std::vector<int>{slot});
        EXPECT_LT(check.accuracy.maxPx, 15.0);  // the fit of the others is good again
    }
}

TEST(CalibrationFit, PointsOnOneLineOrOnOneSpotHaveNoFit) {
    const CalibPoints targets = ComputeTargets(1024, 768, 50);
    CalibPoints line{}, spot{};
    for (std::size_t i = 0; i < kCalibPointCount; ++i) {
        line[i] = {static_cast<std::int32_t>(100 + 200 * i), static_cast<std::int32_t>(50 + 100 * i)};
        spot[i] = {2000, 1500};
    }
    for (const CalibPoints& raw : {line, spot}) {
        const FitCheck check = CheckFit(raw, targets, kCalibPointCount);
        EXPECT_FALSE(check.usable);
        EXPECT_EQ(check.strays.size(), static_cast<std::size_t>(kCalibPointCount));
        EXPECT_FALSE(MeasureFit(raw, targets, kCalibPointCount));
    }
    std::array<bool, kProfileSlots> accepted{};
    accepted.fill(true);
    EXPECT_FALSE(PredictBoardPoint(line, targets, kCalibPointCount, accepted, 0));
}

TEST(CalibrationFit, TwoTouchesOnOneSpotLeaveTheDoubledPointAStray) {
    const SimBoard board;
    const CalibPoints targets = ComputeTargets(1024, 768, 50);
    CalibPoints raw = Touch(board, targets);
    raw[5] = raw[4];  // the centre cross touched twice
    const FitCheck check = CheckFit(raw, targets, kCalibPointCount);
    ASSERT_TRUE(check.usable);
    ASSERT_EQ(check.strays.size(), 1u);
    EXPECT_TRUE(check.strays[0] == 5 || check.strays[0] == 4);
}

// The threshold against runs a person makes: the pen lands with a scatter
// of 3 mm per axis on an image 1.6 m wide (about 2 pixels at 1024, 3.6 at
// 1920), the projector keeps a keystone of up to 1 % per axis (opposite
// edges differ by up to 2 %), the board any scale, rotation and offset. No
// good run is flagged, and a touch 8 % of the extent off (about 2 cm on the
// board for a 1024 x 768 image) is always found, and only it.
TEST(CalibrationFit, ThresholdPassesNoisyRunsAndCatchesStrays) {
    struct Screen {
        int cx, cy;
    };
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    double worstGoodFraction = 0;
    for (const Screen screen : {Screen{1024, 768}, Screen{1920, 1080}, Screen{1280, 800}}) {
        const CalibPoints targets = ComputeTargets(screen.cx, screen.cy, 50);
        const double extent = std::max(screen.cx, screen.cy) - 100.0;
        std::normal_distribution<double> scatter(0.0, 3.0 * screen.cx / 1600.0);
        for (int run = 0; run < 4000; ++run) {
            SimBoard board{.scale = 4.0 + 3.0 * unit(random),
                           .angle = 0.05 * unit(random),
                           .offsetX = 500 * unit(random),
                           .offsetY = 500 * unit(random),
                           .keystoneX = 0.01 * unit(random),
                           .keystoneY = 0.01 * unit(random),
                           .screenCx = screen.cx,
                           .screenCy = screen.cy};
            CalibPoints raw{};
            for (std::size_t i = 0; i < kCalibPointCount; ++i)
                raw[i] = board.ToRaw(targets[i].x + scatter(random), targets[i].y + scatter(random));
            FitCheck check = CheckFit(raw, targets, kCalibPointCount);
            ASSERT_TRUE(check.usable);
            EXPECT_TRUE(check.strays.empty()) << screen.cx << " run " << run;
            // The largest leave-one-out distance of the good run.
            for (int i = 0; i < kCalibPointCount; ++i) {
                std::vector<int> others;
                for (int j = 0; j < kCalibPointCount; ++j)
                    if (j != i) others.push_back(j);
                const auto map = FitAffine(raw, targets, others);
                ASSERT_TRUE(map);
                const auto& p = raw[static_cast<std::size_t>(i)];
                const auto q = map->Apply(p.x, p.y);
                const auto& t = targets[static_cast<std::size_t>(i)];
                worstGoodFraction = std::max(worstGoodFraction, std::hypot(q.x - t.x, q.y - t.y) / extent);
            }
            const int slot = run % kCalibPointCount;
            const double angle = 3.14159265 * unit(random);
            const auto& t = targets[static_cast<std::size_t>(slot)];
            raw[static_cast<std::size_t>(slot)] =
                board.ToRaw(t.x + 0.08 * extent * std::cos(angle), t.y + 0.08 * extent * std::sin(angle));
            check = CheckFit(raw, targets, kCalibPointCount);
            EXPECT_EQ(check.strays, std::vector<int>{slot}) << screen.cx << " run " << run;
        }
    }
    RecordProperty("worst_good_fraction", std::to_string(worstGoodFraction));
    std::printf("largest leave-one-out distance of a good run: %.4f of the extent\n", worstGoodFraction);
    EXPECT_LT(worstGoodFraction, kStrayFraction);
}

}  // namespace
}  // namespace qx::calibration
