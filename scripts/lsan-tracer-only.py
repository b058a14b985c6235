#!/usr/bin/python3
"""Says whether every test of the last ctest run in BUILD_DIR that failed did
so only because LeakSanitizer's own tracer crashed after the test had passed.

That crash ("Tracer caught signal 11 ... LeakSanitizer has encountered a fatal
error") is the checker failing at exit, not the program; build-and-test.sh
runs such tests once more and nothing else. Exit 0: all such; 1: otherwise.
"""
import re
import sys
from pathlib import Path

TRACER = "LeakSanitizer has encountered a fatal error"


def outputs(log_text):
    """Test name -> its output, from ctest's LastTest.log."""
    found = {}
    for m in re.finditer(r'^\d+/\d+ Testing: (.+?)\n(.*?)^"\1" end time:',
                         log_text, re.S | re.M):
        found[m.group(1)] = m.group(2)
    return found


def main():
    temp = Path(sys.argv[1]) / "Testing" / "Temporary"
    failed_file = temp / "LastTestsFailed.log"
    if not failed_file.exists():
        return 1
    failed = [line.split(":", 1)[1].strip()
              for line in failed_file.read_text().splitlines() if ":" in line]
    log = outputs((temp / "LastTest.log").read_text(errors="replace"))
    if not failed:
        return 1
    for name in failed:
        out = log.get(name, "")
        only_tracer = ("Tracer caught signal" in out and TRACER in out
                       and "[  PASSED  ]" in out and "[  FAILED  ]" not in out)
        if not only_tracer:
            return 1
        print(f"{name}: passed, then LeakSanitizer's tracer crashed at exit; run again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
