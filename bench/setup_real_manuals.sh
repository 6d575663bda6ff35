#!/bin/sh
# Installs the Debian documentation packages whose manuals realmanual_bench
# measures: made by pdfTeX (bash's reference manual), XeTeX through
# xdvipdfmx (the Debian reference), Ghostscript (bash's manual page through
# groff) and Apache FOP (valgrind's manual), and R's manuals (texinfo and
# pdfTeX; docx_bench --open takes R-intro.pdf). Not needed by the tests.
set -e
SUDO=
[ "$(id -u)" -eq 0 ] || SUDO=sudo
PACKAGES="bash-doc debian-reference-en valgrind r-doc-pdf"
if command -v flock >/dev/null 2>&1; then
    $SUDO flock /tmp/apt.lock apt-get install -y --no-install-recommends $PACKAGES
else
    $SUDO apt-get install -y --no-install-recommends $PACKAGES
fi
