#!/usr/bin/env bash
# Installs every Debian package the project needs, as root. Idempotent: when all
# packages are present it only checks and returns.
set -euo pipefail

# wine32 runs the shipped PE32 programs where the kernel executes 32-bit code; wine64 with the
# x86-64 MinGW compilers runs the same tests as a 64-bit build where it does not.
# 7zip, unzip and python3 (with pefile and yaml, readers of the package and the winget
# manifests) are test oracles; zip and nsis are the peers of the benchmarks;
# osslsigncode signs packages (packsmithc --sign), openssl makes the tests' certificate;
# clang with its runtime builds the fuzz targets.
PACKAGES=(
  g++ cmake make ninja-build pkg-config
  googletest libgtest-dev libgmock-dev
  zlib1g-dev libz-mingw-w64-dev lzma-dev libcurl4-openssl-dev
  g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix mingw-w64-tools binutils-mingw-w64-i686
  g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix
  wine wine32 wine64 xvfb xauth x11-utils imagemagick
  7zip unzip zip python3 python3-pefile python3-yaml
  nsis osslsigncode openssl
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $SUDO dpkg --add-architecture i386
fi
echo "install-deps: installing ${missing[*]}"
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
echo "install-deps: done"
