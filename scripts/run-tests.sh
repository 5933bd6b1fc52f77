#!/usr/bin/env bash
# Installs what is needed, builds, starts a throwaway PostgreSQL cluster and runs
# the whole test suite on SQLite and on PostgreSQL, each directly and through
# ODBC (the program's default server kind). The cluster is stopped whatever
# happens.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup-packages.sh"
"$root/scripts/build.sh"
pgdir=$(mktemp -d /tmp/logdesk-pg.XXXXXX)
trap '"$root/scripts/pg-cluster.sh" stop "$pgdir"' EXIT
LOGDESK_TEST_PG=$("$root/scripts/pg-cluster.sh" start "$pgdir")
export LOGDESK_TEST_PG
export QT_QPA_PLATFORM=offscreen
cd "${LOGDESK_BUILD_DIR:-$root/build}"
LANG=C.UTF-8 LC_ALL=C.UTF-8 LOGDESK_TEST_ODBC=1 ctest --output-on-failure -j"$(nproc)" --timeout 600
# The same tests built with AddressSanitizer and UndefinedBehaviorSanitizer,
# on SQLite: any memory fault or undefined behaviour fails its test.
asan=${LOGDESK_ASAN_BUILD_DIR:-$root/build-asan}
cmake -S "$root" -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_CXX_FLAGS="-O1 -fno-omit-frame-pointer -fsanitize=address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null
cmake --build "$asan" -j"$(nproc)"
(cd "$asan" && LOGDESK_TEST_PG= ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 \
  LANG=C.UTF-8 LC_ALL=C.UTF-8 ctest --output-on-failure -j"$(nproc)" --timeout 600)
# Dates and times on screen must not depend on the machine's locale: the
# window and control tests once more under the Russian one.
LANG=ru_RU.UTF-8 LC_ALL=ru_RU.UTF-8 ctest --output-on-failure -j"$(nproc)" --timeout 600 \
  -R 'MainWindow|DateRange|HistoryWindow|SelectionMemory|DataControls|FormBinding|MagCtrls|RecordSignatures|SignedText|ReportExpressions|PrintCommand|RefsWindow'
