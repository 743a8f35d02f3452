#!/usr/bin/python3
"""Writes resources/irs/Tavrel_1.bin ... Tavrel_18.bin: eighteen guitar-cabinet responses.

Each response is synthesised from a small physical recipe:
  * the speaker: a resonant high-pass at its free-air resonance (70-120 Hz),
    cone break-up peaks in the upper mids and a steep roll-off at 4-7 kHz;
  * the cabinet: a low-mid bump for closed backs, a delayed inverted rear wave
    for open backs, and several speakers slightly apart (2x12, 4x12) which
    comb the top end;
  * the microphone: on the cone centre (bright), at the edge (darker),
    off axis (a high-frequency dip) or a few feet away (floor bounce, room
    reflections and a short diffuse tail);
  * everything fades out well inside the first 8192 taps, the only ones the
    cabinet stage uses.
Each response is scaled so that the cabinet stage (taps x 10^(-18/20) at 48 kHz,
first 8192 taps) leaves the level of the guitar test signal unchanged.

File layout: an 8-byte little-endian double (48000.0), then little-endian
32-bit float samples: 24001 of them, or 24000 for responses 5, 7, 14 and 15.

Run (after tools/make_test_signal.py):  /usr/bin/python3 tools/make_cabinet_irs.py
It also prints each response's -3 dB band and its level change.
"""
import os
import struct
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import audio_common as ac  # noqa: E402

FS = ac.SAMPLE_RATE
USED_TAPS = 8192
STAGE_GAIN = 10 ** (-18 / 20)
SHORT_RESPONSES = {5, 7, 14, 15}
SEED = 7031

# speakers, back, mic, resonance Hz, resonance Q, low bump dB, break-up (Hz, Q, dB) list,
# roll-off Hz, roll-off Q, room distance in ms (0 = close), room level dB, tail seconds
VOICINGS = [
    (4, "closed", "center", 85, 1.3, 3.0, [(2400, 2.0, 4.0), (4200, 3.0, 3.0)], 6200, 0.9, 0, 0, 0),
    (4, "closed", "edge", 80, 1.2, 3.5, [(1800, 1.8, 3.0), (3300, 2.5, 2.0)], 6400, 0.8, 0, 0, 0),
    (4, "closed", "offaxis", 90, 1.4, 2.5, [(2200, 2.0, 3.0), (3900, 3.0, 1.5)], 7400, 0.8, 0, 0, 0),
    (4, "closed", "room", 75, 1.1, 2.0, [(2000, 1.5, 2.0), (3600, 2.0, 2.0)], 5000, 0.8, 6.5, -14, 0.12),
    (2, "closed", "center", 95, 1.5, 2.0, [(2600, 2.2, 5.0), (4600, 3.0, 2.0)], 6500, 0.9, 0, 0, 0),
    (2, "closed", "edge", 92, 1.3, 2.0, [(1700, 1.6, 3.5), (3000, 2.5, 2.5)], 7000, 0.8, 0, 0, 0),
    (2, "open", "center", 105, 1.0, 0.0, [(2500, 2.0, 4.5), (4400, 3.0, 2.5)], 6400, 0.9, 0, 0, 0),
    (2, "open", "room", 100, 0.9, -1.0, [(1900, 1.5, 2.5), (3500, 2.0, 1.5)], 5200, 0.8, 7.5, -12, 0.16),
    (1, "open", "center", 108, 1.0, -1.0, [(2800, 2.5, 5.0), (5000, 3.0, 2.0)], 6800, 0.9, 0, 0, 0),
    (1, "open", "edge", 90, 0.9, -1.0, [(1600, 1.5, 3.0), (2900, 2.0, 3.0)], 6100, 0.8, 0, 0, 0),
    (1, "closed", "center", 100, 1.6, 1.5, [(2300, 2.0, 4.0), (4000, 3.0, 3.0)], 6000, 0.9, 0, 0, 0),
    (1, "closed", "offaxis", 105, 1.4, 1.0, [(2100, 1.8, 3.0), (3700, 2.5, 1.0)], 7200, 0.8, 0, 0, 0),
    (4, "closed", "center", 78, 1.5, 4.0, [(1500, 1.5, 2.0), (2800, 2.0, 4.5)], 5600, 0.85, 0, 0, 0),
    (4, "open", "edge", 82, 1.0, 0.5, [(1900, 1.6, 3.0), (3400, 2.5, 2.0)], 6400, 0.8, 0, 0, 0),
    (2, "closed", "room", 88, 1.2, 2.5, [(2300, 1.8, 3.0), (4100, 2.5, 1.5)], 5400, 0.8, 5.5, -13, 0.10),
    (1, "open", "room", 96, 0.8, -2.0, [(2600, 2.0, 3.0), (4300, 2.5, 1.0)], 5800, 0.8, 8.5, -11, 0.18),
    (2, "open", "offaxis", 98, 1.1, 0.5, [(2000, 1.8, 1.5), (3000, 2.5, 2.0)], 7400, 0.8, 0, 0, 0),
    (4, "closed", "edge", 78, 1.3, 3.0, [(1400, 1.4, 2.5), (2600, 2.0, 3.5)], 7400, 0.75, 0, 0, 0),
]


