"""Small numpy-only audio helpers shared by the data generators.

Everything here is deterministic: the generators must produce the same bytes
every time they run, so that CI can compare the committed outputs.
"""
import math
import struct

import numpy as np

SAMPLE_RATE = 48000


# --- biquads (RBJ audio-EQ cookbook), returned as (b0, b1, b2, a1, a2) with a0 = 1 ---

def _normalise(b0, b1, b2, a0, a1, a2):
    return (b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0)


def highpass(freq, q=0.7071, fs=SAMPLE_RATE):
    w = 2 * math.pi * freq / fs
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    return _normalise((1 + c) / 2, -(1 + c), (1 + c) / 2, 1 + alpha, -2 * c, 1 - alpha)


def lowpass(freq, q=0.7071, fs=SAMPLE_RATE):
    w = 2 * math.pi * freq / fs
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    return _normalise((1 - c) / 2, 1 - c, (1 - c) / 2, 1 + alpha, -2 * c, 1 - alpha)


def peaking(freq, q, gain_db, fs=SAMPLE_RATE):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * freq / fs
    alpha = math.sin(w) / (2 * q)
    c = math.cos(w)
    return _normalise(1 + alpha * a, -2 * c, 1 - alpha * a, 1 + alpha / a, -2 * c, 1 - alpha / a)


def highshelf(freq, gain_db, slope=1.0, fs=SAMPLE_RATE):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * freq / fs
    c = math.cos(w)
    alpha = math.sin(w) / 2 * math.sqrt((a + 1 / a) * (1 / slope - 1) + 2)
    sa = 2 * math.sqrt(a) * alpha
    return _normalise(a * ((a + 1) + (a - 1) * c + sa), -2 * a * ((a - 1) + (a + 1) * c),
                      a * ((a + 1) + (a - 1) * c - sa), (a + 1) - (a - 1) * c + sa,
                      2 * ((a - 1) - (a + 1) * c), (a + 1) - (a - 1) * c - sa)


def lowshelf(freq, gain_db, slope=1.0, fs=SAMPLE_RATE):
    a = 10 ** (gain_db / 40)
    w = 2 * math.pi * freq / fs
    c = math.cos(w)
    alpha = math.sin(w) / 2 * math.sqrt((a + 1 / a) * (1 / slope - 1) + 2)
    sa = 2 * math.sqrt(a) * alpha
    return _normalise(a * ((a + 1) - (a - 1) * c + sa), 2 * a * ((a - 1) - (a + 1) * c),
                      a * ((a + 1) - (a - 1) * c - sa), (a + 1) + (a - 1) * c + sa,
                      -2 * ((a - 1) + (a + 1) * c), (a + 1) + (a - 1) * c - sa)


def biquad_impulse_response(sections, length):
    """Impulse response of a cascade of biquads, computed sample by sample in float64."""
    y = np.zeros(length)
    y[0] = 1.0
    for b0, b1, b2, a1, a2 in sections:
        out = np.empty(length)
        x1 = x2 = y1 = y2 = 0.0
        for n in range(length):
            x0 = y[n]
            v = b0 * x0 + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2
            out[n] = v
            x2, x1 = x1, x0
            y2, y1 = y1, v
        y = out
    return y


def fft_convolve(x, h):
    """Linear convolution of x with h, cut to len(x) (causal filtering)."""
    n = len(x) + len(h) - 1
    size = 1 << (n - 1).bit_length()
    y = np.fft.irfft(np.fft.rfft(x, size) * np.fft.rfft(h, size), size)
    return y[:len(x)]


def filter_signal(x, sections, ir_length=1 << 16):
    """Filters x with a biquad cascade through its (long) impulse response."""
    return fft_convolve(x, biquad_impulse_response(sections, ir_length))


def magnitude_db(h, freqs, fs=SAMPLE_RATE):
    """Magnitude of an FIR h at the given frequencies, in dB."""
    n = np.arange(len(h))
    out = []
    for f in np.atleast_1d(freqs):
        out.append(abs(np.sum(h * np.exp(-2j * np.pi * f / fs * n))))
    return 20 * np.log10(np.maximum(np.array(out), 1e-30))


def rms(x):
    return float(np.sqrt(np.mean(np.square(x))))


def db(value):
    return 20 * math.log10(max(value, 1e-30))


# --- 32-bit float mono WAV ---

def write_float_wav(path, samples, fs=SAMPLE_RATE):
    data = np.asarray(samples, dtype='<f4').tobytes()
    fmt = struct.pack('<HHIIHH', 3, 1, fs, fs * 4, 4, 32)
    body = b'WAVE' + b'fmt ' + struct.pack('<I', len(fmt)) + fmt + b'data' + struct.pack('<I', len(data)) + data
    with open(path, 'wb') as f:
        f.write(b'RIFF' + struct.pack('<I', len(body)) + body)


def read_float_wav(path):
    with open(path, 'rb') as f:
        raw = f.read()
    assert raw[:4] == b'RIFF' and raw[8:12] == b'WAVE'
    pos = 12
    fs = None
    while pos + 8 <= len(raw):
        cid, size = raw[pos:pos + 4], struct.unpack('<I', raw[pos + 4:pos + 8])[0]
        body = raw[pos + 8:pos + 8 + size]
        if cid == b'fmt ':
            tag, channels, fs = struct.unpack('<HHI', body[:8])
            assert tag == 3 and channels == 1
        elif cid == b'data':
            return np.frombuffer(body, dtype='<f4').astype(np.float64), fs
        pos += 8 + size + (size & 1)
    raise ValueError('no data chunk in ' + path)
