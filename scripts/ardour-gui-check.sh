#!/usr/bin/env bash
# The real-host editor check: Ardour 7's GUI (dummy audio backend, an isolated HOME) under Xvfb
# with openbox opens a session whose saved window state shows the plug-in's editor. The editor's
# own window must be there, 624 x 500 and drawn (its snapshot is kept as an artefact). Then the
# editor is made smaller by clicks, as a user would ("Set min GUI scale" from the plug-in menu; the
# test plug-in's "Half size" switch): Ardour's window must follow as far as its toolbar lets it,
# and where it stays larger than the editor no black may show beside it. Before that, a parameter
# automated in the session is played by Ardour's transport and must show in the editor
# (Q3_ARDOUR_CHECK_HOST_SYNC=0 leaves this out). Ardour must quit by itself, editor open, after
# its quit shortcut, and the session opened again must show the editor at the smaller scale.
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
# The editor follows parameter changes the host makes while it is open.
host_sync_check="${Q3_ARDOUR_CHECK_HOST_SYNC:-1}"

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
-- With a parameter name: automation that turns it over half a second into the transport.
if arg[2] and arg[2] ~= "" then
  local p = plugin:to_insert():plugin(0)
  local id = nil
  for i = 0, p:parameter_count() - 1 do
    if p:parameter_label(i) == arg[2] then id = i end
  end
  assert(id, "the plug-in has no parameter " .. arg[2])
  local control = plugin:to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, id), true)
  local now = control:get_value()
  local list = control:alist()
  list:add(Temporal.timepos_t(0), now, false, true)
  list:add(Temporal.timepos_t(24000), now, false, true)
  list:add(Temporal.timepos_t(24001), 1 - now, false, true)
  control:set_automation_state(ARDOUR.AutoState.Play)
  print("automated", arg[2], "id", id, "from", now)
end
s:save_state("", false, false, false, false, false)
close_session()
EOF
# The parameter a played automation turns (host_sync_check), and the editor control showing it.
case "$bundle_name" in
  EditorProbe.vst3) sync_param="Switch" sync_control="control 0:" ;;
  *) sync_param="Limiter off/on" sync_control='tooltip="Toggle TruePeak limiter"' ;;
esac
[ "$host_sync_check" = 1 ] || sync_param=""
(cd "$work" && timeout 120 ardour7-lua "$work/make-session.lua" "$session_dir" "$sync_param" \
  >"$work/lua.log" 2>&1) ||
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

# Ardour on the session; its plug-in window: its name, then the GtkSocket in it, then our editor
# in the socket.
open_session() {
  (cd "$work" && exec ardour "$session_dir/check.ardour") >>"$work/ardour.log" 2>&1 &
  ardour_pid=$!
  pids+=("$ardour_pid")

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
}
open_session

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

# Pixels of a snapshot (x11-tool writes 8-bit RGB PNG): in a rectangle, how many are black and
# how many colours there are; or how many differ between two snapshots.
cat >"$work/pixels.py" <<'EOF'
import struct, sys, zlib

def load(path):
    data = open(path, "rb").read()
    pos, idat, width, height, kind = 8, b"", 0, 0, 0
    while pos < len(data):
        length, tag = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if tag == b"IHDR":
            width, height, depth, kind, _, _, interlace = struct.unpack(">IIBBBBB", body)
            if depth != 8 or kind not in (2, 6) or interlace:
                sys.exit("%s: not an 8-bit RGB(A) PNG" % path)
        elif tag == b"IDAT":
            idat += body
        pos += 12 + length
    step = 3 if kind == 2 else 4
    raw, stride = zlib.decompress(idat), width * step
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - step] if i >= step else 0
            b, c = prev[i], prev[i - step] if i >= step else 0
            if f == 1: line[i] = (line[i] + a) & 255
            elif f == 2: line[i] = (line[i] + b) & 255
            elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * step:x * step + 3]) for x in range(width)])
        prev = line
    return rows

def region(rows, x, y, w, h):
    return [p for row in rows[y:y + h] for p in row[x:x + w]]

if sys.argv[1] == "diff":
    a, b = load(sys.argv[2]), load(sys.argv[3])
    box = [int(v) for v in sys.argv[4:8]]
    print(sum(p != q for p, q in zip(region(a, *box), region(b, *box))))
