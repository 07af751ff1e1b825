# Sourced by the Wine scripts: the private prefix, quiet Wine, no installer prompts and no
# desktop entries for the shortcuts tests create. Creates the prefix once.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
export WINEPREFIX="${QH_WINEPREFIX:-$here/../build/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
qh_wine_loader() {
  if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo /usr/lib/wine/wine; else echo /usr/lib/wine/wine64; fi
}
if [ ! -f "$WINEPREFIX/system.reg" ]; then
  mkdir -p "$WINEPREFIX"
  "$(qh_wine_loader)" wineboot -i >/dev/null 2>&1 || true
  "${WINESERVER:-/usr/lib/wine/wineserver}" -w || true
fi
