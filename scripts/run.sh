#!/usr/bin/env bash
# Builds Brindle and starts it on the shipped renderer library "dudi".
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j"$(nproc)"
exec build/bin/brindle "$@"
