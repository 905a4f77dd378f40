#!/usr/bin/env bash
# Makes the calibration screen's target sound, res/Calibration.wav: a short
# two-note chime (E6 then A6, each with a soft attack and a decaying tail,
# with a quiet octave overtone), about one second, 22,050 Hz, 16-bit mono
# PCM. The driver plays it from its resources (WAVE 131) for every point
# the pen gave.
#
# The .wav file is committed; the build never runs this script. Run it
# again after changing the sound: tools/make-sound.sh [OUTPUT_FILE]
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out=${1:-$root/res/Calibration.wav}
command -v python3 >/dev/null || { echo "python3 is missing: run tools/setup.sh" >&2; exit 2; }

python3 - "$out" <<'PY'
import math, struct, sys, wave

rate = 22050
length = 1.0
notes = [(0.00, 1318.51), (0.12, 1760.00)]  # start (s), frequency (Hz)

samples = []
for n in range(int(rate * length)):
    t = n / rate
    value = 0.0
    for start, freq in notes:
        u = t - start
        if u < 0:
            continue
        envelope = min(1.0, u / 0.005) * math.exp(-u * 5.0)
        value += envelope * (math.sin(2 * math.pi * freq * u) + 0.25 * math.sin(4 * math.pi * freq * u))
    fade = min(1.0, (length - t) / 0.05)  # no click at the end
    samples.append(int(max(-1.0, min(1.0, value * 0.35 * fade)) * 32767))

with wave.open(sys.argv[1], "wb") as out:
    out.setnchannels(1)
    out.setsampwidth(2)
    out.setframerate(rate)
    out.writeframes(struct.pack("<%dh" % len(samples), *samples))
PY
