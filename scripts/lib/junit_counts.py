#!/usr/bin/python3
"""Counts a ctest run from its JUnit report (ctest --output-junit FILE):

    junit_counts.py FILE

prints "PASSED FAILED SKIPPED" on the first line, then the name of every failed test, one a line.
A skipped test (its SKIP_RETURN_CODE or SKIP_REGULAR_EXPRESSION matched) counts as passed, and
SKIPPED says how many of them there were; one that could not run at all (no executable, a failed
fixture) counts as failed; a disabled test does not count. Exits 1 when the report is missing or
holds no test."""
import sys
import xml.etree.ElementTree as ET


def counts(path):
    passed, skipped, failed = 0, 0, []
    for case in ET.parse(path).getroot().iter("testcase"):
        status = case.get("status")
        if status == "run":
            passed += 1
        elif status == "notrun":
            reason = case.find("skipped")
            if reason is not None and reason.get("message", "").startswith("SKIP_"):
                passed += 1
                skipped += 1
            else:
                failed.append(case.get("name"))
        elif status != "disabled":
            failed.append(case.get("name"))
    return passed, skipped, failed


def main(path):
    try:
        passed, skipped, failed = counts(path)
    except (OSError, ET.ParseError) as e:
        print("junit_counts: no JUnit report in %s (%s)" % (path, e), file=sys.stderr)
        return 1
    if passed + len(failed) == 0:
        return 1
    print(passed, len(failed), skipped)
    for name in failed:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
