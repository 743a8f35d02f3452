#!/usr/bin/python3
"""Writes tests/data/guitar_test_signal.wav: 10 s of plucked guitar notes and chords.

Karplus-Strong strings (a noise burst circulating in a damped delay line), played
as picked single notes, strummed open chords, palm-muted chugs and a ringing
chord, then shaped by a pickup-like filter and scaled to -18 dBFS RMS. 48 kHz
mono, 32-bit float. Deterministic: a fixed random seed, no other input.

Run:  /usr/bin/python3 tools/make_test_signal.py
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio_common as ac  # noqa: E402

FS = ac.SAMPLE_RATE
LENGTH_SECONDS = 10.0
TARGET_RMS_DB = -18.0
SEED = 20261213

NOTE = {n: 440.0 * 2 ** ((i - 57) / 12.0) for i, n in enumerate(
    [f"{p}{o}" for o in range(0, 8) for p in
     ["C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"]])}


def pluck(rng, freq, seconds, decay_seconds, brightness, level):
    """One Karplus-Strong note: returns its samples (already decayed to silence)."""
    period = max(2, int(round(FS / freq)))
    total = int(seconds * FS)
    blocks = total // period + 2
    y = np.zeros((blocks + 1) * period)
    # The string starts displaced into a triangle (picked at 1/5 of its length),
    # roughened by noise: more noise is a brighter, harder pick.
    position = np.arange(period) / period
    triangle = np.where(position < 0.2, position / 0.2, (1.0 - position) / 0.8)
    burst = (1.0 - 0.5 * brightness) * triangle + 0.35 * brightness * rng.uniform(-1.0, 1.0, period)
    burst -= burst.mean()
    y[:period] = burst
    # Loss per trip round the loop so the note falls by 60 dB in decay_seconds.
    rho = 10 ** (-3.0 * period / (decay_seconds * FS))
    for k in range(1, blocks + 1):
        start = k * period
        prev = y[start - period:start]
        prev_shift = y[start - period - 1:start - 1] if start - period - 1 >= 0 else np.concatenate(([0.0], prev[:-1]))
        y[start:start + period] = rho * 0.5 * (prev + prev_shift)
    note = y[:total] * level
    fade = min(len(note), int(0.01 * FS))
    note[-fade:] *= np.linspace(1.0, 0.0, fade)
    return note


def score():
    """(start seconds, note names, strum spread seconds, length, decay, brightness, level)."""
    events = []
    t = 0.0
    for name in ["E2", "B2", "E3", "G3", "B3", "E4", "G4", "A4", "B4", "D5"]:
        events.append((t, [name], 0.0, 0.9, 1.4, 0.8, 1.0))
        t += 0.25
    t = 2.5
    for chord in (["E2", "B2", "E3", "G#3", "B3", "E4"], ["A2", "E3", "A3", "C#4", "E4"],
                  ["D3", "A3", "D4", "F#4"], ["G2", "B2", "D3", "G3", "B3", "G4"]):
        events.append((t, chord, 0.012, 0.7, 2.0, 0.6, 0.4))
        t += 0.62
    t = 5.0
    for i in range(10):
        events.append((t, ["E2", "B2", "E3"], 0.004, 0.22, 0.18, 0.5, 0.6 if i % 4 else 0.75))
        t += 0.2
    events.append((7.0, ["G2", "D3", "G3"], 0.006, 0.45, 0.6, 0.6, 0.5))
    events.append((7.3, ["A2", "E3", "A3"], 0.006, 0.45, 0.6, 0.6, 0.5))
    events.append((7.6, ["E2", "B2", "E3", "G3", "B3", "E4"], 0.015, 2.3, 3.0, 0.7, 0.4))
    events.append((8.4, ["B4"], 0.0, 1.2, 1.8, 0.85, 0.8))
    events.append((9.0, ["E5"], 0.0, 1.0, 2.5, 0.85, 0.9))
    return events


def make_signal():
    rng = np.random.default_rng(SEED)
    out = np.zeros(int(LENGTH_SECONDS * FS))
    for start, names, spread, length, decay, brightness, level in score():
        for i, name in enumerate(names):
            onset = int((start + i * spread) * FS)
            if onset >= len(out):
                continue
            note = pluck(rng, NOTE[name], length, decay, brightness, level)
            end = min(len(out), onset + len(note))
            out[onset:end] += note[:end - onset]
    # Magnetic pickup: no sub-bass, a resonance near 3 kHz and little above 6 kHz.
    pickup = [ac.highpass(70.0, 0.7), ac.peaking(3000.0, 1.5, 4.0), ac.lowpass(6000.0, 0.8)]
    out = ac.filter_signal(out, pickup)
    out *= 10 ** (TARGET_RMS_DB / 20) / ac.rms(out)
    return out.astype(np.float32)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    path = os.path.join(root, 'tests', 'data', 'guitar_test_signal.wav')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    signal = make_signal()
    ac.write_float_wav(path, signal)
    print(f"{path}: {len(signal)} samples, RMS {ac.db(ac.rms(signal)):.2f} dBFS, "
          f"peak {ac.db(float(np.max(np.abs(signal)))):.2f} dBFS")


if __name__ == '__main__':
    main()
