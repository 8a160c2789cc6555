#!/usr/bin/env python3
"""scripts/test-report on a small ctest log: a pass, a skip with its reason, and
a program with a pass and a failure under one ctest entry."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "..", "..", "scripts", "test-report")

EXPECTED = """\
skipped: korvi_tests_keys LinuxInjectorReal.CreatesAndDestroysTheDevice: /dev/uinput is not writable here (No such file or directory); no virtual keyboard made
korvi_tests_keys: 1 run, 0 passed, 1 skipped, 0 failed
korvi_tests_util: 1 run, 1 passed, 0 skipped, 0 failed
korvi_tests_window_x11: 2 run, 1 passed, 0 skipped, 1 failed
"""


def report(build):
    """(exit code, output) of the script on a build folder."""
    r = subprocess.run([sys.executable, SCRIPT, build], capture_output=True, text=True, check=False)
    return r.returncode, r.stdout + r.stderr


class TestReport(unittest.TestCase):
    maxDiff = None

    def test_a_log_with_a_skip(self):
        with tempfile.TemporaryDirectory() as build:
            os.makedirs(os.path.join(build, "Testing", "Temporary"))
            shutil.copy(os.path.join(HERE, "data", "LastTest.log"), os.path.join(build, "Testing", "Temporary"))
            self.assertEqual(report(build), (0, EXPECTED))

    def test_a_folder_without_a_log(self):
        with tempfile.TemporaryDirectory() as build:
            code, out = report(build)
            self.assertEqual(code, 2)
            self.assertIn("no ctest log", out)


if __name__ == "__main__":
    unittest.main()
