#!/usr/bin/env bash
# The cover's add-files picture under a real window manager: the program runs
# on a virtual X display with openbox; a click on the picture opens the file
# dialog, Escape closes it, and the pointer then moves about with no button
# held. The window must stay where it was (a drag started by the press that
# opened the dialog would make it follow the pointer).
# usage: xvfb_cover_test.sh PATH/TO/FolvaneFree
session() {
  settled >/dev/null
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
  expect_still "$start" "after the file dialog closed"
  echo "ok $start" >"$out/result"
}
source "$(dirname "$0")/xvfb_openbox.sh" "$@"
