#!/usr/bin/env bash
# Runs a Windows test program under Wine on an X display: the one the test run provides, or an
# Xvfb of its own when there is none (a ctest started by hand).
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../../.."
if [ -z "${DISPLAY:-}" ]; then
  source "$root/scripts/xvfb-env.sh"
  qh_start_xvfb || exit 1
fi
# Wine's background services start with the first program of a server session and keep that
# program's output open for as long as the server lives (for ever, when it is kept up for a
# whole test run), so ctest would wait on them. Start them here with no output to keep.
source "$root/scripts/wine-env.sh"
if [ -x /usr/lib/wine/wine64 ]; then loader=/usr/lib/wine/wine64; else loader=/usr/lib/wine/wine; fi
"$loader" cmd /c exit </dev/null >/dev/null 2>&1 || true
"$root/scripts/wine-run.sh" "$@"
