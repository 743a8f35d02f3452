#!/usr/bin/env python3
"""Checks a recording of the standalone application's outputs against the
signal played into its inputs: the sound came through (not silence) and
went through the chain (not the dry input at any small delay).

usage: analyse_capture.py <input wav> <recorded wav>
"""
import subprocess
import sys

import numpy as np

RATE = 48000


def read(path: str) -> np.ndarray:
    """Samples as float32, shape (frames, channels), through sox."""
    raw = subprocess.run(["sox", path, "-t", "f32", "-c", "2", "-r", str(RATE), "-"],
                         check=True, capture_output=True).stdout
    return np.frombuffer(raw, dtype=np.float32).reshape(-1, 2)


def db(x: np.ndarray) -> float:
    rms = float(np.sqrt(np.mean(np.square(x, dtype=np.float64))))
    return 20 * np.log10(rms) if rms > 0 else float("-inf")


def best_correlation(output: np.ndarray, dry: np.ndarray, max_lag: int) -> float:
    """Largest normalised correlation between output and the dry signal
    delayed by 0 .. max_lag samples."""
    n = len(output) + len(dry)
    size = 1 << (n - 1).bit_length()
    cross = np.fft.irfft(np.fft.rfft(output, size) * np.conj(np.fft.rfft(dry, size)), size)[: max_lag + 1]
    return float(np.max(np.abs(cross)) / (np.linalg.norm(output) * np.linalg.norm(dry)))


def main(input_path: str, output_path: str) -> int:
    dry = read(input_path)[:, 0].astype(np.float64)
    out = read(output_path).astype(np.float64)
    print(f"recorded {len(out) / RATE:.2f} s")
    if len(out) < 3 * RATE:
        print("recording too short")
        return 1

    ok = True
    active = np.abs(out).max(axis=1) > 1e-4
    if not active.any():
        print("output is silent")
        return 1
    start = int(np.argmax(active))
    print(f"sound starts at {start / RATE:.2f} s")
    for channel in range(2):
        segment = out[start:start + 3 * RATE, channel]
        level = db(segment)
        peak = float(np.max(np.abs(segment)))
        # The dry signal begins at most a second before the sound arrives.
        dry_part = dry[max(0, start - RATE):start + 3 * RATE]
        correlation = best_correlation(segment, dry_part, len(dry_part) - len(segment) + RATE // 2)
        print(f"channel {channel + 1}: level {level:.1f} dBFS, peak {peak:.3f}, "
              f"best correlation with the dry input {correlation:.3f}")
        if not np.isfinite(segment).all() or level < -50 or peak > 4:
            print("  level out of bounds")
            ok = False
        if correlation > 0.9:
            print("  output is the dry input")
            ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
