#!/usr/bin/env bash
# lintian on the package the package test built: any error or warning fails; the informational
# and pedantic tags that remain are printed (the README says why each stays).
#   lintian_check.sh WORK_DIR
set -uo pipefail
shopt -s nullglob
debs=("$1"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || { echo "FAIL: no package in $1/out (run Package.DebianPackage first)"; exit 1; }
out=$(lintian --fail-on error,warning --display-info --pedantic "${debs[0]}" 2>&1)
status=$?
grep -v 'running with root privileges' <<<"$out"
[ $status -eq 0 ] || { echo "FAIL: lintian reports errors or warnings (status $status)"; exit 1; }
echo "lintian: no error, no warning"
