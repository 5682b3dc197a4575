#!/usr/bin/env bash
# Builds what running Brindle needs (the program, its job launcher Runvane
# and the shipped renderer library "dudi") and starts it in the caller's
# folder with the caller's arguments, so relative document names and the
# "./" export destinations mean the caller's folder.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
bash "$root/scripts/setup-deps.sh"
# Configured once; later builds re-run the configuration themselves when a
# build file changed.
if [ ! -f "$root/build/build.ninja" ]; then
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$root/build" -j"$(nproc)" --target brindle Runvane dudi_library
exec "$root/build/bin/brindle" "$@"
