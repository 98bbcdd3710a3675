#!/usr/bin/env bash
# The main job: builds what it needs, writes a demo programme, and lets the plug-in
# measure it, match its gain to the target and render the normalised output.
#   scripts/run.sh [INPUT.wav]      (default: a generated 30 s demo at -30 LUFS)
# Environment: BUILD_DIR (default build/), OUT_DIR (default $BUILD_DIR/demo).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
out="${OUT_DIR:-$build/demo}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" --target Quelvarin3 plugin-host audio-tool >/dev/null

host="$build/bin/plugin-host"
tool="$build/bin/audio-tool"
mkdir -p "$out"
input="${1:-$out/demo.wav}"
output="$out/$(basename "${input%.*}")-normalised.wav"
if [ $# -eq 0 ]; then
  "$tool" demo "$input" -30
fi

value() { sed -n "s/^$1: //p" | head -n 1; }

echo "Input: $input"
"$tool" measure "$input" | sed 's/^/  libebur128 /'

# Measure -> Gain Match -> render, all inside the plug-in, as a user would do it in a DAW.
report="$("$host" --plugin "$build/Quelvarin3.vst3" --match --info --compensate-latency "$input" "$output")"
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
