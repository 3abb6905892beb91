# What the Windows build keeps in its cache between runs. Sourced after settings.sh.
# shellcheck shell=bash

# win_stamp_matches <file> <text>: whether a build's stamp file holds the text.
win_stamp_matches() {
    [ -f "$1" ] && [ "$(cat "$1")" = "$2" ]
}
