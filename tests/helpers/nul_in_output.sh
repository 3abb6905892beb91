#!/bin/sh
# Writes text, a NUL byte and more text in one write.
printf 'before\000after\n'
