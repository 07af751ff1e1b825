#!/usr/bin/env bash
# Deploys the example project with the native console builder into a scratch folder, with the
# setup.exe and self-extractor of the Windows build under test as its tools, then runs the
# Windows test program (which starts the package and walks the installer) on an X display.
# The test program learns the outcome from the environment: QH_DEPLOY_PACKAGE names the package,
# QH_DEPLOY_ERROR says why the deployment failed, QH_DEPLOY_SKIP why it could not be tried.
#
# usage: run_deploy_e2e.sh TEST_PROGRAM [gtest arguments...]
# environment (set by ctest): QH_SOURCE_DIR, QH_BINARY_DIR, QH_SETUP_EXE, QH_SFX_MODULE,
#                             QH_PACKSMITHC (the native console builder)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="${QH_SOURCE_DIR:-$(cd "$here/../../.." && pwd)}"
packsmithc="${QH_PACKSMITHC:-$source_dir/build/native/src/tools/packsmithc/packsmithc}"
work="${QH_BINARY_DIR:?QH_BINARY_DIR is not set}/tests/wine/deploy_e2e/deployment"
package="$work/out/acme-notes.exe"

unset QH_DEPLOY_PACKAGE QH_DEPLOY_ERROR QH_DEPLOY_SKIP
rm -rf "$work"
mkdir -p "$work/tools" "$work/out"

if [ ! -x "$packsmithc" ]; then
  export QH_DEPLOY_SKIP="the native console builder $packsmithc is not built (build the native preset first)"
else
  # The same build's programs: a package must never mix an installer from another build.
  cp -f "${QH_SETUP_EXE:?}" "$work/tools/setup.exe"
  cp -f "${QH_SFX_MODULE:?}" "$work/tools/quillheron.sfx"
  cp -f "$source_dir/src/tools/sfx/config.txt" "$work/tools/config.txt"
  "$packsmithc" deploy "$source_dir/examples/acme-notes/acme-notes.qhp" --mode sfx \
    --out "$work/out" --tools "$work/tools" --quiet >"$work/packsmithc.log" 2>&1
  rc=$?
  if [ "$rc" -ne 0 ]; then
    export QH_DEPLOY_ERROR="packsmithc deploy ended with exit code $rc:
$(tail -n 20 "$work/packsmithc.log")"
  elif [ ! -f "$package" ]; then
    export QH_DEPLOY_ERROR="packsmithc deploy ended with exit code 0 but made no $package:
$(tail -n 20 "$work/packsmithc.log")"
  else
    export QH_DEPLOY_PACKAGE="$package"
  fi
fi

exec bash "$source_dir/tests/wine/setup_e2e/run_on_display.sh" "$@"
