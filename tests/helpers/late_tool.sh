#!/bin/sh
# A tool that outlives the runner's first wait: early text, a long pause, then the rest.
printf 'early text\n'
sleep 32
printf 'the rest\n'
exit 0
