#!/usr/bin/env python3
"""Adds up the JUnit reports of all test suites into one closing line.

Usage: test_summary.py --suite NAME EXIT_STATUS REPORT [--suite ...]

Prints each failed test and each suite that could not run, then
"N passed, N failed" (", N skipped" when some were skipped) as the last line.
Exits non-zero when anything failed or a suite could not run. A suite counts as
one failure when its report is missing or unreadable, or when it exited non-zero
although its report lists no failure (a crash of the runner itself).
"""

import argparse
import sys
import xml.etree.ElementTree as ElementTree
from dataclasses import dataclass, field


@dataclass
class Tally:
    passed: int = 0
    failed: int = 0
    skipped: int = 0
    problems: list[str] = field(default_factory=list)


def case_outcome(case: ElementTree.Element) -> str:
    if case.find("failure") is not None or case.find("error") is not None:
        return "failed"
    status = case.get("status")
    if status == "disabled":
        return "skipped"
    skipped = case.find("skipped")
    if skipped is not None:
        # ctest marks a test it could not start (missing executable, missing
        # required file) as "notrun" too; only its SKIP_ reasons are real skips.
        if status == "notrun" and not skipped.get("message", "").startswith("SKIP_"):
            return "failed"
        return "skipped"
    return "passed"


def case_name(case: ElementTree.Element) -> str:
    classname = case.get("classname", "")
    name = case.get("name", "?")
    if classname and classname != name and not name.startswith(classname):
        return f"{classname} > {name}"
    return name


def add_suite(tally: Tally, name: str, exit_status: int, report: str) -> None:
    try:
        root = ElementTree.parse(report).getroot()
    except (OSError, ElementTree.ParseError) as error:
        tally.failed += 1
        tally.problems.append(f"{name}: could not run (exit status {exit_status}, no readable report: {error})")
        return

    failed_before = tally.failed
    for case in root.iter("testcase"):
        outcome = case_outcome(case)
        setattr(tally, outcome, getattr(tally, outcome) + 1)
        if outcome == "failed":
            tally.problems.append(f"{name}: FAILED {case_name(case)}")

    if exit_status != 0 and tally.failed == failed_before:
        tally.failed += 1
        tally.problems.append(f"{name}: exited with status {exit_status} although no test in its report failed")


def summary_line(tally: Tally) -> str:
    line = f"{tally.passed} passed, {tally.failed} failed"
    if tally.skipped:
        line += f", {tally.skipped} skipped"
    return line


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--suite", nargs=3, action="append", default=[],
                        metavar=("NAME", "EXIT_STATUS", "REPORT"))
    arguments = parser.parse_args()

    tally = Tally()
    for name, exit_status, report in arguments.suite:
        add_suite(tally, name, int(exit_status), report)

    if tally.problems:
        print()
        for problem in tally.problems:
            print(problem)
    print(summary_line(tally), flush=True)
    return 1 if tally.failed else 0


if __name__ == "__main__":
    sys.exit(main())
