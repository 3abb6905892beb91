#!/bin/sh
# Stands in for dfu-util in the transfers. Its own options come first:
#   --source FILE   the unit's memory: an upload writes the first LENGTH bytes of FILE,
#                   LENGTH taken from dfu-util's "-s ADDRESS:LENGTH"
#   --exit CODE     ends with CODE after the transfer (default 0)
#   --no-file       ends without writing the upload file
#   --trace FILE    appends dfu-util's arguments to FILE, one a line
# then dfu-util's own arguments. Like dfu-util, an upload refuses an existing file (exit 73).
source=
code=0
write=yes
trace=
while :; do
    case "$1" in
    --source) source=$2; shift 2 ;;
    --exit) code=$2; shift 2 ;;
    --no-file) write=no; shift ;;
    --trace) trace=$2; shift 2 ;;
    *) break ;;
    esac
done
if [ -n "$trace" ]; then
    printf '%s\n' "$@" >>"$trace"
fi

length=
upload=
download=
while [ $# -gt 0 ]; do
    case "$1" in
    -s) length=${2#*:}; shift 2 ;;
    -U) upload=$2; shift 2 ;;
    -D) download=$2; shift 2 ;;
    *) shift ;;
    esac
done

printf 'stand-in for dfu-util\n'
if [ -n "$upload" ]; then
    if [ -e "$upload" ]; then
        printf 'Cannot open file %s for writing\n' "$upload" >&2
        exit 73
    fi
    if [ "$write" = yes ]; then
        head -c "$length" "$source" >"$upload"
    fi
    printf 'Upload done.\n'
fi
if [ -n "$download" ]; then
    printf 'Download done.\n'
fi
exit "$code"
