#!/usr/bin/env python3
"""The echo cabinet of the custom-cabinet start test: a cabinet that no
factory response resembles, a sound to play through it, and the check that
it was heard.

usage: echo_cabinet.py cabinet <wav>        a unit impulse and an equal copy
                                            80 ms later, 48 kHz, 24-bit mono
       echo_cabinet.py input <wav>          7 s of 30 ms white-noise bursts
                                            every 400 ms, 48 kHz stereo
       echo_cabinet.py heard <recorded wav> exit 0 when the recording's bursts
                                            come back 80 ms later
"""
import subprocess
import sys
import wave

import numpy as np

RATE = 48000
ECHO_SECONDS = 0.08


def write_wav(path: str, samples: np.ndarray, width: int) -> None:
    """samples: float in [-1, 1], shape (frames, channels)."""
    scale = float(2 ** (8 * width - 1) - 1)
    ints = np.round(samples * scale).astype("<i4")
    raw = b"".join(int(v).to_bytes(4, "little", signed=True)[:width] for v in ints.reshape(-1)) if width == 3 \
        else ints.astype(f"<i{width}").tobytes()
    with wave.open(path, "wb") as out:
        out.setnchannels(samples.shape[1])
        out.setsampwidth(width)
        out.setframerate(RATE)
        out.writeframes(raw)


def cabinet(path: str) -> None:
    lag = round(ECHO_SECONDS * RATE)
    response = np.zeros((lag + 480, 1))
    response[0, 0] = response[lag, 0] = 1.0
    write_wav(path, response, 3)


def bursts(path: str) -> None:
    frames = 7 * RATE
    signal = np.zeros(frames)
    noise = np.random.default_rng(99).uniform(-0.3, 0.3, frames)
    on = (np.arange(frames) % int(0.4 * RATE)) < int(0.03 * RATE)
    signal[on] = noise[on]
    write_wav(path, np.stack([signal, signal], axis=1), 2)


def echo_gains(y: np.ndarray, seconds: float) -> list:
    """For each burst in y, how much of the 80 ms from its onset comes back
    `seconds` later: the projection of the later span onto the earlier one
    (the largest within 0.5 ms of the lag). About 1 with an equal echo, near
    0 without. A burst is a rise of the 5 ms level through a tenth of its
    largest value with no other rise in the 100 ms before it (an echo is
    itself such a rise, 80 ms after its burst). One value per burst, so that
    a burst the server dropped samples in counts only once."""
    lag, tolerance, hop = round(seconds * RATE), round(0.0005 * RATE), int(0.005 * RATE)
    span, lead = int(0.08 * RATE), hop
    level = np.sqrt(np.convolve(y * y, np.ones(hop) / hop, "same"))[::hop]
    threshold = 0.1 * level.max()
    rises = [(i + 1) * hop for i in np.flatnonzero((level[1:] > threshold) & (level[:-1] <= threshold))]
    gains = []
    for index, rise in enumerate(rises):
        start = rise - lead
        if start < 0 or start + span + lag + tolerance > len(y):
            continue
        if index > 0 and rise - rises[index - 1] < 0.1 * RATE:
            continue
        first = y[start:start + span]
        energy = float(np.dot(first, first))
        gains.append(max(float(np.dot(first, y[start + k:start + k + span])) / energy
                         for k in range(lag - tolerance, lag + tolerance + 1)))
    return gains


def heard(path: str) -> int:
    raw = subprocess.run(["sox", path, "-t", "f32", "-c", "2", "-r", str(RATE), "-"],
                         check=True, capture_output=True).stdout
    out = np.frombuffer(raw, dtype=np.float32).reshape(-1, 2).astype(np.float64)
    if not (np.abs(out) > 1e-4).any():
        print("output is silent")
        return 1
    ok = True
    for channel in range(2):
        gains = echo_gains(out[:, channel], ECHO_SECONDS)
        median = float(np.median(gains)) if len(gains) >= 5 else 0.0
        print(f"channel {channel + 1}: echo at 80 ms in {len(gains)} bursts, median gain {median:.3f} "
              "(custom cabinet about 1, factory near 0)")
        ok = ok and median > 0.5
    return 0 if ok else 1


if __name__ == "__main__":
    command, target = sys.argv[1], sys.argv[2]
    if command == "cabinet":
        cabinet(target)
    elif command == "input":
        bursts(target)
    else:
        sys.exit(heard(target))
