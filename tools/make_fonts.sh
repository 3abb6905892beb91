#!/bin/sh
# Writes resources/VanteloSans-Regular.otf and resources/VanteloSans-Bold.otf from Debian's
# Cantarell fonts and shows how fontconfig (and so Qt's font database) sees them.
# Needs: fonts-cantarell, python3-fontforge (Debian's /usr/bin/python3, not a pyenv one),
# fontconfig.
set -eu
cd "$(dirname "$0")/.."

# A fixed timestamp keeps the generated files the same from run to run.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-1672531200}
export SOURCE_DATE_EPOCH

/usr/bin/python3 tools/make_fonts.py --output-dir resources
for font in resources/VanteloSans-Regular.otf resources/VanteloSans-Bold.otf; do
    fc-scan --format '%{file}: family "%{family}", style "%{style}", weight %{weight}\n' "$font"
done
