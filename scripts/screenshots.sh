#!/usr/bin/env bash
# Makes the README's screenshots from a build of this tree:
#
#   scripts/screenshots.sh [BUILD_DIR]     (default: build/release, the tree ./install.sh builds)
#
# docs/editor.png          the editor (q729-preview, power amp on, a bass line playing)
# docs/editor-presets.png  the preset list open over the editor, a preset loaded
# docs/editor-user-presets.png  the list with a User group, a user preset loaded
# docs/editor-save-preset.png   the save dialog with a name typed into its field
# docs/editor-tuner.png    the tuner open in place of the response plot
# docs/editor-cabinet.png  a cabinet IR loaded through the file browser
# docs/editor-ir-browser.png  the file browser open on a folder of IRs
# docs/editor-hidpi.png    part of the editor on a 192-dpi screen (Xft.dpi: 192), at 2x
# docs/standalone.png      sorvane-q729's window on a JACK server
# docs/editor-in-ardour.png  the editor inside Ardour 7's plug-in window (VST3)
#
# Everything runs on private X servers (Xvfb), a private JACK server on the dummy backend
# and a scratch HOME: the user's desktop, settings and installed plug-ins are neither used
# nor touched. Needs the test packages (./test.sh installs them). About a minute.
set -euo pipefail
cd "$(dirname "$0")/.."
TREE=${1:-build/release}
MODULE="$TREE/Sorvane-Q729-II.clap"
for f in "$MODULE" "$TREE/Sorvane-Q729-II.vst3" "$TREE/tools/q729-preview" "$TREE/tools/sorvane-q729"; do
  [ -e "$f" ] || { echo "screenshots.sh: $f is missing: build $TREE first (./install.sh)" >&2; exit 1; }
done
for tool in Xvfb xrdb xdotool import mogrify jackd jack_wait python3 sox; do
  command -v "$tool" >/dev/null || { echo "screenshots.sh: $tool is missing (./test.sh installs it)" >&2; exit 1; }
done

WORK=$(mktemp -d)
PIDS=()
cleanup() {
  for pid in "${PIDS[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$WORK"
}
trap cleanup EXIT
export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/config" XDG_DATA_HOME="$WORK/data"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_DATA_HOME"
unset GDK_SCALE

# A private X server; Xvfb picks a free display number and writes it to fd 3. Sets DPY.
start_x() {
  : >"$WORK/display"
  # -noreset: resources loaded with xrdb outlive its connection.
  Xvfb -displayfd 3 -screen 0 "$1" -nolisten tcp -noreset 3>"$WORK/display" >/dev/null 2>&1 &
  PIDS+=($!)
  for _ in $(seq 100); do [ -s "$WORK/display" ] && break; sleep 0.05; done
  DPY=":$(head -n1 "$WORK/display")"
  [ "$DPY" != ":" ] || { echo "screenshots.sh: Xvfb did not start" >&2; exit 1; }
}

# The window of a program that has one, once it is mapped (xdotool waits for it).
window_of() { timeout 20 xdotool search --sync --onlyvisible --classname "$1" | head -n1; }

PREVIEW=("$TREE/tools/q729-preview" --module "$MODULE")
start_x 1920x1080x24
export DISPLAY=$DPY
# The clicks land on the first tick, in window pixels of the 1200 x 601 editor.
"${PREVIEW[@]}" --set 11=1 --screenshot docs/editor.png
# The preset name (opens the list), "Motown Flatwound" (loads it), the name again.
"${PREVIEW[@]}" --set 11=1 --click 382,165 --click 300,331 --click 382,165 --screenshot docs/editor-presets.png
# Four user presets made with q729-render in the scratch XDG_DATA_HOME; the list opened,
# "Sunday gig" (the User group's fourth) loaded, the list opened again.
RENDER=("$TREE/tools/q729-render" --plugin "$MODULE" -q)
"${RENDER[@]}" --preset "Motown Flatwound" --set Bass=7 --save-preset "Sunday gig"
"${RENDER[@]}" --preset "Clean Studio DI" --set Treble=6 --save-preset "Studio flats"
"${RENDER[@]}" --preset "Dub / Reggae Sub" --set Middle=3 --save-preset "Dub night"
"${RENDER[@]}" --preset "Fretless Singing Mids" --set Volume=4 --save-preset "Fretless ballad"
"${PREVIEW[@]}" --set 11=1 --click 382,165 --click 800,264 --click 382,165 --screenshot docs/editor-user-presets.png
# SAVE, then a name typed into the field it opens.
"${PREVIEW[@]}" --set 11=1 --click 582,165 --type "Sunday gig at the Crown" --screenshot docs/editor-save-preset.png
# TUNER, then its + button three times (A4 = 443 Hz).
"${PREVIEW[@]}" --set 11=1 --click 486,285 --click 250,546 --click 250,546 --click 250,546 \
  --screenshot docs/editor-tuner.png
