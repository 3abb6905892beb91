#!/bin/sh
# A tool that never answers. exec: the kill then reaches the sleeping process itself, and no
# orphan is left behind; the pause is long, not endless, in case a test gives up on it.
printf 'opening the unit\n'
exec sleep 600
