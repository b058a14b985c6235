#!/usr/bin/python3
"""scipy.signal.sosfilt on the data and order of BM_DecimationFilter*: a
6th-order Butterworth low-pass at 1/10 of the scan rate (three second-order
sections) over 8 channels x 2.88 M values. Run with Debian's python3 and
python3-scipy: /usr/bin/python3 bench/signals/sosfilt_bench.py"""

import time

import numpy as np
from scipy import signal

CHANNELS = 8
VALUES = 2_880_000
REPEATS = 5


def rows():
    i = np.arange(VALUES, dtype=np.int64)
    noise = (i * 7919 % 97).astype(np.float64)
    return np.stack([2048.0 + 1000.0 * np.sin(2 * np.pi * i / 1000.0 + ch) + noise for ch in range(CHANNELS)])


def main():
    x = rows()
    # Cut-off 1/m of the scan rate with m = 10, i.e. 0.2 of the Nyquist frequency.
    sos = signal.butter(6, 0.2, output="sos")
    best = float("inf")
    for _ in range(REPEATS):
        t0 = time.perf_counter()
        y = signal.sosfilt(sos, x, axis=-1)
        best = min(best, time.perf_counter() - t0)
    values = CHANNELS * VALUES
    print(f"scipy {signal.__name__} sosfilt, {CHANNELS} x {VALUES} values, order 6: "
          f"{best * 1000:.1f} ms ({values / best / 1e6:.1f} M values/s), best of {REPEATS}")
    # Keep the result alive so nothing is skipped.
    print(f"checksum {float(y[:, -1].sum()):.3f}")


if __name__ == "__main__":
    main()
