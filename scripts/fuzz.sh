#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz with clang and the sanitizers and
# runs each for SECONDS (default 10) on its committed seed corpus, one after
# the other:  scripts/fuzz.sh SECONDS [target...]
# New corpus entries go to build-fuzz/corpus/<target>, never to the committed
# seeds; an input that crashes a target is kept in build-fuzz/crashes/<target>/
# and the script exits non-zero.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-10}"
shift || true
build="${FUZZ_BUILD_DIR:-build-fuzz}"

launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S tests/fuzz -B "$build" -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)"

targets=("$@")
if [ "${#targets[@]}" -eq 0 ]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=0}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
failed=()
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  crashes="$build/crashes/$target"
  mkdir -p "$corpus" "$crashes"
  echo "== fuzz_$target for ${seconds}s"
  if ! "$build/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" "tests/fuzz/corpus/$target"; then
    echo "fuzz_$target failed; its input is in $crashes/" >&2
    failed+=("$target")
  fi
done

echo "fuzz: $((${#targets[@]} - ${#failed[@]})) passed, ${#failed[@]} failed"
if [ "${#failed[@]}" -gt 0 ]; then
  echo "Inputs that failed are kept in $build/crashes/ (${failed[*]})." >&2
  exit 1
fi
