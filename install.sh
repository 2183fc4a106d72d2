#!/usr/bin/env bash
# Fresh Debian 12 machine: install build dependencies, build in Release, install the
# plug-in for the current user (~/.clap, ~/.vst3) and render the built-in demo.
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

if [ -x "$BUILD/tools/q729-render" ]; then
  # Through the installed copy, as a DAW would load it; prints where and what it wrote.
  OUT="$PWD/demo-out.wav"
  echo "Rendering the built-in demo riff through the installed plug-in:"
  "$BUILD/tools/q729-render" --plugin "$HOME/.clap/$NAME.clap" --demo "$OUT"
fi
