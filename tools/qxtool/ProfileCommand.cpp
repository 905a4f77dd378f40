/*
 * Implements `qxtool profile`: it reads the file's head, parses it with the calibration profile
 * reader and prints the reading's validity, reason, run fields and fit quality as one JSON line. A
 * file that cannot be opened is not parsed; the reading stays default, with reason "cannot be
 * read". The fit is measured from the run's board points against its targets, limited to the run's
 * point count.
 */
#include "ProfileCommand.h"

#include <cstdio>
#include <memory>
#include <optional>

#include "Json.h"
#include "calibration/CalibrationFit.h"
#include "calibration/ProfileFile.h"
#include "platform/SystemText.h"

namespace qx::tool {

namespace {

// A profile is 344 bytes; reading a little more tells a longer file apart.
constexpr std::size_t kReadLimit = 64 * 1024;

// Reads at most kReadLimit bytes, so a file longer than a profile still reaches ReadProfile with
// its extra length. nullopt means the file could not be opened, which the caller reports
// separately from an empty file.
std::optional<std::string> ReadHead(std::u16string_view path) {
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(platform::OpenFileForRead(path), &std::fclose);
    if (!file) return std::nullopt;
    std::string bytes(kReadLimit, '\0');
    bytes.resize(std::fread(bytes.data(), 1, kReadLimit, file.get()));
    return bytes;
}

void AppendPoints(std::string& out, const calibration::CalibPoints& points) {
    out += '[';
    for (std::size_t k = 0; k < points.size(); ++k) {
        if (k) out += ", ";
        out += '[' + std::to_string(points[k].x) + ", " + std::to_string(points[k].y) + ']';
    }
    out += ']';
}

// Pixels to one decimal place.
std::string Pixels(double value) {
    char text[32];
    // Rounds to one decimal; for example, 2.36 prints as "2.4".
    std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

}  // namespace

int CommandProfile(const std::vector<std::u16string>& args, std::string& problem) {
    if (args.size() != 1 || args[0].empty()) {
        problem = "profile: expects exactly one FILE";
        return 2;
    }
    calibration::ProfileReading reading;
    // The span points into `bytes`, which lives until the end of this if statement, while
    // ReadProfile runs.
    if (const auto bytes = ReadHead(args[0]))
        reading = calibration::ReadProfile(
            std::span(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size()));
    else
        reading.reason = "cannot be read";
    const calibration::CalibrationRunData& run = reading.run;
    std::string out = "{\"valid\": ";
    out += reading.valid ? "true" : "false";
    out += ", \"reason\": ";
    // The reason goes through the UTF-8 overload, so any quote or control character in it is
    // escaped.
    AppendJsonString(out, std::string_view(reading.reason));
    out += ", \"screen\": [" + std::to_string(run.screenCx) + ", " + std::to_string(run.screenCy) + "]";
    out += ", \"count\": " + std::to_string(run.pointCount);
    out += ", \"targets\": ";
    AppendPoints(out, run.targets);
    out += ", \"points\": ";
    AppendPoints(out, run.boardPoints);
    // How far the measured points lie from their least-squares affine fit,
    // in screen pixels; null when they have none (on one line or one spot).
    out += ", \"fit\": ";
    // When MeasureFit finds no fit, the key still appears, as null, so the object always has the
    // same members.
    if (const auto fit = calibration::MeasureFit(run.boardPoints, run.targets, run.pointCount))
        out += "{\"max_px\": " + Pixels(fit->maxPx) + ", \"mean_px\": " + Pixels(fit->meanPx) + "}";
    else
        out += "null";
    out += "}\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return 0;
}

}  // namespace qx::tool
