#!/usr/bin/env bash
# Installs Debian packages given as arguments (apt-get, through sudo when not root),
# skipping the ones already present so repeated runs stay fast and offline-safe.
set -euo pipefail
missing=()
for p in "$@"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Questions a package asks keep Debian's default answer here (jackd2's realtime limits
# stay as the system has them); the README says how to change them.
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
