#!/usr/bin/env bash
# Prints the preset whose Windows test programs this machine can run under Wine: win32 when
# the kernel executes 32-bit code (wine32 works), otherwise win64 (wine64 runs PE32+ programs).
if /usr/lib/wine/wine --version >/dev/null 2>&1; then echo win32; else echo win64; fi
