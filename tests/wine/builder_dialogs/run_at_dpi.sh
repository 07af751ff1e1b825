#!/usr/bin/env bash
# run_at_dpi.sh <dpi> <run_on_display.sh> <test program> [arguments]: 96 runs in the test run's
# own prefix; any other DPI in a prefix of its own (created on first use), so that the other
# Windows tests running at the same time keep the usual DPI.
set -uo pipefail
dpi="$1"
shift
if [ "$dpi" != 96 ]; then
  here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
  export QH_WINEPREFIX="${QH_BINARY_DIR:?}/wineprefix-${dpi}dpi"
  export WINESERVER=/usr/lib/wine/wineserver
  source "$here/../../../scripts/wine-env.sh"
  "$(qh_wine_loader)" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
  "$(qh_wine_loader)" reg add 'HKCC\Software\Fonts' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
fi
bash "$@"
rc=$?
# The prefix of its own has a server of its own, which need not outlive the run.
[ "$dpi" != 96 ] && /usr/lib/wine/wineserver -k 2>/dev/null
exit $rc
