#!/usr/bin/env bash
# Builds the Debian package from a built tree and checks it the way dpkg and the hosts see it:
# control fields, and every file in the place where CLAP/VST3 hosts, the desktop and the
# application itself look for it. Leaves the package in WORK_DIR/out for the lintian test.
#   package_check.sh BUILD_DIR WORK_DIR VERSION
set -euo pipefail
BUILD=$1
WORK=$2
VERSION=$3
rm -rf "$WORK"
mkdir -p "$WORK"
fail() { echo "FAIL: $*" >&2; exit 1; }

cpack --config "$BUILD/CPackConfig.cmake" -B "$WORK/out" >"$WORK/cpack.log" 2>&1 || { cat "$WORK/cpack.log"; fail "cpack"; }
shopt -s nullglob
debs=("$WORK"/out/*.deb)
[ ${#debs[@]} -eq 1 ] || fail "expected one .deb, found ${#debs[@]}"
DEB=${debs[0]}
ARCH=$(dpkg --print-architecture)
[ "$(basename "$DEB")" = "sorvane-q729_${VERSION}_$ARCH.deb" ] || fail "file name $(basename "$DEB")"

field() { dpkg-deb -f "$DEB" "$1"; }
dpkg-deb -I "$DEB" >"$WORK/info.txt" || fail "dpkg-deb -I"
[ "$(field Package)" = sorvane-q729 ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$VERSION" ] || fail "Version: $(field Version)"
# No placeholder contact, and the vendor as hosts show it.
case "$(field Maintainer)" in *"<"*@*.*">"*) ;; *) fail "Maintainer: $(field Maintainer)";; esac
case "$(field Maintainer)" in *info@*|*.invalid*) fail "placeholder Maintainer: $(field Maintainer)";; esac
[ "$(field Architecture)" = "$ARCH" ] || fail "Architecture: $(field Architecture)"
[ -n "$(field Description)" ] || fail "no Description"
# Dependencies come from the binaries: libc and the libraries the programs and the module link.
DEPENDS=$(field Depends)
for lib in libc6 libcairo2 libx11-6 libjack libsndfile1 libsamplerate0 libfftw3-single3 libstdc++6; do
  grep -q "$lib" <<<"$DEPENDS" || fail "Depends lacks $lib: $DEPENDS"
done

ROOT="$WORK/root"
dpkg -x "$DEB" "$ROOT"
CLAP=usr/lib/clap/Sorvane-Q729-II.clap
VST3_SO=usr/lib/vst3/Sorvane-Q729-II.vst3/Contents/x86_64-linux/Sorvane-Q729-II.so
for f in $CLAP $VST3_SO \
         usr/bin/sorvane-q729 usr/bin/q729-render \
         usr/share/man/man1/sorvane-q729.1.gz usr/share/man/man1/q729-render.1.gz \
         usr/share/doc/sorvane-q729/copyright usr/share/doc/sorvane-q729/changelog.gz \
         usr/share/applications/sorvane-q729.desktop \
         usr/share/icons/hicolor/48x48/apps/sorvane-q729.png \
         usr/share/icons/hicolor/256x256/apps/sorvane-q729.png; do
  [ -f "$ROOT/$f" ] || fail "missing /$f"
done
for f in usr/bin/sorvane-q729 usr/bin/q729-render; do
  [ -x "$ROOT/$f" ] || fail "/$f is not executable"
done
# The module once: the bundle's .so is a relative link to the CLAP file, so it stays right
# wherever the tree is unpacked.
[ -f "$ROOT/$CLAP" ] && [ ! -L "$ROOT/$CLAP" ] || fail "/$CLAP is not a plain file"
[ -L "$ROOT/$VST3_SO" ] && [ "$(readlink "$ROOT/$VST3_SO")" = "../../../../clap/Sorvane-Q729-II.clap" ] \
  || fail "/$VST3_SO is not the relative link to the CLAP file"
[ "$(cd "$ROOT" && find . -name '*.clap' -o -name '*.so' -type f | wc -l)" -eq 1 ] || fail "more than one module file"
# Nothing outside /usr, and nothing of the build (tests, benchmarks, static libraries).
unexpected=$(cd "$ROOT" && find . -type f -o -type l | grep -v '^\./usr/\(bin\|lib/clap\|lib/vst3\|share/applications\|share/icons\|share/man/man1\|share/doc/sorvane-q729\)/' || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"
# The changelog's newest entry is this version; the copyright file names the licence.
[ "$(zcat "$ROOT/usr/share/doc/sorvane-q729/changelog.gz" | head -1)" = "sorvane-q729 ($VERSION) unstable; urgency=medium" ] \
  || fail "changelog.gz does not start with $VERSION"
grep -q "^License: GPL-3.0+" "$ROOT/usr/share/doc/sorvane-q729/copyright" || fail "copyright names no licence"
desktop-file-validate "$ROOT/usr/share/applications/sorvane-q729.desktop" || fail "desktop entry"

# The packaged programs work from where they were unpacked, for a user with no copy of the
# plug-in of their own (an empty HOME) and for one with a stale copy in ~/.clap: both load the
# module beside the program.
for home in empty stale; do
  mkdir -p "$WORK/$home/.clap"
  [ $home = stale ] && printf 'an old copy\n' >"$WORK/$home/.clap/Sorvane-Q729-II.clap"
  HOME="$WORK/$home" "$ROOT/usr/bin/q729-render" --verbose --list >"$WORK/list.txt" 2>"$WORK/render.err" \
    || { cat "$WORK/render.err"; fail "the packaged q729-render cannot find the packaged module ($home HOME)"; }
  grep -qx "q729-render: loaded $ROOT/$CLAP (Sorvane Q729-II Bass Amp $VERSION)" "$WORK/render.err" \
    || { cat "$WORK/render.err"; fail "q729-render loaded another module ($home HOME)"; }
  grep -q "Bass" "$WORK/list.txt" || fail "q729-render --list"
done
for program in q729-render sorvane-q729; do
  [ "$("$ROOT/usr/bin/$program" --version)" = "$program $VERSION" ] || fail "$program --version"
done
# The module through the bundle's link: as a CLAP file, and as a VST3 module in Ardour's scanner
# (the VST3 entry finds its own file through the loader, here the link's path).
"$ROOT/usr/bin/q729-render" --plugin "$ROOT/$VST3_SO" --list >/dev/null || fail "the module does not load through the link"
SCANNER=/usr/lib/ardour7/ardour-vst3-scanner
if [ -x "$SCANNER" ]; then
  touch -h -d '-1 min' "$ROOT/$CLAP" "$ROOT/$VST3_SO"  # the scanner distrusts files of this second
  mkdir -p "$WORK/scan"
  env -u DISPLAY HOME="$WORK/scan" XDG_CACHE_HOME="$WORK/scan/cache" XDG_CONFIG_HOME="$WORK/scan/config" \
    LD_LIBRARY_PATH=/usr/lib/ardour7 "$SCANNER" -f "$ROOT/usr/lib/vst3/Sorvane-Q729-II.vst3" >"$WORK/scan.log" 2>&1 || true
  grep -q "Found Plugin" "$WORK/scan.log" || { cat "$WORK/scan.log"; fail "Ardour's scanner did not find the packaged VST3"; }
  grep -rqs 'vendor="brenlow"' "$WORK/scan/cache" || { cat "$WORK/scan.log"; fail "Ardour's scan cache lacks the plug-in"; }
fi
set +e
HOME="$WORK/home" JACK_DEFAULT_SERVER=q729-package-check-none "$ROOT/usr/bin/sorvane-q729" --no-gui \
  --state "$WORK/state" 2>"$WORK/app.err"
rc=$?
set -e
[ $rc -eq 1 ] && grep -q "no JACK server is running" "$WORK/app.err" || { cat "$WORK/app.err"; fail "the packaged application did not find its module"; }
echo "package OK: $(basename "$DEB")"
