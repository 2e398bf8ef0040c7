#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UBSan and runs every test, the
# user-interface tests on a private Xvfb server.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/deps.sh
ensure_packages "${BUILD_PACKAGES[@]}" "${TEST_PACKAGES[@]}"
# The character tests run the windows in a Latin-1 locale too, and the
# engine without a display runs under a decimal-comma locale; a fresh
# machine has only C.UTF-8, so the locales are made from the locales package.
make_locale() {  # input charmap name
    local wanted
    wanted=$(echo "$3" | tr 'A-Z' 'a-z' | tr -d '-')
    if ! locale -a 2>/dev/null | tr 'A-Z' 'a-z' | tr -d '-' | grep -qx "$wanted"; then
        local sudo=""
        [ "$(id -u)" -ne 0 ] && sudo="sudo"
        $sudo localedef -i "$1" -f "$2" "$3"
    fi
}
make_locale en_US ISO-8859-1 en_US.ISO-8859-1
make_locale de_DE UTF-8 de_DE.UTF-8

jobs=$(nproc)
# The libFuzzer targets are built by clang in a tree of their own; the tests
# run each for a short while.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQELL_TESTS=OFF -DQELL_FUZZ=ON >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzzers
cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DQELL_SANITIZE=ON -DQELL_BENCH=ON \
      -DQELL_FUZZ_DIR="$PWD/build-fuzz" >/dev/null
cmake --build build-test -j"$jobs"
ensure_npm_peers build-test

# A display of our own, whatever DISPLAY says: the server picks a free
# number itself and writes it to a file, so two runs started at the same
# moment never share one.
displayfd_file=$(mktemp)
xvfb_log=$(mktemp)
Xvfb -displayfd 1 -screen 0 1280x1024x24 -nolisten tcp >"$displayfd_file" 2>"$xvfb_log" &
xvfb_pid=$!
trap 'kill $xvfb_pid 2>/dev/null || true; rm -f "$displayfd_file" "$xvfb_log"' EXIT
# A machine busy with other builds can take many seconds to start it.
for _ in $(seq 1 600); do [ -s "$displayfd_file" ] && break; sleep 0.1; done
display=":$(head -n1 "$displayfd_file")"
[ "$display" != ":" ] || { echo "the X server did not start within 60 seconds" >&2; cat "$xvfb_log" >&2; exit 1; }
export DISPLAY="$display"

# The toolkit libraries keep caches for the life of the process; only leaks
# of our own code count.
export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
# libX11's quark lookup compares a new name with a shorter stored one by
# memcmp when their hashes collide (a 15-letter widget name against
# "QlwTabs", for one); the bytes differ at once, so the comparison never
# looks past the stored name, but strict memcmp checking counts the whole
# length as read.
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_memcmp=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
cd build-test
ctest --output-on-failure -j"$jobs" "$@"
