# What the Windows build keeps between runs. Sourced after settings.sh.
# shellcheck shell=bash

# win_unless_cached <label> <product> <stamp file> <stamp function> <command...>: runs the
# command, which makes the product, unless the product is there and the stamp file holds what
# the stamp function prints now; after the command, the stamp is written. The stamp names all
# that the product is made from, so a product is made again exactly when one of them changed.
# A cached product is announced by its label; an empty label keeps quiet.
win_unless_cached() {
    local label=$1 product=$2 stamp=$3 stamp_of=$4
    shift 4
    if [ -e "$product" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$("$stamp_of")" ]; then
        [ -z "$label" ] || echo "cached: $label"
        return 0
    fi
    "$@"
    "$stamp_of" >"$stamp"
}
