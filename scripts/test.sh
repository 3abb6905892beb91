#!/usr/bin/env bash
# Builds the program and its tests when needed and runs every test.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"

vfu_install_packages
vfu_build

cd "$VFU_BUILD"
status=0
ctest --output-on-failure -j "$(nproc 2>/dev/null || echo 2)" "$@" || status=$?
exit $status
