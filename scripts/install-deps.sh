#!/usr/bin/env bash
# Installs the Debian packages the project needs.
#
#   install-deps.sh program   what building and running the program needs
#   install-deps.sh           that and what the tests, fuzzing and benchmarks
#                             add (the test command's set)
#
# Idempotent: packages already present are left alone; apt-get update runs
# only when something is missing.
set -euo pipefail

# Building and running the program. A package the program uses at run time
# (fonts, language data) stays here even when the tests use it too.
PROGRAM_PACKAGES=(
  # toolchain
  build-essential cmake ninja-build pkg-config ccache
  # PDF parsing and rendering (adapter library), with MuPDF's own deps
  libmupdf-dev libmujs-dev libgumbo-dev libjbig2dec0-dev libopenjp2-7-dev
  libharfbuzz-dev libfreetype-dev
  # image codecs used by the engine
  libjpeg62-turbo-dev zlib1g-dev libpng-dev libtiff-dev libgif-dev
  # XML, zip, PDF writing, crypto, network
  libxerces-c-dev libzip-dev libpodofo-dev libssl-dev libcurl4-openssl-dev
  # character recognition and its English language data
  libtesseract-dev libleptonica-dev tesseract-ocr-eng
  # desktop program (X11 and Wayland); Qt's own texts (standard buttons,
  # the file dialog) in the program's languages are loaded at run time from
  # qt6-translations-l10n
  qt6-base-dev qt6-wayland qt6-translations-l10n
  # Office files to PDF: fontconfig finds the installed fonts, HarfBuzz
  # (libharfbuzz-dev above) cuts them down to the glyphs drawn. The fonts
  # the typesetter falls back on, which Word output also names as stand-ins:
  # Liberation (metric-compatible with Times New Roman, Arial and Courier
  # New), DejaVu (Greek, Cyrillic, Hebrew, Arabic, with bold and oblique
  # faces), WenQuanYi Zen Hei (CJK, Hangul), Symbola (emoji)
  libfontconfig-dev fonts-liberation2 fonts-dejavu-core fonts-wqy-zenhei
  fonts-symbola
  # the compiler of the SWF viewer template (ActionScript 3 from Haxe source)
  haxe
  # the sample PDF that scripts/run.sh converts without a display
  python3-reportlab
  # a virtual display, for starting the desktop program on a machine
  # without one (xvfb-run)
  xvfb xauth
)

# What the tests, fuzzing and benchmarks add.
TEST_PACKAGES=(
  # unit tests
  libgtest-dev libgmock-dev
  # the window tests on a virtual X display: xdotool finds the program's
  # window, import shoots it; a window manager for the tests that move the
  # pointer over the window
  xdotool imagemagick openbox x11-utils
  # test oracles
  qpdf poppler-utils mupdf-tools unzip zip libxml2-utils
  # the CMaps pdftotext needs for text in the predefined CJK encodings of
  # PDFs in the corpus; a recommendation of poppler-utils, not a dependency
  poppler-data
  epubcheck default-jre-headless
  # the tesseract command reads back pictures of pages and of the window
  tesseract-ocr
  # pictures for the to-PDF tests and their benchmark against img2pdf
  python3-pil img2pdf
  # the standard 14 fonts as poppler substitutes them: the same Nimbus faces
  # MuPDF builds in, so renderings of non-embedded fonts can be compared
  fonts-urw-base35
  # the HTML viewer's browser test and the SWF player test (Ruffle): headless
  # Chromium driven from Node
  chromium nodejs
  # PDFs of more producers for the text tests: XeLaTeX (with fontspec),
  # TeX through dvips with bitmap fonts and Ghostscript's ps2pdf, and
  # pdfLaTeX's maths and the Word tests' Computer Modern page
  texlive-xetex texlive-base texlive-latex-base ghostscript
  # Word 2007 output: LibreOffice opens the documents (driven through UNO),
  # msoffcrypto-tool decrypts password-protected ones; Calc and Impress make
  # the workbook and presentation fixtures of the Office-to-PDF tests
  libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
  python3-uno python3-msoffcrypto-tool
  # Word 97-2003 files: independent readers of compound files and documents
  python3-olefile libgsf-bin antiword wv
  # SWF files: an independent reader of the rewritten viewer files
  python3-yaswfp
  # fuzzing: clang with libFuzzer
  clang libclang-rt-14-dev
)

purpose=${1:-all}
case "$purpose" in
  program) PACKAGES=("${PROGRAM_PACKAGES[@]}") ;;
  all) PACKAGES=("${PROGRAM_PACKAGES[@]}" "${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [program|all]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

# Some builds of nodejs carry npm themselves (and conflict with Debian's npm
# package): Debian's npm is installed only when no npm is on the path.
if [ "$purpose" = all ] && ! command -v npm >/dev/null 2>&1; then
  missing+=(npm)
fi

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
