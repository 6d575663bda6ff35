#!/usr/bin/env bash
# Moving the frameless main window under a real window manager: the program
# runs on a virtual X display with openbox. A zero-length click (press and
# release at once, as a touchpad tap sends) on the cover's step-3 picture,
# the title or an empty part of the window must leave the window where it
# is while the pointer then moves with no button held; a press, moves and a
# release drag it by the pointer's way, and it stays after the release.
# usage: xvfb_drag_test.sh PATH/TO/FolvaneFree
session() {
  start=$(settled)
  # Window coordinates: the cover lies at (10, 84) and shows step 3 around
  # (707, 168) of its own; the title is drawn at (40, 10); between the add
  # bars and the list tools nothing is.
  for spot in "717 252:the step-3 picture" "150 18:the title" "470 58:an empty area"; do
    xdotool mousemove --window "$win" ${spot%%:*}
    xdotool click 1
    expect_still "$start" "after a tap on ${spot#*:}"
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
  expect_still "$moved" "after the drag"
  echo "ok $start $moved" >"$out/result"
}
source "$(dirname "$0")/xvfb_openbox.sh" "$@"
