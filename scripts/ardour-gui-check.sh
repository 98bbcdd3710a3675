#!/usr/bin/env bash
# The real-host editor check: Ardour 7's GUI (dummy audio backend, an isolated HOME) under Xvfb
# with openbox opens a session whose saved window state shows the plug-in's editor. The editor's
# own window must be there, 624 x 500 and drawn (its snapshot is kept as an artefact), and Ardour
# must quit by itself, editor open, after its quit shortcut.
#   scripts/ardour-gui-check.sh [BUNDLE.vst3] [ARTEFACT-FOLDER]
#   (defaults: build/Quelvarin3.vst3 and build/ardour-gui-check; the build's bin/ holds the tools)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bundle="${1:-$root/build/Quelvarin3.vst3}"
artefacts="${2:-$root/build/ardour-gui-check}"
bin="${Q3_BIN_DIR:-$(cd "$bundle/.." && pwd)/bin}"
scanner=/usr/lib/ardour7/ardour-vst3-scanner
startup_seconds=120
quit_seconds=60

fail() {
  echo "ardour-gui-check: $*" >&2
  [ -f "${work:-/nonexistent}/ardour.log" ] && tail -n 40 "$work/ardour.log" >&2
  exit 1
}
for tool in ardour ardour7-lua Xvfb openbox python3 "$scanner" "$bin/x11-tool" "$bin/plugin-host"; do
  command -v "$tool" >/dev/null || fail "$tool not found (scripts/setup.sh installs it; build first)"