# Each cabinet's own colour on top of its recipe: the speaker model's cone (honk, scoop,
# bite, notches) and the box (boxy low mids of a small closed cabinet). (Hz, Q, dB).
COLOURS = {
    1: [(600, 0.8, -3.0), (4200, 1.5, 3.0)],
    2: [(650, 0.9, -2.0), (2800, 3.0, -4.0)],
    3: [(600, 0.8, -3.5), (5500, 2.5, -4.5)],
    4: [(300, 1.0, 2.0), (1200, 1.2, -2.0)],
    5: [(1100, 1.0, 3.5), (250, 1.0, -1.5)],
    6: [(250, 1.0, 3.5), (1400, 1.5, -3.0)],
    7: [(2000, 1.2, 3.0), (700, 1.0, -2.5)],
    8: [(500, 0.8, 1.5), (2600, 1.5, -2.5)],
    9: [(1500, 1.5, -3.5), (5000, 1.5, 3.0)],
    10: [(350, 1.0, 3.0), (2200, 1.2, -2.0)],
    11: [(300, 1.2, 3.5), (2500, 1.5, 2.0)],
    12: [(4800, 3.0, -4.0), (1900, 1.0, 4.0)],
    13: [(2500, 1.5, 5.0), (800, 1.0, -3.5)],
    14: [(1200, 1.0, 3.0), (400, 1.0, -2.0)],
    15: [(180, 1.0, 2.5), (1800, 1.0, 2.0)],
    16: [(900, 1.2, -3.0), (3500, 1.5, 2.5)],
    17: [(5200, 2.5, -4.0), (1000, 1.0, 2.0)],
    18: [(1600, 1.2, 4.0), (5500, 2.5, -3.0)],
}


def fractional_delay(x, delay):
    """x delayed by a fractional number of samples (linear interpolation)."""
    whole = int(delay)
    frac = delay - whole
    y = np.zeros_like(x)
    y[whole:] += (1 - frac) * x[:len(x) - whole]
    if whole + 1 < len(x):
        y[whole + 1:] += frac * x[:len(x) - whole - 1]
    return y


