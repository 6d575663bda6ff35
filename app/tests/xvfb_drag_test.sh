#!/usr/bin/env bash
# Moving the frameless main window under a real window manager: the program
# runs on a virtual X display with openbox. A zero-length click (press and
# release at once, as a touchpad tap sends) on the cover's step-3 picture,
# the title or an empty part of the window must leave the window where it
# is while the pointer then moves with no button held; a press, moves and a
# release drag it by the pointer's way, and it stays after the release.
# usage: xvfb_drag_test.sh PATH/TO/FolvaneFree
set -euo pipefail
program=$1

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_DATA_HOME XDG_CONFIG_HOME LC_ALL LC_MESSAGES
export LANG=C.UTF-8

cat >"$home/session.sh" <<'SESSION'
#!/usr/bin/env bash
set -u
program=$1
out=$2
fail() { echo "$*" >"$out/result"; exit 1; }
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
# The window manager owns the screen before the program maps its window.
for _ in $(seq 1 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
  sleep 0.1
done
"$program" &
app=$!
trap 'kill $app $wm 2>/dev/null; wait $app 2>/dev/null' EXIT
win=$(timeout 60 xdotool search --sync --onlyvisible --name '^Folvane RAD Ozizedori$' | head -1) ||
  fail "no main window"
position() { xdotool getwindowgeometry "$win" | sed -n 's/.*Position: \(-\?[0-9]*,-\?[0-9]*\).*/\1/p'; }
# Waits until the window stays put and prints where it is.
settled() {
  local before="" now
  for _ in $(seq 1 100); do
    now=$(position)
    [ -n "$now" ] && [ "$now" = "$before" ] && break
    before=$now
    sleep 0.1
  done
  echo "$now"
}
# The pointer wanders with no button held; every position is checked.
expect_still() {
  local start=$1 what=$2 now
  for p in "400 400" "600 500" "200 300" "700 150" "300 600"; do
    xdotool mousemove $p
    for _ in $(seq 1 5); do
      xdotool mousemove_relative 1 1
      now=$(position)
      [ "$now" = "$start" ] || fail "after a tap on $what the window moved from $start to $now with the pointer"
      sleep 0.05
    done
  done
}
start=$(settled)
# Window coordinates: the cover lies at (10, 84) and shows step 3 around
# (707, 168) of its own; the title is drawn at (40, 10); between the add
# bars and the list tools nothing is.
for spot in "717 252:the step-3 picture" "150 18:the title" "470 58:an empty area"; do
  xdotool mousemove --window "$win" ${spot%%:*}
  xdotool click 1
  expect_still "$start" "${spot#*:}"
done
# A drag by the title moves the window with the pointer, and only then.
xdotool mousemove --window "$win" 150 18
xdotool mousedown 1
for _ in $(seq 1 10); do
  xdotool mousemove_relative 5 4
  sleep 0.05
done
xdotool mouseup 1
moved=$(settled)
x0=${start%,*}; y0=${start#*,}; x1=${moved%,*}; y1=${moved#*,}
[ $((x1 - x0)) -eq 50 ] && [ $((y1 - y0)) -eq 40 ] ||
  fail "a drag of 50,40 moved the window from $start to $moved"
expect_still "$moved" "nothing after the drag"
echo "ok $start $moved" >"$out/result"
SESSION
chmod +x "$home/session.sh"
# A display number of its own, so that tests running at once do not meet.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
  "$home/session.sh" "$program" "$home" || true

result=$(cat "$home/result" 2>/dev/null || echo "the session did not finish")
echo "$result"
case $result in ok*) exit 0 ;; *) exit 1 ;; esac
