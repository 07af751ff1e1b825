#!/usr/bin/env bash
# Runs a Windows test program under Wine with a drive of 1 MB: a tmpfs mounted for the run and
# mapped into the prefix under a free drive letter, which the program finds in QH_SMALL_DRIVE.
# Ends with 77 (skipped) where this machine cannot mount one.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$here/../../.."
source "$root/scripts/wine-env.sh"

mnt="$(mktemp -d)"
if ! mount -t tmpfs -o size=1m qh-small-drive "$mnt" 2>/dev/null; then
  rmdir "$mnt"
  echo "a tmpfs cannot be mounted here: skipped"
  exit 77
fi
letter=""
for l in q r s t u v w x y; do
  if [ ! -e "$WINEPREFIX/dosdevices/$l:" ] && [ ! -L "$WINEPREFIX/dosdevices/$l:" ]; then letter="$l"; break; fi
done
if [ -z "$letter" ]; then
  umount "$mnt"; rmdir "$mnt"
  echo "no free drive letter in the prefix: skipped"
  exit 77
fi
ln -s "$mnt" "$WINEPREFIX/dosdevices/$letter:"
QH_SMALL_DRIVE="${letter^^}:" "$root/scripts/wine-run.sh" "$@"
rc=$?
rm -f "$WINEPREFIX/dosdevices/$letter:"
umount "$mnt"
rmdir "$mnt"
exit $rc
