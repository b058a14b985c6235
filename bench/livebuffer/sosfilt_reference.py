#!/usr/bin/python3
"""The throughput LoadSerialBuffer is held to: scipy.signal.sosfilt through
three second-order sections (a 6th-order Butterworth low-pass at 1/4 of the
rate) on as many values as a one-hour serial buffer holds (8 channels x
200 samples/s x averaging 4 x 3600 s = 23.04 M), filtered along each
channel's row. Run with Debian's Python: /usr/bin/python3 sosfilt_reference.py"""
import time

import numpy as np
from scipy import signal

channels, speed, averaging, seconds = 8, 200, 4, 3600
scans = speed * averaging * seconds
rng = np.random.default_rng(1)
x = 4096.0 + rng.integers(-200, 200, size=(channels, scans)).astype(np.float64)
sos = signal.butter(6, 1.0 / averaging, output="sos")

best = float("inf")
for _ in range(5):
    t0 = time.perf_counter()
    signal.sosfilt(sos, x, axis=-1)
    best = min(best, time.perf_counter() - t0)
values = x.size
print("sosfilt: %d values in %.1f ms = %.1f M values/s (best of 5)" % (values, best * 1e3, values / best / 1e6))
