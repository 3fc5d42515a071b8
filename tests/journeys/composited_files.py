#!/usr/bin/env python3
"""Prints those of the given journey files that hold a case run with a compositor, one a line.

    composited_files.py TEST_FILE...

The build registers a composited run only for these: a file whose every case is skipped under
a compositor would start an interpreter for nothing.
"""
import os
import sys
import unittest
from pathlib import Path


def main():
    os.environ["JOURNEY_COMPOSITOR"] = "1"
    here = Path(__file__).resolve().parent
    sys.path.insert(0, str(here))
    from run import flatten, skipped
    loader = unittest.TestLoader()
    for file in sys.argv[1:]:
        path = Path(file).resolve()
        sys.path.insert(0, str(path.parent))
        suite = loader.loadTestsFromName(path.stem)
        if any(not skipped(test) for test in flatten(suite)):
            print(file)
    return 0


if __name__ == "__main__":
    sys.exit(main())
