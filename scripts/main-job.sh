#!/usr/bin/env bash
# The README's main command: installs what is needed, builds the shipped programs for Windows
# (dist/win32) and the console tools for Linux (dist/linux), then deploys the example project
# with the Linux console builder into one self-extracting installer and reports where it is, how
# big it is and how long the deployment took.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

fail() {
  echo "main-job: $*" >&2
  exit 1
}

bash scripts/install-deps.sh
bash scripts/build.sh native -DQH_BUILD_TESTS=OFF
bash scripts/build.sh win32 -DQH_BUILD_TESTS=OFF

# The Linux builder deploys with the Windows installer and self-extractor beside it.
for f in setup.exe quillheron.sfx config.txt; do
  [ -f "dist/win32/$f" ] || fail "dist/win32/$f was not built"
  cp -f "dist/win32/$f" dist/linux/
done
echo "=== dist/"
find dist -type f -printf '%p\t%s bytes\n' | sort

packsmithc="$root/dist/linux/packsmithc"
project="$root/examples/acme-notes/acme-notes.qhp"
out="$root/examples/acme-notes/_deployment"
package="$out/acme-notes.exe"
[ -x "$packsmithc" ] || fail "$packsmithc was not built: the console builder is missing"

echo "=== deploying $project"
mkdir -p "$out"
rm -f "$package"   # so that only this run's package can count as the result
start=$(date +%s%N)
rc=0
"$packsmithc" deploy "$project" --mode sfx --out "$out" || rc=$?
end=$(date +%s%N)
[ "$rc" -eq 0 ] || fail "packsmithc deploy failed with exit code $rc"
[ -f "$package" ] || fail "packsmithc reported success but $package is missing"

ms=$(( (end - start) / 1000000 ))
echo "=== installer"
echo "path: $package"
echo "size: $(stat -c %s "$package") bytes"
printf 'deployment took: %d.%03d s\n' $((ms / 1000)) $((ms % 1000))
