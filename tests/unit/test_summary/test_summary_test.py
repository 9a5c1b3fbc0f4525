"""The closing line of the test run, checked against JUnit reports shaped like
those ctest and Vitest write."""

import os
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

SCRIPT = os.environ.get("QUENDRAVA_TEST_SUMMARY",
                        str(Path(__file__).resolve().parents[3] / "scripts" / "test_summary.py"))

CTEST_REPORT = """<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="7" failures="3" disabled="1" skipped="2">
  <testcase name="A.Pass" classname="A.Pass" status="run"><system-out>ok</system-out></testcase>
  <testcase name="A.Fail" classname="A.Fail" status="fail"><failure message=""/></testcase>
  <testcase name="A.Crash" classname="A.Crash" status="fail"><failure message=""/></testcase>
  <testcase name="A.Skip" classname="A.Skip" status="notrun"><skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/></testcase>
  <testcase name="rc_skip" classname="rc_skip" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/></testcase>
  <testcase name="missing" classname="missing" status="notrun"><skipped message="Unable to find executable"/></testcase>
  <testcase name="off" classname="off" status="disabled"><system-out>Disabled</system-out></testcase>
</testsuite>
"""

VITEST_REPORT = """<?xml version="1.0" encoding="UTF-8" ?>
<testsuites name="vitest tests" tests="4" failures="1" errors="0" time="0.1">
  <testsuite name="tests/unit.test.js" tests="4" failures="1" errors="0" skipped="1">
    <testcase classname="tests/unit.test.js" name="adds" time="0.001"></testcase>
    <testcase classname="tests/unit.test.js" name="fails" time="0.002">
      <failure message="expected 2 to be 3" type="AssertionError">AssertionError</failure>
    </testcase>
    <testcase classname="tests/unit.test.js" name="errors" time="0.002"><error message="boom"/></testcase>
    <testcase classname="tests/unit.test.js" name="skipped" time="0"><skipped/></testcase>
  </testsuite>
</testsuites>
"""

PASSING_REPORT = """<testsuite><testcase name="one" status="run"/><testcase name="two" status="run"/></testsuite>"""


class TestSummary(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.addCleanup(self.folder.cleanup)

    def report(self, name, content):
        path = Path(self.folder.name) / name
        path.write_text(content)
        return str(path)

    def summarise(self, *suites):
        arguments = [sys.executable, SCRIPT]
        for name, exit_status, report in suites:
            arguments += ["--suite", name, str(exit_status), report]
        result = subprocess.run(arguments, capture_output=True, text=True, check=False)
        return result.returncode, result.stdout.rstrip("\n").splitlines()

    def test_counts_and_exit_status(self):
        ctest = self.report("ctest.xml", CTEST_REPORT)
        vitest = self.report("vitest.xml", VITEST_REPORT)
        passing = self.report("passing.xml", PASSING_REPORT)
        missing = str(Path(self.folder.name) / "never-written.xml")
        cases = [
            # (suites, closing line, exit status zero?)
            ([("ctest", 8, ctest)], "1 passed, 3 failed, 3 skipped", False),
            ([("vitest", 1, vitest)], "1 passed, 2 failed, 1 skipped", False),
            ([("ctest", 0, passing)], "2 passed, 0 failed", True),
            ([("ctest", 8, ctest), ("vitest", 1, vitest)], "2 passed, 5 failed, 4 skipped", False),
            # A suite that left no report counts as one failure.
            ([("ctest", 0, passing), ("browser", 2, missing)], "2 passed, 1 failed", False),
            # A runner that crashed after a clean report still fails the run.
            ([("ctest", 139, passing)], "2 passed, 1 failed", False),
            ([("ctest", 0, self.report("garbled.xml", "<testsuite><testcase"))], "0 passed, 1 failed", False),
        ]
        for suites, closing_line, succeeds in cases:
            with self.subTest(suites=[name for name, _, _ in suites], closing_line=closing_line):
                exit_status, lines = self.summarise(*suites)
                self.assertEqual(lines[-1], closing_line)
                self.assertEqual(exit_status == 0, succeeds)

    def test_names_what_failed(self):
        _, lines = self.summarise(("ctest", 8, self.report("ctest.xml", CTEST_REPORT)),
                                  ("vitest", 1, self.report("vitest.xml", VITEST_REPORT)))
        for expected in ["ctest: FAILED A.Fail", "ctest: FAILED A.Crash", "ctest: FAILED missing",
                         "vitest: FAILED tests/unit.test.js > fails",
                         "vitest: FAILED tests/unit.test.js > errors"]:
            self.assertIn(expected, lines)
        self.assertNotIn("ctest: FAILED A.Pass", lines)


if __name__ == "__main__":
    unittest.main()
