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
"$root/scripts/wine-run.sh" "$@"
