#!/usr/bin/env bash
# Runs a Windows program under Wine in the project's private prefix; CMake uses it as the
# emulator for cross-built test programs. PE32 programs need wine32 (a kernel that runs 32-bit
# code); PE32+ programs run under wine64.
#   QH_WINEPREFIX  prefix folder (default: build/wineprefix in the source tree)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
exe="$1"
source "$here/wine-env.sh"
pe=$(od -An -tu4 -j60 -N4 "$exe" | tr -d ' ')
machine=$(od -An -tx2 -j$((pe + 4)) -N2 "$exe" | tr -d ' ')
if [ "$machine" = "8664" ]; then
  loader=/usr/lib/wine/wine64
else
  loader=/usr/lib/wine/wine
fi
exec "$loader" "$@"
