#!/usr/bin/python3
"""Runs e2e test modules of this folder: exit 0 when all pass, 1 on a failure, 77 when all were skipped."""
import os
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path[:0] = [HERE, os.path.join(HERE, "..")]


def main(names):
    suite = unittest.defaultTestLoader.loadTestsFromNames(names or ["test_demo"])
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    return 77 if result.testsRun and len(result.skipped) == result.testsRun else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
