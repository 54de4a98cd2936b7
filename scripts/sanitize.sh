#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-sanitize/
# and runs the whole test suite there. Any finding fails the run: undefined behaviour, a bad
# memory access, or a leak not listed in scripts/lsan.supp (Qt's plugins and fontconfig only).
# JOBS=N limits the parallel build and test jobs (default: all cores).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out="$top/build-sanitize"
jobs=${JOBS:-$(nproc)}
bash "$top/scripts/install-deps.sh"
sanitize="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
cmake -S "$top" -B "$out" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="$sanitize -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" \
    -DCMAKE_MODULE_LINKER_FLAGS="$sanitize" >/dev/null
cmake --build "$out" -j"$jobs"
# Children (the command-line tests' printdesk, the kill test's worker) inherit these.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:check_initialization_order=1:strict_init_order=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$top/scripts/lsan.supp:print_suppressions=0"
# The queue test prints through CUPS when a queue can be had, and skips otherwise.
bash "$top/scripts/cups-queue.sh" start || echo "CUPS queue not available; the queue test will be skipped"
cd "$out"
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$jobs"
