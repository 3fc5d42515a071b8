#!/usr/bin/env python3
"""Runs journey files against a quorvane executable.

    run.py QUORVANE TEST_FILE... [-k PATTERN] [--compositor]

Each case starts its own X server; --compositor adds xcompmgr to it.
"""
import argparse
import os
import sys
import unittest
from pathlib import Path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("app")
    parser.add_argument("files", nargs="+")
    parser.add_argument("-k", dest="patterns", action="append", default=[])
    parser.add_argument("--compositor", action="store_true")
    options = parser.parse_args()
    os.environ["JOURNEY_APP"] = str(Path(options.app).resolve())
    os.environ["JOURNEY_COMPOSITOR"] = "1" if options.compositor else "0"
    here = Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    loader = unittest.TestLoader()
    if options.patterns:
        loader.testNamePatterns = [p if "*" in p else f"*{p}*" for p in options.patterns]
    suite = unittest.TestSuite()
    for file in options.files:
        path = Path(file).resolve()
        sys.path.insert(0, str(path.parent))
        suite.addTests(loader.loadTestsFromName(path.stem))
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    failed = len(result.failures) + len(result.errors)
    passed = result.testsRun - failed - len(result.skipped)
    print(f"{passed} passed, {failed} failed, {len(result.skipped)} skipped")
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
