#!/usr/bin/env bash
# Fresh Debian 12 machine: install build dependencies, build in Release, install the
# plug-in for the current user (~/.clap, ~/.vst3), the standalone application (~/.local/bin,
# with its desktop entry and icon in ~/.local/share) and render the built-in demo.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/packages.sh
bash scripts/deps.sh "${BUILD_PACKAGES[@]}"

BUILD=build/release
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQ729_TESTS=OFF -DQ729_BENCH=OFF
cmake --build "$BUILD" -j"$(nproc)"

NAME=Sorvane-Q729-II
install -d "$HOME/.clap" "$HOME/.vst3/$NAME.vst3/Contents/x86_64-linux"
install -m 0755 "$BUILD/$NAME.clap" "$HOME/.clap/$NAME.clap"
install -m 0755 "$BUILD/$NAME.clap" "$HOME/.vst3/$NAME.vst3/Contents/x86_64-linux/$NAME.so"
echo "Installed $HOME/.clap/$NAME.clap"
echo "Installed $HOME/.vst3/$NAME.vst3"

# The standalone application finds the plug-in in ~/.clap. Its desktop entry names the
# program by its full path, since ~/.local/bin is not on every desktop session's PATH.
if [ -x "$BUILD/tools/sorvane-q729" ]; then
  APP="$HOME/.local/bin/sorvane-q729"
  SHARE="${XDG_DATA_HOME:-$HOME/.local/share}"
  install -D -m 0755 "$BUILD/tools/sorvane-q729" "$APP"
  install -d "$SHARE/applications"
  sed "s|^Exec=sorvane-q729|Exec=$APP|" assets/sorvane-q729.desktop >"$SHARE/applications/sorvane-q729.desktop"
  for size in 48 128 256; do
    install -D -m 0644 "assets/icons/sorvane-q729-$size.png" "$SHARE/icons/hicolor/${size}x${size}/apps/sorvane-q729.png"
  done
  if command -v update-desktop-database >/dev/null; then update-desktop-database -q "$SHARE/applications" || true; fi
  echo "Installed $APP (start JACK or PipeWire, then run sorvane-q729 or pick it from the applications menu)"
fi

if [ -x "$BUILD/tools/q729-render" ]; then
  # Through the installed copy, as a DAW would load it; prints where and what it wrote.
  OUT="$PWD/demo-out.wav"
  echo "Rendering the built-in demo riff through the installed plug-in:"
  "$BUILD/tools/q729-render" --plugin "$HOME/.clap/$NAME.clap" --demo "$OUT"
fi
