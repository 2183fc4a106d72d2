#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it the way dpkg and the hosts see it:
# control fields, and every file in the place where CLAP/VST3 hosts, the desktop and the
# application itself look for it.
#   package_check.sh BUILD_DIR WORK_DIR
set -euo pipefail
BUILD=$1
WORK=$2
rm -rf "$WORK"
mkdir -p "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail "cpack"; }
shopt -s nullglob
debs=("$WORK"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, found ${#debs[@]}"
DEB=${debs[0]}
ARCH=$(dpkg --print-architecture)
[ "$(basename "$DEB")" = "sorvane-q729_1.25_$ARCH.deb" ] || fail "file name $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
dpkg-deb -I "$DEB" >"$WORK/info.txt" || fail "dpkg-deb -I"
[ "$(field Package)" = sorvane-q729 ] || fail "Package: $(field Package)"
[ "$(field Version)" = 1.25 ] || fail "Version: $(field Version)"
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Description)" ] || fail "no Description"
# Dependencies come from the binaries: libc and the libraries the programs link.
DEPENDS=$(field Depends)
for lib in libc6 libcairo2 libx11-6 libjack libsndfile1 libstdc++6; do
  grep -q "$lib" <<<"$DEPENDS" || fail "Depends lacks $lib: $DEPENDS"
done

ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
for f in usr/lib/clap/Sorvane-Q729-II.clap \
         usr/lib/vst3/Sorvane-Q729-II.vst3/Contents/x86_64-linux/Sorvane-Q729-II.so \
         usr/bin/sorvane-q729 usr/bin/q729-render \
         usr/share/applications/sorvane-q729.desktop \
         usr/share/icons/hicolor/48x48/apps/sorvane-q729.png \
         usr/share/icons/hicolor/256x256/apps/sorvane-q729.png; do
  [ -f "$ROOT/$f" ] || fail "missing /$f"
done
for f in usr/bin/sorvane-q729 usr/bin/q729-render; do
  [ -x "$ROOT/$f" ] || fail "/$f is not executable"
done
cmp -s "$ROOT/usr/lib/clap/Sorvane-Q729-II.clap" "$ROOT/usr/lib/vst3/Sorvane-Q729-II.vst3/Contents/x86_64-linux/Sorvane-Q729-II.so" \
  || fail "the VST3 bundle does not hold the CLAP module"
# Nothing outside /usr, and nothing of the build (tests, benchmarks, static libraries).
unexpected=$(cd "$ROOT" && find . -type f | grep -v '^\./usr/\(bin\|lib/clap\|lib/vst3\|share/applications\|share/icons\)/' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"
desktop-file-validate "$ROOT/usr/share/applications/sorvane-q729.desktop" || fail "desktop entry"

# The packaged programs work from where they were unpacked: the renderer loads the packaged
# module, and the application finds it beside itself (it then stops at the missing server).
"$ROOT/usr/bin/q729-render" --plugin "$ROOT/usr/lib/clap/Sorvane-Q729-II.clap" --list >"$WORK/list.txt" \
  || fail "q729-render cannot use the packaged module"
grep -q "Bass" "$WORK/list.txt" || fail "q729-render --list"
set +e
HOME="$WORK/home" JACK_DEFAULT_SERVER=q729-package-check-none "$ROOT/usr/bin/sorvane-q729" --no-gui \
  --state "$WORK/state" 2>"$WORK/app.err"
rc=$?
set -e
[ $rc -eq 1 ] && grep -q "no JACK server is running" "$WORK/app.err" || { cat "$WORK/app.err"; fail "the packaged application did not find its module"; }
echo "package OK: $(basename "$DEB")"
