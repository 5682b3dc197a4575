#!/usr/bin/env bash
# Builds the libFuzzer targets of the readers (fuzz/) with clang and runs
# each for a given number of seconds.
#
#   scripts/fuzz.sh [SECONDS] [TARGET...]     (default: 60 seconds, all targets)
#
# TARGET is a name like "settings" or "settings_fuzz". The language target
# (dudilang) runs in two passes side by side: its main pass on inputs of up
# to 16 KB, at the speed of the other targets, and "dudilang (long inputs)"
# on programs of about a megabyte, with a corpus of its own. Environment:
#   FUZZ_JOBS   targets run at once (default 4)
#   FUZZ_BUILD  build folder (default build-fuzz)
# Each target's corpus grows in <build>/corpus/<target>; it starts from
# fuzz/seeds/<target>, the test fixtures (tests/fixtures) and, for the
# readers of library files, the shipped library lib/dudi (for the image
# reader, the library's built icons and wallpaper). Findings land in
# <build>/artifacts/<target>/, logs in <build>/logs/<target>.log. The script
# fails when any target reports a crash, a hang, a leak or a sanitizer error.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

seconds=${1:-60}
[ $# -gt 0 ] && shift
case "$seconds" in
  ''|*[!0-9]*) echo "usage: $0 [SECONDS] [TARGET...]" >&2; exit 2 ;;
esac
jobs=${FUZZ_JOBS:-4}
build=${FUZZ_BUILD:-build-fuzz}
case "$build" in /*) ;; *) build="$root/$build" ;; esac

all=()
for src in fuzz/*_fuzz.cpp; do
  n=$(basename "$src" .cpp)
  all+=("${n%_fuzz}")
done
targets=()
if [ $# -gt 0 ]; then
  for t in "$@"; do targets+=("${t%_fuzz}"); done
else
  targets=("${all[@]}")
fi
# The passes: one per target, and the language target's long inputs.
passes=()
for t in "${targets[@]}"; do
  passes+=("$t")
  if [ "$t" = dudilang ]; then passes+=("dudilang:long"); fi
done

# clang and its fuzzer runtime, from Debian.
if ! command -v clang >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q "ok installed"; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq clang libclang-rt-14-dev
fi

CC=clang CXX=clang++ cmake -S . -B "$build" -G Ninja -DBRINDLE_FUZZ=ON \
  -DBRINDLE_GUI=OFF -DBRINDLE_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$jobs" --target $(printf '%s_fuzz ' "${targets[@]}")

mkdir -p "$build/logs"
# Shaders of about a megabyte: each nesting of the language repeated far
# past the reader's limit, and a long program that is read whole.
long_shader_seeds() {
  mkdir -p "$1"
  perl -e '
    my ($dir) = @ARGV;
    # head, link (repeated), middle, closing (repeated as often), tail
    my %chains = (
      ternary  => ["Ci = ", "k?1:", "0", "", ";"],
      middle   => ["Ci = ", "k?", "1", ":0", ";"],
      unary    => ["Ci = ", "-!+", "1", "", ";"],
      parens   => ["Ci = ", "(", "1", ")", ";"],
      calls    => ["Ci = ", "f(", "1", ")", ";"],
      indexing => ["Ci = ", "Ci[", "0", "]", ";"],
      assigns  => ["Ci = ", "Oi = ", "1", "", ";"],
      blocks   => ["", "{", "", "}", ""],
      ifs      => ["", "if (k) ", "Ci = 1;", "", ""],
      elses    => ["", "if (k) Ci = 1; else ", "Ci = 0;", "", ""],
      flat     => ["", "Ci = Ci * k + 0.5 > 1 ? Ci : Oi;\n", "", "", ""],
    );
    for my $name (sort keys %chains) {
      my ($head, $link, $mid, $close, $tail) = @{$chains{$name}};
      my $n = int((1 << 20) / (length($link) + length($close)));
      open(my $f, ">", "$dir/long_$name") or die "$dir/long_$name: $!";
      print $f "float f(float x) { return x; }\nsurface long(float k = 1;)\n{\n",
               $head, $link x $n, $mid, $close x $n, $tail, "\n}\n";
      close($f) or die "$dir/long_$name: $!";
    }' "$1"
}
export -f long_shader_seeds
run_one() {
  local pass=$1 t=${1%%:*} name=${1/:/_} shown=$1 rc=0
  local bin="$build/fuzz/${t}_fuzz"
  local corpus="$build/corpus/$name" art="$build/artifacts/$name/" work="$build/run/$name"
  mkdir -p "$corpus" "$art" "$work"
  local seeds=("$root/tests/fixtures") maxlen=16384
  [ -d "$root/fuzz/seeds/$t" ] && seeds=("$root/fuzz/seeds/$t" "${seeds[@]}")
  case "$pass" in
    settings|boxdef|directives|document) seeds+=("$root/lib/dudi") ;;
    # The library's icons and wallpaper, as the build made them.
    sgi) seeds+=("$build/dudi/icons" "$build/dudi/images") ;;
    # Shaders: the render tool's test data and the library's helpers.
    dudilang)
      seeds+=("$root/tests/fixtures/render/shaders" "$root/lib/dudi/include") ;;
    # Long programs of a megabyte each (every form of nesting as a long
    # chain, and a long flat program), made here rather than kept in the
    # sources, in a pass of their own: each run of one takes the time of
    # thousands of short ones.
    dudilang:long)
      long_shader_seeds "$build/seeds/dudilang"
      seeds=("$build/seeds/dudilang")
      shown="dudilang (long inputs)"
      maxlen=1200000 ;;
  esac
  local dict=()
  [ -f "$root/fuzz/dict/$t.dict" ] && dict=("-dict=$root/fuzz/dict/$t.dict")
  # A working folder of its own: relative paths in the inputs land there.
  # Scratch files of the run stay in its folder, whichever way it ends.
  rm -rf "$work/tmp" && mkdir -p "$work/tmp"
  (cd "$work" && TMPDIR="$work/tmp" ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 \
     UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
     "$bin" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 -max_len="$maxlen" \
       -print_final_stats=1 -artifact_prefix="$art" "${dict[@]}" \
       "$corpus" "${seeds[@]}") >"$build/logs/$name.log" 2>&1 || rc=$?
  local execs
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$build/logs/$name.log" | tail -1)
  if [ $rc -eq 0 ]; then
    echo "$shown: ok, ${execs:-?} executions in ${seconds}s"
  else
    echo "$shown: FAILED (exit $rc), ${execs:-?} executions; see $build/logs/$name.log and $art"
  fi
  return $rc
}
export -f run_one
export build root seconds

summary=$(mktemp)
trap 'rm -f "$summary"' EXIT
printf '%s\n' "${passes[@]}" | xargs -P "$jobs" -I{} bash -c 'run_one "$@"' _ {} \
  | tee "$summary" || true
! grep -q FAILED "$summary"
