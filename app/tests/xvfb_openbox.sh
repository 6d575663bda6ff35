# Shared by the tests that drive the main window under a real window
# manager. Sourced by a test script with the program's path in $1 after it
# defines `session`, the body of the check: it runs on a virtual X display
# with openbox and the program started, with `win` the main window, and
# ends by writing "ok ..." to "$out/result" or by calling `fail`.
set -euo pipefail
program=$1

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_DATA_HOME XDG_CONFIG_HOME LC_ALL LC_MESSAGES
export LANG=C.UTF-8

{
  echo '#!/usr/bin/env bash'
  echo 'set -u'
  echo 'program=$1'
  echo 'out=$2'
  cat <<'START'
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
      [ "$now" = "$start" ] || fail "$what: the window moved from $start to $now with the pointer"
      sleep 0.05
    done
  done
}
START
  declare -f session
  echo session
} >"$home/session.sh"
chmod +x "$home/session.sh"
# A display number of its own, so that tests running at once do not meet.
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1280x1024x24" \
  "$home/session.sh" "$program" "$home" || true

result=$(cat "$home/result" 2>/dev/null || echo "the session did not finish")
echo "$result"
case $result in ok*) exit 0 ;; *) exit 1 ;; esac