else:
    pixels = region(load(sys.argv[1]), *[int(v) for v in sys.argv[2:6]])
    print("black=%d colours=%d pixels=%d" % (pixels.count((0, 0, 0)), len(set(pixels)), len(pixels)))
EOF

# "WxH+X+Y" (root coordinates) of a child of a window, and of the plug-in window itself.
geometry() { "$bin/x11-tool" children "$1" | awk -v id="$2" '$1 == id {print $2; exit}'; }
window_geometry() {
  "$bin/x11-tool" find "Quelvarin3 (by Kelmorvast)" | awk -v id="$plugin_window" '$1 == id {print $2; exit}'
}
read_geometry() {  # NAME WxH+X+Y -> NAME_w NAME_h NAME_x NAME_y
  local IFS='x+'
  read -r "${1}_w" "${1}_h" "${1}_x" "${1}_y" <<<"$2"
}
# The editor's own description under plugin-host, in unscaled editor pixels (Ardour's GUI scale
# is 100 %): the centre of a control, or of a menu item after a click.
editor_dump() {
  timeout 60 "$bin/plugin-host" --plugin "$bundle" --no-run-loop --editor --ui "$1" 2>/dev/null
}
centre_of() {  # dump-line pattern -> "X Y"
  awk -v pattern="$1" 'index($0, pattern) { match($0, /bounds=[-0-9.,]+/)
    split(substr($0, RSTART + 7, RLENGTH - 7), b, ","); printf "%d %d\n", (b[1] + b[3]) / 2, (b[2] + b[4]) / 2; exit }'
}

# The editor at half size in Ardour's window: its window covers Ardour's socket, Ardour's window
# is no taller than the editor, the editor is drawn, and beside it one fill colour, no black.
check_small_editor() {  # WHEN SNAPSHOT
  read_geometry window "$(window_geometry)"
  read_geometry socket "$(geometry "$plugin_window" "$socket")"
  read_geometry editor "$(geometry "$socket" "$editor_window")"
  shot="$2"
  "$bin/x11-tool" snapshot "$plugin_window" "$shot" >/dev/null || fail "no snapshot of the plug-in window $1"
  [ "$editor_w" = "$socket_w" ] && [ "$editor_h" = "$socket_h" ] ||
    fail "$1 the editor's window (${editor_w}x$editor_h) does not cover Ardour's socket (${socket_w}x$socket_h)"
  [ "$socket_h" = "$content_h" ] ||
    fail "$1 Ardour's window does not fit the editor: ${socket_w}x$socket_h for an editor of ${content_w}x$content_h (window ${window_w}x$window_h)"
  local x=$((socket_x - window_x)) y=$((socket_y - window_y)) black colours
  read -r black colours < <(python3 "$work/pixels.py" "$shot" "$x" "$y" "$content_w" "$content_h" |
    tr '=' ' ' | awk '{print $2, $4}')
  [ "$colours" -ge 3 ] || fail "$1 the editor is not drawn (colours=$colours; snapshot: $shot)"
  beside=$((socket_w - content_w))
  [ "$beside" -gt 0 ] || return 0
  read -r black colours < <(python3 "$work/pixels.py" "$shot" $((x + content_w)) "$y" "$beside" \
    "$socket_h" | tr '=' ' ' | awk '{print $2, $4}')
  [ "$black" = 0 ] || fail "$1 $black black pixels beside the editor in Ardour's window (snapshot: $shot)"
  [ "$colours" = 1 ] || fail "$1 the area beside the editor is not one fill colour ($colours colours)"
}

if [ "$has_editor" = 1 ]; then
  dump="$(editor_dump "dump")"
fi
main_window="$("$bin/x11-tool" find "check - Ardour" | awk '{print $1; exit}')"
[ -n "$main_window" ] || fail "no main window of Ardour"

