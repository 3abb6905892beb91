#!/bin/sh
# Writes a line, then dies from a segmentation fault signal.
printf 'about to crash\n'
kill -SEGV $$
