#!/usr/bin/env bash
# The cover's add-files picture under a real window manager: the program runs
# on a virtual X display with openbox; a click on the picture opens the file
# dialog, Escape closes it, and the pointer then moves about with no button
# held. The window must stay where it was (a drag started by the press that
# opened the dialog would make it follow the pointer).
# usage: xvfb_cover_test.sh PATH/TO/FolvaneFree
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
position() { xdotool getwindowgeometry "$win" | sed -n 's/.*Position: \([0-9]*,[0-9]*\).*/\1/p'; }
# The window is placed by the window manager; wait until it stays put.
before=""
for _ in $(seq 1 100); do
  now=$(position)
  [ -n "$now" ] && [ "$now" = "$before" ] && break
  before=$now
  sleep 0.1
done
# The middle of the cover's add-files area: the cover lies at (10, 84) in
# the window, 880 x 358 at the window's first size, and shows its picture
# scaled to fit, the add-files area from (123, 108) to (230, 223).
xdotool mousemove --window "$win" 186 249
xdotool click 1
dialog=$(timeout 60 xdotool search --sync --onlyvisible --name '^Open$' | head -1) ||
  fail "no file dialog after the click on the cover"
xdotool windowactivate --sync "$dialog" 2>/dev/null || true
xdotool key --window "$dialog" Escape
for _ in $(seq 1 300); do
  xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Open$' >/dev/null 2>&1 && fail "the file dialog stayed open"
start=$(position)
# The pointer wanders with no button held; every position is checked.
for p in "400 400" "600 500" "200 300" "700 150" "300 600"; do
  xdotool mousemove $p
  for _ in $(seq 1 5); do
    xdotool mousemove_relative 1 1
    now=$(position)
    [ "$now" = "$start" ] || fail "the window moved from $start to $now with the pointer"
    sleep 0.05
  done
done
echo "ok $start" >"$out/result"
SESSION
chmod +x "$home/session.sh"
# A display number of its own, so that tests running at once do not meet.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
  "$home/session.sh" "$program" "$home" || true

result=$(cat "$home/result" 2>/dev/null || echo "the session did not finish")
echo "$result"
case $result in ok*) exit 0 ;; *) exit 1 ;; esac