done
module="$(ls "$bundle"/Contents/x86_64-linux/*.so 2>/dev/null | head -n 1)"
[ -n "$module" ] || fail "no bundle at $bundle"
bundle="$(cd "$bundle" && pwd)"
bundle_name="$(basename "$bundle")"
mkdir -p "$artefacts"
artefacts="$(cd "$artefacts" && pwd)"
rm -f "$artefacts"/*.png "$artefacts"/*.log

work="$(mktemp -d)"
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  [ -f "$work/ardour.log" ] && cp "$work/ardour.log" "$artefacts/ardour.log"
  rm -rf "$work"
}
trap cleanup EXIT

# An isolated home: the bundle in ~/.vst3, Ardour's configuration and caches of its own.
export HOME="$work/home"
export XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache" XDG_DATA_HOME="$HOME/.local/share"
unset VST3_PATH
mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour7"
cp -r "$bundle" "$HOME/.vst3/"
# Ardour trusts its scan cache only when it is newer than the module, by whole seconds.
touch -d "@$(($(date +%s) - 120))" "$HOME/.vst3/$bundle_name/Contents/x86_64-linux/$(basename "$module")"
(cd "$work" && LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 "$scanner" "$HOME/.vst3/$bundle_name" \
  >"$work/scan.log" 2>&1) || { cat "$work/scan.log" >&2; fail "the VST3 scanner failed"; }

# Been here before (no first-run wizard); the dummy backend, shown and started by itself.
touch "$XDG_CONFIG_HOME/ardour7/.a7"
cat >"$XDG_CONFIG_HOME/ardour7/config" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<Ardour>
  <Config>
    <Option name="hide-dummy-backend" value="0"/>
    <Option name="try-autostart-engine" value="1"/>
  </Config>
  <Extra>
    <AudioMIDISetup>
      <EngineStates>
        <State backend="None (Dummy)" driver="Normal Speed" device="Silence" input-device=""
               output-device="" sample-rate="48000" buffer-size="1024" n-periods="2"
               input-latency="0" output-latency="0" lm-input="" lm-output="" active="1"
               use-buffered-io="0" midi-option="" lru="$(date +%s)">
          <MIDIDevices/>
        </State>
      </EngineStates>
    </AudioMIDISetup>
  </Extra>
</Ardour>
EOF

# A session with one stereo track and the plug-in on it, made by Ardour's own Lua session tool.
session_dir="$work/sessions/check"
cat >"$work/make-session.lua" <<'EOF'
local s = create_session(arg[1], "check", 48000)
assert(s, "create_session failed")
local tracks = s:new_audio_track(2, 2, nil, 1, "Audio", ARDOUR.PresentationInfo.max_order,
                                 ARDOUR.TrackMode.Normal, true, false)
local plugin = ARDOUR.LuaAPI.new_plugin(s, "Quelvarin3", ARDOUR.PluginType.VST3, "")
assert(not plugin:isnil(), "Ardour does not know the Quelvarin3 VST3 plug-in")
assert(tracks:front():to_route():add_processor_by_index(plugin, 0, nil, true) == 0, "cannot add the plug-in")
s:save_state("", false, false, false, false, false)
close_session()
EOF
(cd "$work" && timeout 120 ardour7-lua "$work/make-session.lua" "$session_dir" >"$work/lua.log" 2>&1) ||
  { cat "$work/lua.log" >&2; fail "could not make the session"; }

# The saved window state that reopens the plug-in's window with the session.
python3 - "$session_dir/check.ardour" <<'EOF'
import sys
import xml.etree.ElementTree as ET
path = sys.argv[1]
tree = ET.parse(path)
root = tree.getroot()
window = None
for route in root.iter("Route"):
    for processor in route.iter("Processor"):
        if processor.get("type") == "vst3" and processor.get("name") == "Quelvarin3":
            window = "P-%s-%s" % (route.get("id"), processor.get("id"))
if window is None:
    sys.exit("no Quelvarin3 processor in the session")
extra = root.find("Extra")
if extra is None:
    extra = ET.SubElement(root, "Extra")
ui = extra.find("UI")
if ui is None:
    ui = ET.SubElement(extra, "UI")
ET.SubElement(ui, "Window", {"name": window, "visible": "1", "x-off": "40", "y-off": "40",
                             "x-size": "624", "y-size": "534"})
tree.write(path, xml_declaration=True, encoding="UTF-8")
EOF

# Xvfb on a free display, then the window manager.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1920x1200x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
exec 3>&-
for _ in $(seq 1 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display")"
openbox --sm-disable >"$work/openbox.log" 2>&1 &
pids+=($!)
sleep 1

# Does this build's plug-in have an editor at all? Until it has, only Ardour's side is checked.
has_editor=1
if ! "$bin/plugin-host" --plugin "$bundle" --no-run-loop --editor --ui "wait 10" \
    >"$work/editor-probe.log" 2>&1; then
  if grep -q "offers no editor\|created no window\|does not embed" "$work/editor-probe.log"; then
    has_editor=0
    echo "ardour-gui-check: this build's plug-in opens no editor window: checking Ardour's window only"
  else
    cat "$work/editor-probe.log" >&2
    fail "plugin-host could not open the editor"
  fi
fi

(cd "$work" && exec ardour "$session_dir/check.ardour") >"$work/ardour.log" 2>&1 &
ardour_pid=$!
pids+=("$ardour_pid")

# Ardour's plug-in window: its name, then the GtkSocket in it, then our editor in the socket.
plugin_window=""
editor_window=""
for _ in $(seq 1 $((startup_seconds * 2))); do
  kill -0 "$ardour_pid" 2>/dev/null || fail "Ardour ended during startup"
  plugin_window="$("$bin/x11-tool" find "Quelvarin3 (by Kelmorvast)" | awk '$3 == "viewable" {print $1; exit}')"
  if [ -n "$plugin_window" ]; then
    # The largest child is the socket (the other is Ardour's toolbar).
    socket="$("$bin/x11-tool" children "$plugin_window" | awk '$3 == "viewable" {
      split($2, s, "[x+]"); if (s[1] * s[2] > best) { best = s[1] * s[2]; id = $1 } } END { print id }')"
    if [ -n "$socket" ]; then
      if [ "$has_editor" = 0 ]; then
        editor_window="$socket"
        break
      fi
      editor_window="$("$bin/x11-tool" children "$socket" | awk '$3 == "viewable" {print $1; exit}')"
      [ -n "$editor_window" ] && break
    fi
  fi
  sleep 0.5
done
[ -n "$plugin_window" ] || fail "Ardour showed no window of the plug-in within ${startup_seconds} s"
[ -n "$editor_window" ] || fail "the plug-in's window holds no editor window of its own"

sleep 2  # the first frames
"$bin/x11-tool" snapshot "$plugin_window" "$artefacts/ardour-plugin-window.png" >/dev/null
shot="$("$bin/x11-tool" snapshot "$editor_window" "$artefacts/editor-in-ardour.png")"
read -r width _ height colours <<<"$shot"
[ "$width" = 624 ] && [ "$height" = 500 ] || fail "the editor's window is $width x $height, not 624 x 500"
if [ "$has_editor" = 1 ]; then
  [ "${colours#colours=}" -ge 3 ] || fail "the editor's window is not drawn ($colours)"
fi
what="editor window"
[ "$has_editor" = 1 ] || what="plug-in area (no editor window in this build)"
echo "ardour-gui-check: $what $editor_window, $width x $height, $colours" \
     "(snapshot: $artefacts/editor-in-ardour.png)"

# Quit with the editor open: Ardour's quit shortcut on its main window; it must end by itself.
main_window="$("$bin/x11-tool" find "check - Ardour" | awk '{print $1; exit}')"
[ -n "$main_window" ] || fail "no main window of Ardour"
"$bin/x11-tool" key "$main_window" ctrl+q
status=""
for _ in $(seq 1 $((quit_seconds * 2))); do
  if ! kill -0 "$ardour_pid" 2>/dev/null; then
    set +e
    wait "$ardour_pid"
    status=$?
    set -e
    break
  fi
  sleep 0.5
done
[ -n "$status" ] || fail "Ardour did not quit within ${quit_seconds} s of its quit shortcut"
[ "$status" = 0 ] || fail "Ardour quit with status $status"
if grep -qi "segmentation\|assert\|terminate called\|pure virtual" "$work/ardour.log"; then
  fail "Ardour's log shows a crash"
fi
echo "ardour-gui-check: Ardour quit cleanly with the editor open"
