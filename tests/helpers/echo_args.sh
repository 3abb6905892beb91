#!/bin/sh
# Writes each argument on a line of its own, in brackets.
for argument in "$@"; do
    printf '[%s]\n' "$argument"
done
