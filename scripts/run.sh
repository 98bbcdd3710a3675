#!/usr/bin/env bash
# The main job: builds what it needs, writes a demo programme, and lets the plug-in
# measure it, match its gain to the target and render the normalised output.
#   scripts/run.sh [INPUT.wav] [plugin-host options...]   (default: a generated 30 s demo at -30 LUFS)
# Options go to plugin-host as they are, the plug-in's settings among them:
#   scripts/run.sh talk.wav --set "Target Level=-14" --set "Measurement Mode=Dialog"
# Environment: BUILD_DIR (default build/), OUT_DIR (default $BUILD_DIR/demo).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${OUT_DIR:-$build/demo}"

BUILD_DIR="$build" "$root/scripts/build.sh" --target Quelvarin3 plugin-host audio-tool >/dev/null

host="$build/bin/plugin-host"
tool="$build/bin/audio-tool"
mkdir -p "$out"
input=""
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  input="$1"
  shift
fi
if [ -z "$input" ]; then
  input="$out/demo.wav"
  "$tool" demo "$input" -30
fi
output="$out/$(basename "${input%.*}")-normalised.wav"

value() { sed -n "s/^$1: //p" | head -n 1; }

echo "Input: $input"
"$tool" measure "$input" | sed 's/^/  libebur128 /'

# Measure -> Gain Match -> render, all inside the plug-in, as a user would do it in a DAW.
report="$("$host" --plugin "$build/Quelvarin3.vst3" --match --info --compensate-latency "$@" "$input" "$output")"
target="$(value "param Target Level" <<<"$report")"
gain="$(value "reported Match Gain" <<<"$report")"
latency="$(value "latency" <<<"$report")"
mode="$(value "param Measurement Mode" <<<"$report")"

echo "Plug-in (Quelvarin3 through plugin-host):"
echo "  measurement mode: $mode, target level: $target LUFS, latency: $latency samples"
if [ -n "$gain" ]; then
  measured="$(awk -v t="$target" -v g="$gain" 'BEGIN { printf "%.1f", t - g }')"
  echo "  measured loudness: $measured LUFS"
  echo "  match gain: $gain LU"
else
  echo "  the plug-in reported no match gain (nothing measured above its gate)"
fi

echo "Output: $output"
"$tool" measure "$output" | sed 's/^/  libebur128 /'
