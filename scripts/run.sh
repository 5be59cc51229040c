#!/usr/bin/env bash
# The run command: installs what is missing, builds, and starts the host program with the
# arguments given (files to open, --headless, --record ...). Without a display (no $DISPLAY)
# the host writes a picture of each window (quen-NAME.png here; of a demonstration document
# when no file is given), says where, and ends.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUEN_BUILD_TESTS=OFF -DQUEN_BUILD_BENCH=OFF
host=build/bin/quen-wave-editor
if [ -x "$host" ]; then
  exec "$host" "$@"
fi
echo "The host program is not built yet. When it is, this command starts $host"
echo "with the files given (${*:-none}), opening each in an editor window."
