#!/usr/bin/env bash
# Refreshes the README's pictures in docs/: runs the end-to-end tests under Wine that photograph
# what a user sees (the builder's three pages, the installer's main pages, the progress window of
# /PASSIVE and the package's properties), cuts each window out of its screenshot (the tests write
# where the window stood beside each picture) and writes it, packed hard, into docs/.
#
# usage: bash scripts/refresh-docs-pictures.sh [--from-screenshots]
# Needs what scripts/install-deps.sh installs (Wine, Xvfb, ImageMagick); builds the native preset
# and the Windows preset the Wine tests run as (scripts/wine-usable.sh) with their tests first.
# --from-screenshots only cuts the pictures again from the screenshots the last run left.
# Ends non-zero, naming them, when pictures are missing or a test failed.
set -uo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

# Which Windows build the tests run as: the PE32+ twin where this machine cannot run 32-bit code.
preset=$(bash scripts/wine-usable.sh) || exit 1
shots="$root/build/$preset/screenshots"
tests_rc=0
if [ "${1:-}" != --from-screenshots ]; then
  bash scripts/build.sh native -DQH_BUILD_TESTS=ON >/dev/null || { echo "refresh-docs-pictures: the native build failed" >&2; exit 1; }
  bash scripts/build.sh "$preset" -DQH_BUILD_TESTS=ON >/dev/null || { echo "refresh-docs-pictures: the $preset build failed" >&2; exit 1; }

  export QH_WINEPREFIX="${QH_WINEPREFIX:-$root/build/wineprefix}"
  source scripts/wine-env.sh
  source scripts/xvfb-env.sh
  qh_start_xvfb || exit 1

  rm -rf "$shots/packsmith_e2e" "$shots/deploy_e2e" "$shots/unattended"
  ctest --preset "$preset" -R '^(packsmith_e2e_tests|deploy_e2e_tests|unattended_wine_tests)$' --timeout 600 \
    --output-on-failure
  tests_rc=$?
fi

# screenshot (folder/name) -> picture in docs/
pictures=(
  "packsmith_e2e/12-details-filled builder-1-details"
  "packsmith_e2e/21-files-filled builder-2-files"
  "packsmith_e2e/31-registry-filled builder-3-registry"
  "deploy_e2e/00-welcome setup-1-welcome"
  "deploy_e2e/01-license setup-2-licence"
  "deploy_e2e/03-type setup-3-type"
  "deploy_e2e/06-summary setup-4-summary"
  "deploy_e2e/08-finished setup-5-finished"
  "unattended/passive-install setup-passive"
  "unattended/package-properties package-properties"
)
mkdir -p docs
missing=()
for entry in "${pictures[@]}"; do
  shot="$shots/${entry% *}" picture="docs/${entry#* }.png"
  if [ ! -s "$shot.png" ] || [ ! -s "$shot.rect" ]; then
    missing+=("${entry% *}")
    continue
  fi
  # The window alone, its metadata dropped, packed hard: flat window colours need no fewer
  # colours to stay at a few KB, and keep every pixel.
  convert "$shot.png" -crop "$(head -n 1 "$shot.rect")" +repage -strip -define png:compression-level=9 "$picture" ||
    missing+=("${entry% *}")
done

du -cb docs/*.png | tail -n 1 | awk '{ printf "docs/: %d bytes of pictures\n", $1 }'
if [ ${#missing[@]} -gt 0 ]; then
  echo "refresh-docs-pictures: no picture from: ${missing[*]} (tests exit code $tests_rc)" >&2
  exit 1
fi
exit "$tests_rc"