def synthesise(index, voicing, rng):
    speakers, back, mic, f_res, q_res, bump_db, breakups, f_lp, q_lp, room_ms, room_db, tail_s = voicing
    sections = [ac.highpass(f_res, q_res), ac.highpass(f_res * 0.7, 0.6)]
    if bump_db:
        sections.append(ac.peaking(140.0 if back == "closed" else 180.0, 1.0, bump_db))
    sections += [ac.peaking(f, q, g) for f, q, g in breakups + COLOURS[index]]
    sections += [ac.lowpass(f_lp, q_lp), ac.lowpass(f_lp * 1.4, 0.55)]
    if mic == "edge":
        sections.append(ac.highshelf(3500.0, -1.5))
    core = ac.biquad_impulse_response(sections, USED_TAPS)

    ir = core.copy()
    # Several speakers a few centimetres apart reach the microphone at slightly different times.
    for k in range(1, speakers):
        ir += (0.8 / k) * fractional_delay(core, rng.uniform(0.2, 0.9) * k)
    # An open back radiates an inverted, duller wave that arrives later and thins the lows.
    if back == "open":
        rear = ac.fft_convolve(fractional_delay(core, FS * 0.0013), ac.biquad_impulse_response([ac.lowpass(900.0)], 512))
        ir -= 0.35 * rear
    if room_ms:
        ir = fractional_delay(ir, room_ms * FS / 1000.0 * 0.2)
        ir += 0.3 * fractional_delay(ir, room_ms * FS / 1000.0)   # floor bounce
        for _ in range(6):                                           # walls
            ir += rng.uniform(0.05, 0.15) * fractional_delay(ir, rng.uniform(4.0, 18.0) * FS / 1000.0)
        n = np.arange(USED_TAPS)
        tail = rng.standard_normal(USED_TAPS) * 10 ** (-3.0 * n / (tail_s * FS))
        tail[: int(room_ms * FS / 1000.0)] = 0.0
        tail = ac.fft_convolve(tail, core)
        ir += tail * (10 ** (room_db / 20) * np.sqrt(np.sum(ir ** 2)) / np.sqrt(np.sum(tail ** 2)))

    # A short decay that ends inside the taps the cabinet stage uses.
    fade_start, fade_end = 4000, 7800
    window = np.ones(USED_TAPS)
    window[fade_start:fade_end] = 0.5 * (1 + np.cos(np.pi * np.arange(fade_end - fade_start) / (fade_end - fade_start)))
    window[fade_end:] = 0.0
    return ir * window


def stage_output(ir, signal):
    return ac.fft_convolve(signal, STAGE_GAIN * ir[:USED_TAPS])


def band_edges(ir):
    """Lowest and highest frequency where the 1/3-octave smoothed response is within 3 dB of its 200 Hz - 2 kHz mean."""
    freqs = np.geomspace(20.0, 20000.0, 600)
    spec = np.abs(np.fft.rfft(ir, 1 << 16))
    bins = np.fft.rfftfreq(1 << 16, 1.0 / FS)
    smooth = []
    for f in freqs:
        sel = (bins >= f * 2 ** (-1 / 6)) & (bins <= f * 2 ** (1 / 6))
        smooth.append(np.sqrt(np.mean(spec[sel] ** 2)) if np.any(sel) else spec[np.argmin(abs(bins - f))])
    level = 20 * np.log10(np.array(smooth))
    ref = np.mean(level[(freqs >= 200) & (freqs <= 2000)])
    inside = freqs[level >= ref - 3]
    return inside.min(), inside.max()


def pink_noise(rng, length):
    spectrum = np.fft.rfft(rng.standard_normal(length))
    f = np.fft.rfftfreq(length, 1.0 / FS)
    shape = np.where((f > 80) & (f < 5000), 1.0 / np.sqrt(np.maximum(f, 1.0)), 0.0)
    return np.fft.irfft(spectrum * shape, length)


def main():
    root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    guitar, _ = ac.read_float_wav(os.path.join(root, 'tests', 'data', 'guitar_test_signal.wav'))
    rng = np.random.default_rng(SEED)
    noise = pink_noise(np.random.default_rng(SEED + 1), 4 * FS)
    out_dir = os.path.join(root, 'resources', 'irs')
    os.makedirs(out_dir, exist_ok=True)
    for index, voicing in enumerate(VOICINGS, start=1):
        ir = synthesise(index, voicing, rng)
        ir *= ac.rms(guitar) / ac.rms(stage_output(ir, guitar))
        length = 24000 if index in SHORT_RESPONSES else 24001
        samples = np.zeros(length, dtype='<f4')
        samples[:USED_TAPS] = ir.astype('<f4')
        with open(os.path.join(out_dir, f'Tavrel_{index}.bin'), 'wb') as f:
            f.write(struct.pack('<d', 48000.0))
            f.write(samples.tobytes())
        low, high = band_edges(ir)
        noise_change = ac.db(ac.rms(stage_output(ir, noise)) / ac.rms(noise))
        speakers, back, mic = voicing[:3]
        print(f"Tavrel_{index:<2} {speakers}x12 {back:6} {mic:8} -3 dB {low:5.0f} Hz .. {high:5.0f} Hz, "
              f"guitar 0.0 dB, pink noise {noise_change:+.1f} dB, peak tap {np.max(np.abs(ir)):.3f}")


if __name__ == '__main__':
    main()
