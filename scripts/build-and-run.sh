#!/usr/bin/env bash
# Installs what is missing, builds Kymodex and starts it. Extra arguments go
# to the program; without any it starts the edition for the maker's units,
# which falls back to the Demo source when no unit answers.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKX_BUILD_TESTS=OFF -DKX_BUILD_BENCH=OFF
cmake --build build
if [ "$#" -eq 0 ]; then
  set -- --edition 1
fi
exec ./build/kymodex "$@"
