#!/bin/sh
# Writes one line to each channel and exits with the code given as the first argument.
printf 'standard output\n'
printf 'standard error\n' >&2
exit "$1"
