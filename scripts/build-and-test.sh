#!/usr/bin/env bash
# Installs what is missing, builds the test suite with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs it through ctest, then builds the
# threaded tests again with ThreadSanitizer and runs those.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh

jobs="$(nproc)"
export QT_QPA_PLATFORM=offscreen
XDG_RUNTIME_DIR="$(mktemp -d /tmp/kymodex-xdg-XXXXXX)"
chmod 700 "$XDG_RUNTIME_DIR"
export XDG_RUNTIME_DIR
trap 'rm -rf "$XDG_RUNTIME_DIR"' EXIT

# ctest, and once more for tests whose only failure was LeakSanitizer's tracer
# crashing at exit after they had passed (a fault of the checker, seen rarely
# on loaded machines); any other failure stands.
run_ctest() {
    local dir="$1"
    shift
    if ctest --test-dir "$dir" --output-on-failure -j "$jobs" "$@"; then
        return 0
    fi
    if ./scripts/lsan-tracer-only.py "$dir"; then
        ctest --test-dir "$dir" --output-on-failure --rerun-failed
    else
        return 1
    fi
}

cmake -S . -B build-test -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=address -DKX_BUILD_BENCH=OFF
cmake --build build-test -j "$jobs"
run_ctest build-test

cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DKX_SANITIZE=thread -DKX_BUILD_BENCH=OFF
cmake --build build-tsan -j "$jobs" --target kx_threaded_tests
run_ctest build-tsan -L threads