# Three stereo IRs in the scratch home, made with sox (decaying, band-limited noise).
mkdir -p "$HOME/IRs"
for ir in "Ampeg 8x10 U87.flac" "Fender 1x15 MD421.aiff" "Mesa 4x12 SM57.wav"; do
  sox -n -r 48000 -c 2 -b 24 "$HOME/IRs/$ir" synth 0.2 pinknoise highpass 70 lowpass 4500 fade l 0 0.2 0.2 vol 0.5
done
# BROWSE, the folder IRs, then a double click on "Fender 1x15 MD421.aiff" (the first of its
# clicks only settles the folder change): it loads and the browser closes.
CABINET_CLICKS=(--click 738,320 --click 300,250 --click 300,272 --click 300,272)
"${PREVIEW[@]}" --set 11=1 "${CABINET_CLICKS[@]}" --screenshot docs/editor-cabinet.png
# The same, then BROWSE again: the browser opens on the IR's folder with the file marked.
"${PREVIEW[@]}" --set 11=1 "${CABINET_CLICKS[@]}" --click 738,320 --screenshot docs/editor-ir-browser.png

# sorvane-q729 on a private JACK server, power amp and speaker on, its settings in WORK.
JACK_NAME="q729-screenshots"
jackd --no-realtime -n "$JACK_NAME" -d dummy -r 48000 -p 256 >"$WORK/jackd.log" 2>&1 &
PIDS+=($!)
JACK_NO_START_SERVER=1 timeout 10 jack_wait -s "$JACK_NAME" -w >/dev/null 2>&1 ||
  { echo "screenshots.sh: jackd did not start:" >&2; cat "$WORK/jackd.log" >&2; exit 1; }
JACK_DEFAULT_SERVER="$JACK_NAME" "$TREE/tools/sorvane-q729" --plugin "$MODULE" --no-connect \
  --state "$WORK/state" --set "Power amp=On" --set "Speaker=On" --set Bass=7 >"$WORK/standalone.log" 2>&1 &
PIDS+=($!)
WIN=$(window_of sorvane-q729) || { cat "$WORK/standalone.log" >&2; exit 1; }
sleep 2  # a few timer ticks: meters, the status line and the response curves
import -window "$WIN" docs/standalone.png

# At 192 dpi: the editor opens at 2x (2400 x 1203); the picture keeps its upper left part.
start_x 3000x1600x24
echo "Xft.dpi: 192" | DISPLAY=$DPY xrdb -merge
DISPLAY=$DPY "${PREVIEW[@]}" --set 11=1 --screenshot "$WORK/hidpi.png"
mogrify -crop 1200x760+0+0 +repage "$WORK/hidpi.png"
cp "$WORK/hidpi.png" docs/editor-hidpi.png

# Inside Ardour's GUI (its own Xvfb), loaded as VST3 from this build.
python3 tests/ardour/ardour_editor.py --work "$WORK/ardour" --bundle "$TREE/Sorvane-Q729-II.vst3" \
  --screenshot docs/editor-in-ardour.png >"$WORK/ardour.log" 2>&1 || { cat "$WORK/ardour.log" >&2; exit 1; }

echo "Wrote docs/editor.png docs/editor-presets.png docs/editor-user-presets.png docs/editor-save-preset.png" \
  "docs/editor-tuner.png docs/editor-cabinet.png docs/editor-ir-browser.png docs/editor-hidpi.png" \
  "docs/standalone.png docs/editor-in-ardour.png from $TREE"
