#!/usr/bin/env bash
# Sets up what is missing, builds, and runs every test. Exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
root=$(pwd)
jobs=$(nproc)

scripts/install-deps.sh

export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

echo "== Release build and unit tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DVK_SOURCE_EXCLUDE_REGEX= -DVK_BUILD_BENCH=ON -DVK_BUILD_TOOLS=ON > /dev/null
cmake --build build -j"$jobs"
scripts/with-display.sh ctest --test-dir build --output-on-failure -j"$jobs" --timeout 600

# Processors without AVX (and other compilers) run the DSP's portable paths: its tests run
# once more in a build that leaves the AVX copies and loops out.
echo "== Portable build (no AVX paths): DSP tests"
cmake -S . -B build-portable -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS=-DVK_DISABLE_AVX_CLONES \
    -DVK_BUILD_BENCH=OFF -DVK_BUILD_TOOLS=OFF > /dev/null
cmake --build build-portable -j"$jobs" --target tests_pitch tests_reverb tests_effect
for suite in tests_pitch tests_reverb tests_effect; do
    "build-portable/tests/$suite" --gtest_brief=1
done

# Thread-sanitizer stress tests and the state fuzzer need clang.
if command -v clang++-14 > /dev/null; then
    echo "== ThreadSanitizer stress tests"
    cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DVK_SANITIZER=thread -DVK_BUILD_BENCH=OFF -DVK_BUILD_TOOLS=OFF > /dev/null
    cmake --build build-tsan -j"$jobs" --target tests_framework tests_effect tests_gui
    for suite in tests_framework tests_effect; do
        TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
            "build-tsan/tests/$suite" --gtest_filter='*Stress*'
    done
    # the window opened and closed while the audio thread plays and the host automates
    TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
        scripts/with-display.sh build-tsan/tests/tests_gui --gtest_filter='*Stress*'

    # One AddressSanitizer + UndefinedBehaviorSanitizer build serves the unit tests and the
    # state fuzzer, so JUCE is compiled with the sanitizers only once.
    echo "== AddressSanitizer + UBSan: unit tests and the state fuzzer"
    cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang-14 -DCMAKE_CXX_COMPILER=clang++-14 \
        -DVK_SANITIZER=address,undefined -DVK_FUZZ=ON -DVK_BUILD_BENCH=OFF -DVK_BUILD_TOOLS=OFF > /dev/null
    cmake --build build-asan -j"$jobs" --target fuzz_state tests_framework tests_effect tests_pitch tests_reverb tests_gui
    export ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
    for suite in tests_framework tests_effect tests_pitch tests_reverb; do
        "build-asan/tests/$suite" --gtest_brief=1
    done
    scripts/with-display.sh build-asan/tests/tests_gui --gtest_brief=1

    mkdir -p build-asan/corpus
    build-asan/tests/fuzz/fuzz_state -max_total_time="${VK_FUZZ_SECONDS:-60}" -timeout=10 -rss_limit_mb=4096 \
        build-asan/corpus "$root/tests/fuzz/seeds" 2>&1 | tail -5
else
    echo "clang++-14 not found: sanitizer and fuzz runs skipped"
fi

echo "All tests passed"
