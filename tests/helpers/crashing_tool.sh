#!/bin/sh
# A tool that dies from a segmentation fault in the middle of a line of its output.
printf 'Download\t[=====    '
kill -SEGV $$
