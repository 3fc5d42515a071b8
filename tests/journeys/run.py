#!/usr/bin/env python3
"""Runs journey files against a quorvane executable.

    run.py QUORVANE TEST_FILE... [-k PATTERN] [--compositor]

Each case gets its own X server, started while the case before it runs; --compositor adds
xcompmgr to it.
"""
import argparse
import os
import sys
import time
import unittest
from pathlib import Path


def flatten(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from flatten(test)
        else:
            yield test


def skipped(test):
    """Skipped by a decorator on its class or method: such a case takes no display."""
    method = getattr(test, test._testMethodName, None)
    return getattr(type(test), "__unittest_skip__", False) or getattr(method, "__unittest_skip__", False)


class TimedResult(unittest.TextTestResult):
    """Writes each case's wall time after its outcome, display, launch and clean-up included."""

    def startTest(self, test):
        self._started = time.monotonic()
        super().startTest(test)

    def stopTest(self, test):
        super().stopTest(test)
        if self.skipped and self.skipped[-1][0] is test:
            return
        self.stream.writeln(f"    {time.monotonic() - self._started:.1f} s  {test.id()}")
        self.stream.flush()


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
    import harness
    harness.DISPLAYS.expect(sum(1 for test in flatten(suite) if not skipped(test)))
    try:
        result = unittest.TextTestRunner(verbosity=2, resultclass=TimedResult).run(suite)
    finally:
        harness.DISPLAYS.finish()
    failed = len(result.failures) + len(result.errors)
    passed = result.testsRun - failed - len(result.skipped)
    print(f"{passed} passed, {failed} failed, {len(result.skipped)} skipped")
    return 0 if result.wasSuccessful() and result.testsRun > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
