#!/usr/bin/env bash
# Makes a code-signing certificate (openssl), deploys the example project with the native console
# builder signed with it, checks both signatures (setup.exe inside, the package outside) with
# osslsigncode, then runs the Windows test program on an X display. The program learns the
# outcome from the environment: QH_SIGNED_PACKAGE names the package, QH_SIGN_ERROR says what
# failed, QH_SIGN_SKIP why it could not be tried. The same deployment writes the winget manifests;
# they are read as YAML (Debian's python3-yaml) and QH_WINGET_FIELDS names the fields the test
# compares with a real install.
#
# usage: run_unattended.sh TEST_PROGRAM [gtest arguments...]
# environment (set by ctest): QH_SOURCE_DIR, QH_BINARY_DIR, QH_SETUP_EXE, QH_SFX_MODULE, QH_PACKSMITHC
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source_dir="${QH_SOURCE_DIR:-$(cd "$here/../../.." && pwd)}"
packsmithc="${QH_PACKSMITHC:-$source_dir/build/native/src/tools/packsmithc/packsmithc}"
work="${QH_BINARY_DIR:?QH_BINARY_DIR is not set}/tests/wine/unattended/deployment"
package="$work/out/acme-notes.exe"

unset QH_SIGNED_PACKAGE QH_FAST_PACKAGE QH_SIGN_ERROR QH_SIGN_SKIP QH_WINGET_FIELDS
rm -rf "$work"
mkdir -p "$work/tools" "$work/out" "$work/check"

fail() { export QH_SIGN_ERROR="$1"; }

if [ ! -x "$packsmithc" ]; then
  export QH_SIGN_SKIP="the native console builder $packsmithc is not built (build the native preset first)"
elif ! command -v osslsigncode >/dev/null || ! command -v openssl >/dev/null; then
  export QH_SIGN_SKIP="osslsigncode or openssl is missing (scripts/install-deps.sh installs them)"
else
  cp -f "${QH_SETUP_EXE:?}" "$work/tools/setup.exe"
  cp -f "${QH_SFX_MODULE:?}" "$work/tools/quillheron.sfx"
  cp -f "$source_dir/src/tools/sfx/config.txt" "$work/tools/config.txt"
  # A self-signed code-signing certificate, its password handed over through the environment.
  export QH_TEST_SIGN_PASS="test-pass-$$"
  if ! openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=Crateline Test Signer" \
        -addext "extendedKeyUsage=codeSigning" -keyout "$work/key.pem" -out "$work/cert.pem" \
        >"$work/openssl.log" 2>&1 ||
     ! openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/test.pfx" \
        -passout env:QH_TEST_SIGN_PASS >>"$work/openssl.log" 2>&1; then
    fail "openssl could not make the test certificate: $(tail -n 5 "$work/openssl.log")"
  elif ! "$packsmithc" deploy "$source_dir/examples/acme-notes/acme-notes.qhp" --mode sfx --out "$work/out" \
        --tools "$work/tools" --sign "$work/test.pfx" --sign-pass-env QH_TEST_SIGN_PASS --quiet \
        --winget "$work/winget" --winget-url https://example.org/acme-notes.exe \
        >"$work/packsmithc.log" 2>&1; then
    fail "packsmithc deploy --sign failed: $(tail -n 20 "$work/packsmithc.log")"
  elif [ ! -f "$package" ]; then
    fail "packsmithc deploy made no $package"
  else
    # The signature of the package, then that of the setup.exe it carries.
    verify() { osslsigncode verify -CAfile "$work/cert.pem" -in "$1" >"$work/verify.log" 2>&1; }
    if ! verify "$package"; then
      fail "osslsigncode does not accept the package's signature: $(tail -n 8 "$work/verify.log")"
    elif ! 7zz e -y -o"$work/check" "$package" setup.exe >/dev/null 2>&1 || ! verify "$work/check/setup.exe"; then
      fail "the packed setup.exe is not signed: $(tail -n 8 "$work/verify.log" 2>/dev/null)"
    elif ! /usr/bin/python3 "$here/winget_fields.py" "$work/winget" "$package" >"$work/winget.txt" 2>&1; then
      fail "the winget manifests are not right: $(tail -n 8 "$work/winget.txt")"
    else
      export QH_SIGNED_PACKAGE="$package" QH_WINGET_FIELDS="$work/winget.txt"
      # The same project with the other compression choice (Deflate entries, stored payload),
      # unsigned: its install must give the same bytes.
      mkdir -p "$work/out-fast"
      if "$packsmithc" deploy "$source_dir/examples/acme-notes/acme-notes.qhp" --mode sfx --compression fast \
           --out "$work/out-fast" --tools "$work/tools" --quiet >"$work/packsmithc-fast.log" 2>&1; then
        export QH_FAST_PACKAGE="$work/out-fast/acme-notes.exe"
      fi
    fi
  fi
