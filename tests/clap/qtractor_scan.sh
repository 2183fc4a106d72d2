#!/bin/sh
# A real CLAP host loads the module: qtractor's scanner must list the plug-in with one stereo
# input and output, no MIDI and the parameter count given as the second argument. The scanner prints nothing when loading
# fails, so the exact line is required.
set -eu
scanner=/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan
module="$1"
count="$2"
[ -x "$scanner" ] || { echo "missing $scanner (package qtractor)"; exit 1; }
out=$(echo "CLAP:$module" | QT_QPA_PLATFORM=offscreen timeout 60 "$scanner")
echo "$out"
echo "$out" | grep -q "^CLAP|Sorvane Q729-II Bass Amp|2:2|0:0|$count:0|" || { echo "plug-in line not found"; exit 1; }
