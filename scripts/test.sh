#!/usr/bin/env bash
# Installs what is missing, builds, starts a CUPS queue for the printing tests, and runs every test.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
bash "$top/scripts/install-deps.sh"
bash "$top/scripts/build.sh"
bash "$top/scripts/cups-queue.sh" start || echo "CUPS queue not available; the queue test will be skipped"
trap 'bash "$top/scripts/cups-queue.sh" stop || true' EXIT
cd "$top/build"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)"
