#!/usr/bin/env bash
# Prints the preset whose Windows test programs this machine runs under Wine, and on stderr
# which one was taken and why:
#   win32  the shipped PE32 programs under wine32 (needs a kernel that executes 32-bit code)
#   win64  the PE32+ twin of the same sources under wine64, where 32-bit code cannot run
# QH_WINE_PRESET=win32|win64 forces the choice; a forced preset that cannot run here fails
# with the reason instead of quietly testing the other build.
wine32=/usr/lib/wine/wine
wine64=/usr/lib/wine/wine64

say() { echo "wine-usable: $*" >&2; }

# Empty when the loader starts; otherwise why it does not.
why_not() {
  local loader="$1" out rc
  [ -x "$loader" ] || { echo "$loader is not installed"; return; }
  out=$("$loader" --version 2>&1)
  rc=$?
  [ "$rc" -eq 0 ] && return
  out="${out##*: }"  # the system's reason, without the shell's prefix
  case "$out" in
    *"Exec format error"*) echo "this kernel does not execute 32-bit code ($loader: $out)" ;;
    *) echo "$loader does not start (exit code $rc): $out" ;;
  esac
}

case "${QH_WINE_PRESET:-}" in
  win32)
    reason=$(why_not "$wine32")
    if [ -n "$reason" ]; then
      echo "wine32 cannot start here: $reason" >&2
      exit 1
    fi
    say "win32 (forced by QH_WINE_PRESET): the PE32 programs run under wine32"
    echo win32 ;;
  win64)
    reason=$(why_not "$wine64")
    if [ -n "$reason" ]; then
      echo "wine64 cannot start here: $reason" >&2
      exit 1
    fi
    say "win64 (forced by QH_WINE_PRESET): the PE32+ twin runs under wine64"
    echo win64 ;;
  "")
    reason=$(why_not "$wine32")
    if [ -z "$reason" ]; then
      say "win32: wine32 starts here, so the shipped PE32 programs are tested"
      echo win32
    else
      say "win64: wine32 cannot start here: $reason; so the PE32+ twin of the same sources runs under wine64"
      echo win64
    fi ;;
  *)
    echo "QH_WINE_PRESET=$QH_WINE_PRESET: expected win32 or win64" >&2
    exit 1 ;;
esac
