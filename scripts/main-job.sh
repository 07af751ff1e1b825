#!/usr/bin/env bash
# The README's main command: installs what is needed, builds the shipped programs for Windows
# (dist/win32) and the console tools for Linux (dist/linux), and lists what was built.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh native -DQH_BUILD_TESTS=OFF
bash scripts/build.sh win32 -DQH_BUILD_TESTS=OFF
# The Linux builder deploys with the Windows installer and self-extractor beside it.
for f in setup.exe quillheron.sfx; do
  [ -f "dist/win32/$f" ] && cp -f "dist/win32/$f" dist/linux/
done
echo "=== dist/"
find dist -type f -printf '%p\t%s bytes\n' 2>/dev/null | sort || echo "(nothing yet)"