fi

# A project written as UTF-8 without a byte-order mark, as Linux editors write it, with names
# beyond the ANSI code page: deployed as installation files for the UTF-8 test (QH_UTF8_DEPLOYMENT
# names the folder, QH_UTF8_ERROR says why the deployment failed).
unset QH_UTF8_DEPLOYMENT QH_UTF8_ERROR
utf8="$work/utf8"
if [ -x "$packsmithc" ]; then
  mkdir -p "$utf8/files" "$utf8/out"
  printf 'MZ tool' >"$utf8/files/tool.exe"
  printf 'overview' >"$utf8/files/$(printf '\xc3\x9cbersicht.txt')"
  printf 'japanese' >"$utf8/files/$(printf '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt')"
  name=$(printf 'Caf\xc3\xa9 \xc3\x9cber \xe6\x97\xa5\xe6\x9c\xac')
  {
    printf '[Crateline Project v2.00]\r\nCompany=QhUtf8\r\nProgName=%s\r\nVersion=1.0\r\n' "$name"
    printf 'Logo=\r\nIcon=\r\nAgreement=\r\nFeedback=\r\nGroup=Minimal\r\n'
    printf 'File=Minimal: files\\tool.exe (desktop)\r\n'
    printf 'File=Minimal: files\\%s (copy)\r\n' "$(printf '\xc3\x9cbersicht.txt')"
    printf 'File=Minimal: files\\%s,%s (copy)\r\n' "$(printf '\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e.txt')" \
      "$(printf '\xe6\x97\xa5\xe6\x9c\xac')"
    printf 'Registry=HKEY_CURRENT_USER\\Software\\QhUtf8\\Name= %s (string)\r\n' "$name"
  } >"$utf8/utf8.qhp"
  mkdir -p "$utf8/tools" && cp -f "${QH_SETUP_EXE:?}" "$utf8/tools/setup.exe"
  if "$packsmithc" deploy "$utf8/utf8.qhp" --mode files --out "$utf8/out" --tools "$utf8/tools" \
      >"$utf8/packsmithc.log" 2>&1; then
    export QH_UTF8_DEPLOYMENT="$utf8/out"
  else
    export QH_UTF8_ERROR="packsmithc deploy of the UTF-8 project failed: $(tail -n 20 "$utf8/packsmithc.log")"
  fi
fi

# One project at two versions, deployed as installation files for the upgrade tests
# (QH_VERSIONS_DEPLOYMENT names the folder holding 1.0 and 1.1, QH_VERSIONS_ERROR says what failed):
# 1.1 no longer has dropped.txt.
unset QH_VERSIONS_DEPLOYMENT QH_VERSIONS_ERROR
versions="$work/versions"
if [ -x "$packsmithc" ]; then
  mkdir -p "$versions/files" "$versions/tools" && cp -f "${QH_SETUP_EXE:?}" "$versions/tools/setup.exe"
  for file in tool.exe dropped.txt extras.txt sample.txt; do printf '%s' "$file" >"$versions/files/$file"; done
  for version in 1.0 1.1; do
    mkdir -p "$versions/$version"
    {
      printf '[Crateline Project v2.00]\r\nCompany=QhCo\r\nProgName=QhVersions\r\nVersion=%s\r\n' "$version"
      printf 'Logo=\r\nIcon=\r\nAgreement=\r\nFeedback=\r\nGroup=Minimal\r\nGroup=Extras\r\nGroup=Samples\r\n'
      printf 'File=Minimal: files\\tool.exe (desktop)\r\n'
      [ "$version" = 1.0 ] && printf 'File=Minimal: files\\dropped.txt (copy)\r\n'
      printf 'File=Extras: files\\extras.txt (copy)\r\nFile=Samples: files\\sample.txt (copy)\r\n'
      printf 'Associate=.hidx|tool.exe\r\nAssociate=.hidn|tool.exe\r\n'
    } >"$versions/versions-$version.qhp"
    if ! "$packsmithc" deploy "$versions/versions-$version.qhp" --mode files --out "$versions/$version" \
        --tools "$versions/tools" >"$versions/packsmithc-$version.log" 2>&1; then
      export QH_VERSIONS_ERROR="packsmithc deploy of version $version failed: $(tail -n 20 "$versions/packsmithc-$version.log")"
    fi
  done
  [ -z "${QH_VERSIONS_ERROR:-}" ] && export QH_VERSIONS_DEPLOYMENT="$versions"
fi

exec bash "$source_dir/tests/wine/setup_e2e/run_on_display.sh" "$@"