# A change from Ardour's side while the editor is open: the transport plays the automation of
# the session, and the editor's control of that parameter must look different afterwards.
if [ "$host_sync_check" = 1 ] && [ "$has_editor" = 1 ]; then
  read -r sx sy sw sh < <(awk -v pattern="$sync_control" 'index($0, pattern) {
    match($0, /bounds=[-0-9.,]+/); split(substr($0, RSTART + 7, RLENGTH - 7), b, ",")
    printf "%d %d %d %d\n", b[1], b[2], b[3] - b[1], b[4] - b[2]; exit }' <<<"$dump")
  [ -n "${sw:-}" ] || fail "no editor control for \"$sync_param\" ($sync_control)"
  "$bin/x11-tool" key "$main_window" space  # roll
  sleep 2.5
  "$bin/x11-tool" key "$main_window" space  # stop
  after="$artefacts/editor-after-automation.png"
  "$bin/x11-tool" snapshot "$editor_window" "$after" >/dev/null || fail "no snapshot after the automation"
  changed="$(python3 "$work/pixels.py" diff "$artefacts/editor-in-ardour.png" "$after" "$sx" "$sy" "$sw" "$sh")"
  [ "$changed" -gt 0 ] ||
    fail "\"$sync_param\", played by Ardour's automation, does not show in the editor (snapshot: $after)"
  echo "ardour-gui-check: \"$sync_param\" played by Ardour's automation: $changed pixels of its control changed"
fi

if [ "$has_editor" = 1 ]; then
  read -r editor_width editor_height < <(sed -n 's/^editor: width=\([0-9]*\) height=\([0-9]*\).*/\1 \2/p' <<<"$dump")
  clicks=()
  if half="$(centre_of 'tooltip="Half size"' <<<"$dump")" && [ -n "$half" ]; then
    clicks=("$half")
    step="the test plug-in's \"Half size\" switch"
  elif menu="$(centre_of 'class=IBInfoMenuKM' <<<"$dump")" && [ -n "$menu" ]; then
    item="$(editor_dump "click ${menu/ /,}; wait 100; dump" | centre_of 'text="Set min GUI scale"')"
    [ -n "$item" ] || fail "the plug-in menu has no \"Set min GUI scale\" under plugin-host"
    clicks=("$menu" "$item")
    step="\"Set min GUI scale\" from the plug-in menu"
  fi
  [ "${#clicks[@]}" -gt 0 ] && [ -n "${editor_width:-}" ] || fail "no control makes this editor smaller"
  read_geometry before "$(window_geometry)"
  for click in "${clicks[@]}"; do
    "$bin/x11-tool" click "$editor_window" $click || fail "could not click at $click in the editor"
    sleep 0.7
  done
  # The editor asks twice, the second time 100 ms after the first; then Ardour and openbox.
  content_w=$((editor_width / 2))
  content_h=$((editor_height / 2))
  for _ in $(seq 1 20); do
    sleep 0.5
    read_geometry socket "$(geometry "$plugin_window" "$socket")"
    [ "${socket_h:-0}" -le "$content_h" ] && break
  done
  sleep 0.5
  check_small_editor "after $step" "$artefacts/ardour-plugin-window-small.png"
  echo "ardour-gui-check: after $step the editor is ${content_w}x$content_h; Ardour's window went" \
       "from ${before_w}x$before_h to ${window_w}x$window_h (its toolbar keeps it ${socket_w} wide)," \
       "${beside} px beside the editor filled, no black (snapshot: $shot)"
fi

# Quit with the editor open: Ardour's quit shortcut on its main window; it must end by itself.
quit_ardour() {
  main_window="$("$bin/x11-tool" find "check - Ardour" | awk '{print $1; exit}')"
  [ -n "$main_window" ] || fail "no main window of Ardour"
  # Saved first: a session changed by the steps above would make Ardour ask before it quits.
  "$bin/x11-tool" key "$main_window" ctrl+s
  sleep 1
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
}
quit_ardour
echo "ardour-gui-check: Ardour quit cleanly with the editor open"

# Reopened, the session shows the editor at the scale chosen before, not stretched back.
if [ "$has_editor" = 1 ]; then
  open_session
  sleep 2  # the first frames
  check_small_editor "reopened," "$artefacts/ardour-plugin-window-reopened.png"
  echo "ardour-gui-check: reopened, the editor is still ${content_w}x$content_h in a window of" \
       "${window_w}x$window_h, no black (snapshot: $shot)"
  quit_ardour
  echo "ardour-gui-check: Ardour quit cleanly again"
fi
