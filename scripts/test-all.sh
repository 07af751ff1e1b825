#!/usr/bin/env bash
# The README's test command: installs what is needed, builds every preset and runs every test,
# natively and the Windows build under Wine; ends with a summary line per suite and a total.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

bash scripts/install-deps.sh || exit 1

# Which build the Windows tests run as, decided before anything is built: wine-usable.sh says which
# and why (QH_WINE_PRESET=win32|win64 forces it; a forced preset that cannot run here ends the run
# with the reason).
wine_preset=$(bash scripts/wine-usable.sh) || exit 1
echo "=== windows tests: preset $wine_preset"

summary=()
total_pass=0
total_fail=0

# Runs ctest for a preset with every gtest program writing its results as XML, then counts them.
run_suite() {
  local preset="$1" label="$2" xml="$root/build/$1/gtest-xml"
  rm -rf "$xml"
  mkdir -p "$xml"
  local out="xml:$xml/"
  # Windows programs under Wine see the Unix root as drive Z:.
  [ "$preset" != native ] && out="xml:Z:${xml//\//\\}\\"
  echo "=== $label: ctest --preset $preset"
  GTEST_OUTPUT="$out" ctest --preset "$preset" -j 2 --timeout 1200
  local rc=$?
  local counts
  counts=$(python3 scripts/count-gtest.py "$xml" "$root/build/$1")
  local pass=${counts% *} fail=${counts#* }
  if [ "$rc" -ne 0 ] && [ "$fail" -eq 0 ]; then fail=1; fi  # a program that crashed wrote no XML
  summary+=("$label: $pass passed, $fail failed")
  total_pass=$((total_pass + pass))
  total_fail=$((total_fail + fail))
}

echo "=== build: native"
bash scripts/build.sh native -DQH_BUILD_TESTS=ON || exit 1
echo "=== build: win32 (the shipped PE32 programs)"
bash scripts/build.sh win32 -DQH_BUILD_TESTS=ON || exit 1

if [ "$wine_preset" = win64 ]; then
  echo "=== build: win64 (the PE32+ twin the Windows tests run as here)"
  bash scripts/build.sh win64 -DQH_BUILD_TESTS=ON || exit 1
fi

run_suite native "unit tests (native)"

export QH_WINEPREFIX="$root/build/wineprefix"
source scripts/wine-env.sh
source scripts/xvfb-env.sh
qh_start_xvfb || exit 1
/usr/lib/wine/wineserver -p 2>/dev/null || true   # one server for the whole run
# Start Wine's own services now, with nothing attached to them: started by the first test they
# would inherit its output pipe and ctest would wait for them to end.
"$(qh_wine_loader)" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true
# Wine's background services start with the first program of the session and keep its output
# handles while the server lives; started here without any, they never hold a test's pipe open.
/usr/lib/wine/wine64 cmd /c exit </dev/null >/dev/null 2>&1 || true
run_suite "$wine_preset" "windows tests under wine ($wine_preset)"
/usr/lib/wine/wineserver -k 2>/dev/null || true

echo
echo "=== summary"
for line in "${summary[@]}"; do echo "$line"; done
echo "total: $total_pass passed, $total_fail failed"
[ "$total_fail" -eq 0 ]
