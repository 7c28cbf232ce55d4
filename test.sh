#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test with CTest.
cd "$(dirname "$0")"
source ./scripts_common.sh
kelvane_install
kelvane_build
cd build
# Twice the cores: a busy test takes two of the slots (one a core), the real-time tests that wait on
# the line run twice as many at once (see kelvane_test in CMakeLists.txt).
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(( $(nproc) * 2 ))"
