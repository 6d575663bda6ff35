#!/usr/bin/env bash
# A scripted session on a virtual X display: the user adds a PDF through the
# add-files dialog, picks EPUB, presses Convert, and the file list shows
# "Success" (read back from the screen by character recognition) while the
# EPUB lands in the output folder.
# usage: xvfb_convert_test.sh PATH/TO/FolvaneFree PDFGEN.py [SCREENSHOT.png]
set -euo pipefail
program=$1
pdfgen=$2
shot=${3:-}

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME=$home
unset XDG_DATA_HOME XDG_CONFIG_HOME LC_ALL LC_MESSAGES QT_QPA_PLATFORMTHEME
export LANG=C.UTF-8 QT_QPA_PLATFORM=xcb
mkdir -p "$home/in"
/usr/bin/python3 "$pdfgen" "$home/in" pages3:report >/dev/null
[ -n "$shot" ] || shot=$home/screen.png

cat >"$home/session.sh" <<SESSION
#!/usr/bin/env bash
set -u
"$program" &
app=\$!
fail() { echo "\$1"; import -window root "$shot" || true; kill \$app; exit 1; }
win=\$(timeout 60 xdotool search --sync --onlyvisible --name '^Folvane RAD Ozizedori\$' | head -1)
[ -n "\$win" ] || fail "no main window"
eval \$(xdotool getwindowgeometry --shell \$win)
# Text on the screen, read by character recognition (one thread: OpenMP's
# waiting threads slow it down on a busy machine).
screen() { import -window root "$shot" && OMP_THREAD_LIMIT=1 tesseract "$shot" - 2>/dev/null; }
# Add PDF: the first tool bar at the top left. A click that comes before the
# window takes input is lost, so it is repeated until the dialog opens.
dlg=
for _ in \$(seq 1 12); do
  xdotool mousemove \$((X + 40)) \$((Y + 57)) click 1
  dlg=\$(timeout 5 xdotool search --sync --onlyvisible --name '^Open\$' | head -1) && [ -n "\$dlg" ] && break
done
[ -n "\$dlg" ] || fail "no file dialog"
xdotool windowfocus --sync \$dlg || true
xdotool type --delay 15 "$home/in/report.pdf"
xdotool key Return
for _ in \$(seq 1 300); do
  xdotool search --onlyvisible --name '^Open\$' >/dev/null 2>&1 || break
  sleep 0.1
done
xdotool search --onlyvisible --name '^Open\$' >/dev/null 2>&1 && fail "the file dialog stayed open"
# The file list shows the PDF before anything else is pressed.
listed=
end=\$((SECONDS + 60))
while [ \$SECONDS -lt \$end ]; do
  screen | grep -q report && listed=1 && break
  sleep 0.5
done
[ -n "\$listed" ] || fail "the file list does not show report.pdf"
# EPUB, the first output format under the list, then Convert at the bottom right.
xdotool mousemove \$((X + 70)) \$((Y + 474)) click 1
xdotool mousemove \$((X + WIDTH - 45)) \$((Y + HEIGHT - 67)) click 1
# The list says "Success" once the conversion is over.
end=\$((SECONDS + 150))
while [ \$SECONDS -lt \$end ]; do
  screen | grep -q Success && break
  sleep 1
done
kill \$app
wait \$app || true
SESSION
chmod +x "$home/session.sh"
xvfb-run -a -n $((100 + RANDOM % 800)) -s "-screen 0 1024x768x24" "$home/session.sh"

epub=$(find "$home" -name '*.epub' | head -1)
[ -n "$epub" ] || { echo "no EPUB written"; exit 1; }
java -XX:TieredStopAtLevel=1 -XX:+UseSerialGC -jar /usr/share/java/epubcheck.jar "$epub" >"$home/epubcheck.txt" 2>&1 ||
  { echo "epubcheck refused $epub"; cat "$home/epubcheck.txt"; exit 1; }
# One thread: OpenMP's waiting threads slow recognition down on a busy machine.
text=$(OMP_THREAD_LIMIT=1 tesseract "$shot" - 2>/dev/null || true)
grep -q "Success" <<<"$text" || { echo "the list shows no Success:"; echo "$text"; exit 1; }
echo "converted, list shows Success"
