#!/usr/bin/env bash
# Runs every test suite that exists: ctest over the C++ build, then the front
# end's unit and browser suites. Each writes a JUnit report; the last line of
# the output is the summary over all of them, and the exit status is non-zero
# when any test failed or a suite could not run.
set -uo pipefail

repo_root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build_dir="$(realpath -m "${1:-$repo_root/build}")"
results="$build_dir/test-results"
test_timeout="${QUENDRAVA_TEST_TIMEOUT:-300}"

rm -rf "$results"
mkdir -p "$results"

suite_arguments=()
record_suite() {
  suite_arguments+=(--suite "$1" "$2" "$3")
}

ctest --test-dir "$build_dir" --output-junit "$results/ctest.xml" \
  -j"$(nproc)" --output-on-failure --timeout "$test_timeout" --no-tests=error
record_suite ctest "$?" "$results/ctest.xml"

frontend="$repo_root/frontend"
frontend_has_script() {
  [[ -f "$frontend/package.json" ]] && python3 - "$frontend/package.json" "$1" <<'PY'
import json, sys
with open(sys.argv[1]) as package:
    sys.exit(0 if sys.argv[2] in json.load(package).get("scripts", {}) else 1)
PY
}

for suite in test:unit test:browser; do
  frontend_has_script "$suite" || continue
  report="$results/frontend-${suite#test:}.xml"
  (cd "$frontend" && npm run --silent "$suite" -- \
    --reporter=default --reporter=junit --outputFile.junit="$report")
  record_suite "frontend $suite" "$?" "$report"
done

python3 "$repo_root/scripts/test_summary.py" "${suite_arguments[@]}"
