#!/usr/bin/env bash
# Builds the Windows driver and runs it under Wine.
# For now the driver executable is not part of the build yet: this builds
# the Windows configuration (the core and qxtool.exe), installs it into
# build/windows/install, shows qxtool.exe reading a file under Wine, and stops.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j2
cmake --install build/windows --prefix build/windows/install >/dev/null
sample=build/windows/install/sample.xml
printf '<?xml version="1.0" encoding="UTF-8"?>\n<Device><Item vid="0x1234" pid="0xD214" type="1"/></Device>\n' > "$sample"
echo "qxtool.exe xml sample.xml --attr vid:"
bash tools/wine-run.sh build/windows/install/qxtool.exe xml "$sample" --attr vid
echo
echo "Built into build/windows/install. The driver itself (QXHotkey.exe) is not built yet; this stops here."
