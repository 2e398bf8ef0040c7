#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test, the
# user-interface tests on a private Xvfb server.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

jobs=$(nproc)
# The libFuzzer target of the HTML view is built by clang in a tree of its own;
# the tests run it for a short while.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELL_TESTS=OFF -DQELL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target html_fuzz
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQELL_SANITIZE=ON -DQELL_BENCH=ON \
      -DQELL_FUZZER="$PWD/build-fuzz/html_fuzz" >/dev/null
cmake --build build-test -j"$jobs"

# A display of our own, whatever DISPLAY says.
display=""
for n in $(seq 91 140); do
    if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then display=":$n"; break; fi
done
[ -n "$display" ] || { echo "no free X display number" >&2; exit 1; }
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/tmp/qell-xvfb-$$.log 2>&1 &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
export DISPLAY="$display"

# The toolkit libraries keep caches for the life of the process; only leaks
# of our own code count.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-test
ctest --output-on-failure -j"$jobs" "$@"
