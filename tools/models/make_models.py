#!/usr/bin/python3
"""Writes the nineteen amplifier models and the boost model (resources/models/*.nam).

The files are standard two-array WaveNet models (16 then 8 channels, kernel 3,
dilations 1 to 512, Tanh, 13802 weights). Their weights are not trained but
constructed, so that each network computes a designed amplifier:

    input -> pre-filter -> gain -> asymmetric waveshaper -> post-filter -> level

How the network computes that chain:
  * A linear filter is written as a sum of first-order modes (partial fractions of
    a cascade of biquads): y = k x + sum_p r_p s_p with s_p[t] = sum_n p^n x[t-n].
    A mode's geometric series, cut after 2^L terms, factors into
    (1 + p z^-1)(1 + p^2 z^-2)(1 + p^4 z^-4)..., one factor per dilated layer.
    Each layer therefore adds p^d times the state d samples back to the state
    (a complex pole uses two channels for its real and imaginary parts).
  * Layers are linear when their tanh works on tiny values: the convolution
    feeds eps times the update into tanh and the 1x1 output multiplies it by
    1/eps again (eps = 2^-10). The tanh's error is below 1e-7 of the signal.
  * Layer array 1 holds the pre-filter modes (layers with dilation 1..256, so
    512-sample modes); its last layer (dilation 512) reads the pre-filtered signal
    at the current sample and is the waveshaper: f(P) = sum a_i (tanh(b_i P + c_i)
    - tanh(c_i)). Its output goes into a spare channel of the residual stream.
  * Layer array 2 holds the post-filter modes (dilations 1..512, 1024-sample
    modes). A layer's tanh outputs also sum into the head input; since each
    output is exactly eps times the residual update, their sum is eps times the
    state's change, and the head's 1x1 weights read the filter's output from it.
    The shaper's output reaches the head through array 1's head (the direct term).
  * Every filter's direct term is set so that the cut-off modes keep an exact
    zero at DC: no offset from the asymmetric shaper, none for silence.

The target of each model is the same chain computed directly in numpy (FIR
filters built from the same modes, the same shaper). The generator checks the
network against it (error-to-signal ratio on the guitar test signal, which the
design never looked at) and checks the sound: distortion of a 1 kHz sine,
output levels, silence, DC, the boost's mid lift. The figures go to
tools/models/models_report.txt. It also writes tests/data/models/
gain5_reference_output.txt (input and network output of the gain 5.0 model)
for the runtime's test.

Run (after tools/make_test_signal.py):  /usr/bin/python3 tools/models/make_models.py
About five minutes; deterministic.
"""
import json
import math
import os
import sys

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.dirname(HERE))
import audio_common as ac  # noqa: E402
import wavenet  # noqa: E402

FS = ac.SAMPLE_RATE
EPS = 2.0 ** -10          # scale of the linear layers' tanh inputs
HEAD_SCALE = 0.02         # the trailing weight
PRE_LAYERS = 9            # array 1 layers that build the pre-filter modes (dilations 1..256)
POST_LAYERS = 10          # array 2 layers that build the post-filter modes (dilations 1..512)
C1, C2 = 16, 8
U_CHANNEL, W_CHANNEL = 14, 15   # array 1: raw input, shaper output
CARRIER = 7                     # array 2 head-input channel that carries the shaper output
BOOST_FILE_SIZE = 296573

GAINS = [1.0 + 0.5 * i for i in range(19)]


# ---------------------------------------------------------------- designs

def amp_design(gain):
    """The amplifier at one gain setting: more drive, tighter bass and more mid push as gain rises."""
    t = (gain - 1.0) / 9.0
    return {
        "name": f"AMP1 gain {gain:.1f}",
        "pre": [ac.highpass(90.0 + 70.0 * t, 0.6), ac.peaking(750.0, 0.8, 3.0 + 3.0 * t),
                ac.lowpass(6500.0, 0.7)],
        "drive": 1.4 * 60.0 ** t,
        # Biased tanh stages: the positive half-wave saturates earlier than the negative one.
        "shaper": [(1.0, 1.0, 0.30), (0.25, 0.35, -0.60)],
        "post": [ac.highpass(75.0, 0.6), ac.peaking(450.0, 0.7, -3.0), ac.lowpass(7500.0, 0.7)],
        # Output level for the guitar test signal: a little louder as the amp compresses.
        "level_db": -20.0 + 3.0 * t,
    }


def boost_design():
    """A mid-focused boost: cuts the bass before a mild clipper, pushes 800 Hz, rounds the top."""
    return {
        "name": "Amp2 boost",
        "pre": [ac.highpass(300.0, 0.55), ac.peaking(800.0, 0.9, 5.0), ac.lowpass(4500.0, 0.7)],
        "drive": 2.2,
        "shaper": [(1.0, 1.0, 0.12)],
        "post": [ac.highpass(60.0, 0.6), ac.lowpass(5500.0, 0.7)],
        "level_db": -14.0,
    }


# ---------------------------------------------------------------- filters as modes

def cascade(sections):
    b, a = np.array([1.0]), np.array([1.0])
    for b0, b1, b2, a1, a2 in sections:
        b = np.convolve(b, [b0, b1, b2])
        a = np.convolve(a, [1.0, a1, a2])
    return b, a


class ModalFilter:
    """A biquad cascade as k x + sum r_p s_p, with every mode cut after `length` samples
    and k chosen so that the cut filter still has an exact zero at DC when the design has one."""

    def __init__(self, sections, length):
        b, a = cascade(sections)
        poles = np.roots(a)
        assert np.all(np.abs(poles) < 1.0), "unstable section"
        assert min(abs(p - q) for i, p in enumerate(poles) for q in poles[i + 1:]) > 1e-6, "repeated pole"
        numerator = lambda z: np.polyval(b, z)
        derivative = np.polyder(a)
        # H(z) = B(z)/A(z) in powers of z; H = k + sum r z/(z - p).
        residues = np.array([numerator(p) / (p * np.polyval(derivative, p)) for p in poles])
        direct = b[-1] / a[-1]
        self.length = length
        self.modes = []   # (pole, residue, channels): real poles use one channel, pairs two
        for p, r in zip(poles, residues):
            if abs(p.imag) < 1e-12:
                self.modes.append((p.real, r.real, 1))
            elif p.imag > 0:
                self.modes.append((p, r, 2))
        blocks_dc = abs(np.polyval(b, 1.0)) < 1e-9
        if blocks_dc:
            direct = -sum(self._mode_dc(p, r, n) for p, r, n in self.modes)
        self.direct = direct.real if isinstance(direct, complex) else float(direct)

    def _mode_dc(self, pole, residue, channels):
        total = residue * (1 - pole ** self.length) / (1 - pole)
        return total.real * (2 if channels == 2 else 1)

    def channels(self):
        return sum(n for _, _, n in self.modes)

    def impulse_response(self):
        n = np.arange(self.length)
        h = np.zeros(self.length)
        h[0] = self.direct
        for p, r, channels in self.modes:
            term = r * np.power(p, n)
            h += (2 * term.real) if channels == 2 else np.real(term)
        return h


def shaper(units, x):
    return sum(a * (np.tanh(b * x + c) - math.tanh(c)) for a, b, c in units)


def normalised_units(units):
    """Scales the shaper so its small-signal slope is 1."""
    slope = sum(a * b * (1 - math.tanh(c) ** 2) for a, b, c in units)
    return [(a / slope, b, c) for a, b, c in units]


# ---------------------------------------------------------------- the chain, directly

class Chain:
    def __init__(self, design, output_gain=1.0):
        self.pre = ModalFilter(design["pre"], 2 ** PRE_LAYERS)
        self.post = ModalFilter(design["post"], 2 ** POST_LAYERS)
        self.drive = design["drive"]
        self.units = normalised_units(design["shaper"])
        self.output_gain = output_gain

    def run(self, x):
        p = self.drive * ac.fft_convolve(x, self.pre.impulse_response())
        w = shaper(self.units, p)
        return self.output_gain * ac.fft_convolve(w, self.post.impulse_response())


# ---------------------------------------------------------------- the network's weights

class LayerWeights:
    def __init__(self, c):
        self.conv = np.zeros((c, c, 3))
        self.conv_bias = np.zeros(c)
        self.mixin = np.zeros((c, 1))
        self.layer1x1 = np.zeros((c, c))
        self.layer1x1_bias = np.zeros(c)

    def flat(self):
        return [self.conv.ravel(), self.conv_bias, self.mixin.ravel(), self.layer1x1.ravel(), self.layer1x1_bias]


def place_modes(modal, first_channel):
    """Channel layout of a filter's modes: list of (pole, residue, channels, re_index, im_index)."""
    placed, ch = [], first_channel
    for p, r, n in modal.modes:
        placed.append((p, r, n, ch, ch + 1 if n == 2 else None))
        ch += n
    return placed, ch


def mode_scale(pole):
    # Keeps every state about as large as the input: |s| <= max|x| / (1 - |p|).
    return 1.0 - abs(pole)


def add_mode_updates(layer, placed, dilation):
    """This layer multiplies every mode's geometric series by (1 + p^d z^-d)."""
    for p, _, n, re, im in placed:
        pd = p ** dilation
        if n == 1:
            layer.conv[re, re, 1] = EPS * pd
        else:
            layer.conv[re, re, 1] = EPS * pd.real
            layer.conv[re, im, 1] = -EPS * pd.imag
            layer.conv[im, re, 1] = EPS * pd.imag
            layer.conv[im, im, 1] = EPS * pd.real
            layer.layer1x1[im, im] = 1.0 / EPS
        layer.layer1x1[re, re] = 1.0 / EPS


def output_coefficients(placed):
    """Weights on the mode channels that give sum r_p s_p (states are stored scaled)."""
    coefficients = {}
    for p, r, n, re, im in placed:
        scale = mode_scale(p)
        if n == 1:
            coefficients[re] = r / scale
        else:
            coefficients[re] = 2 * r.real / scale
            coefficients[im] = -2 * r.imag / scale
    return coefficients


def build_weights(chain):
    pre_placed, used = place_modes(chain.pre, 0)
    assert used <= U_CHANNEL
    post_placed, used2 = place_modes(chain.post, 0)
    assert used2 <= CARRIER
    shaper_channels = list(range(used, used + len(chain.units)))
    assert shaper_channels[-1] < C1

    # Array 1: the input goes to every real-part channel (scaled) and to the raw-input channel.
    rechannel1 = np.zeros((C1, 1))
    for p, _, _, re, _ in pre_placed:
        rechannel1[re, 0] = mode_scale(p)
    rechannel1[U_CHANNEL, 0] = 1.0

    layers1 = []
    for j in range(PRE_LAYERS):
        layer = LayerWeights(C1)
        add_mode_updates(layer, pre_placed, 2 ** j)
        layers1.append(layer)

    # The shaper: reads drive x (pre-filter output) at the current sample.
    pre_out = {ch: chain.drive * c for ch, c in output_coefficients(pre_placed).items()}
    pre_out[U_CHANNEL] = chain.drive * chain.pre.direct
    shaper_layer = LayerWeights(C1)
    offset = 0.0
    for ch, (a, b, c) in zip(shaper_channels, chain.units):
        for source, coefficient in pre_out.items():
            shaper_layer.conv[ch, source, 2] = b * coefficient
        shaper_layer.conv_bias[ch] = c
        shaper_layer.layer1x1[W_CHANNEL, ch] = a
        offset += a * math.tanh(c)
    shaper_layer.layer1x1_bias[W_CHANNEL] = -offset
    layers1.append(shaper_layer)

    head1 = np.zeros((C2, C1))
    for ch, (a, _, _) in zip(shaper_channels, chain.units):
        head1[CARRIER, ch] = a

    # Array 2: the shaper output starts every post-filter mode.
    rechannel2 = np.zeros((C2, C1))
    for p, _, _, re, _ in post_placed:
        rechannel2[re, W_CHANNEL] = mode_scale(p)
    layers2 = []
    for j in range(POST_LAYERS):
        layer = LayerWeights(C2)
        add_mode_updates(layer, post_placed, 2 ** j)
        layers2.append(layer)

    # Head: the head input holds eps x (final state - initial state) on the mode channels and
    # the shaper output plus its offset on the carrier.
    gain = chain.output_gain / HEAD_SCALE
    head2 = np.zeros((1, C2))
    carrier_weight = chain.post.direct
    for ch, c in output_coefficients(post_placed).items():
        head2[0, ch] = gain * c / EPS
    for p, _, _, re, _ in post_placed:
        carrier_weight += output_coefficients(post_placed)[re] * mode_scale(p)
    head2[0, CARRIER] = gain * carrier_weight
    head2_bias = np.array([-gain * carrier_weight * offset])

    flat = [rechannel1.ravel()]
    for layer in layers1:
        flat += layer.flat()
    flat.append(head1.ravel())
    flat.append(rechannel2.ravel())
    for layer in layers2:
        flat += layer.flat()
    flat += [head2.ravel(), head2_bias, np.array([HEAD_SCALE])]
    weights = np.concatenate(flat).astype(np.float32)
    assert len(weights) == wavenet.weight_count(wavenet.STANDARD_CONFIG) == 13802
    return weights


# ---------------------------------------------------------------- files

def weight_text(value):
    text = repr(float(value))
    mantissa, _, exponent = text.partition('e')
    if '.' not in mantissa:
        mantissa += '.0'
    return mantissa + ('e' + exponent if exponent else '')


def model_json(weights, metadata, pad_to=None):
    head = {"version": "0.5.4", "metadata": metadata, "architecture": "WaveNet",
            "config": wavenet.STANDARD_CONFIG}
    text = json.dumps(head, indent=4)[:-2]
    text += ',\n    "weights": [\n' + ',\n'.join('        ' + weight_text(w) for w in weights)
    text += '\n    ],\n    "sample_rate": 48000\n'
    if pad_to is not None:
        padding = pad_to - len(text.encode('utf-8')) - 1
        assert padding >= 0, "model text longer than the size asked for"
        text += ' ' * padding
    return text + '}'


def read_weights(path):
    with open(path, encoding='utf-8') as f:
        data = json.load(f)
    return data, np.array(data["weights"], dtype=np.float32)


# ---------------------------------------------------------------- measurements

def sine(freq, amplitude, seconds=0.2):
    n = np.arange(int(seconds * FS))
    return amplitude * np.sin(2 * np.pi * freq * n / FS)


def harmonic_amplitudes(y, freq, count=20):
    """Amplitudes of the fundamental and its harmonics over the last 0.1 s (whole periods)."""
    tail = y[-4800:]
    n = np.arange(len(tail))
    out = []
    for h in range(1, count + 1):
        if h * freq >= FS / 2:
            break
        out.append(2 * abs(np.sum(tail * np.exp(-2j * np.pi * h * freq * n / FS))) / len(tail))
    return np.array(out)


def thd(y, freq=1000.0):
    a = harmonic_amplitudes(y, freq)
    return float(np.sqrt(np.sum(a[1:] ** 2)) / a[0])


def esr(y, target):
    return float(np.sum((y - target) ** 2) / np.sum(target ** 2))


def main():
    guitar, _ = ac.read_float_wav(os.path.join(ROOT, 'tests', 'data', 'guitar_test_signal.wav'))
    model_dir = os.path.join(ROOT, 'resources', 'models')
    os.makedirs(model_dir, exist_ok=True)
    config = wavenet.STANDARD_CONFIG
    report = ["Constructed WaveNet models: figures from the generator (numpy, float64 forward pass",
              "of the written float32 weights). ESR: error-to-signal ratio against the designed",
              "chain on the guitar test signal. THD: 1 kHz sine at amplitude 0.1.", ""]
    rows = []
    entries = [(f"AMP1-GAIN{g:.1f}.wav.nam" if g < 10 else "AMP1-GAIN10.wav.nam", amp_design(g), g) for g in GAINS]
    entries.append(("Amp2_Boost.nam", boost_design(), None))
    for file_name, design, gain in entries:
        chain = Chain(design)
        chain.output_gain = 10 ** (design["level_db"] / 20) / ac.rms(chain.run(guitar))
        weights = build_weights(chain)
        metadata = {"name": design["name"], "modeled_by": "Tavrel model generator",
                    "gear_type": "amp" if gain is not None else "pedal", "gear_make": "Tavrel",
                    "gear_model": "AMP1" if gain is not None else "Amp2 Boost",
                    "tone_type": ("clean" if gain < 3 else "crunch" if gain < 6 else "hi_gain") if gain is not None else "overdrive"}
        text = model_json(weights, metadata, BOOST_FILE_SIZE if gain is None else None)
        path = os.path.join(model_dir, file_name)
        with open(path, 'w', encoding='utf-8', newline='\n') as f:
            f.write(text)

        data, stored = read_weights(path)
        network = lambda x: wavenet.forward(data["config"], stored, x)
        y = network(guitar)
        target = chain.run(guitar)
        silence_out = network(np.zeros(FS * 2))
        row = {
            "file": file_name,
            "bytes": os.path.getsize(path),
            "esr": esr(y, target),
            "thd": thd(network(sine(1000.0, 0.1))),
            "level_db": ac.db(ac.rms(y)),
            "dc": float(np.mean(y)),
            "silence_db": ac.db(float(np.max(np.abs(silence_out[FS:])))),
            "gain_800_vs_100_db": ac.db(harmonic_amplitudes(network(sine(800.0, 0.05)), 800.0, 1)[0] /
                                        harmonic_amplitudes(network(sine(100.0, 0.05)), 100.0, 1)[0]),
        }
        rows.append(row)
        print(f"{file_name:24} ESR {row['esr']:.2e}  THD {100 * row['thd']:6.2f} %  level {row['level_db']:6.2f} dB  "
              f"DC {row['dc']:+.1e}  silence {row['silence_db']:7.1f} dB  800/100 Hz {row['gain_800_vs_100_db']:+6.1f} dB",
              flush=True)
        if gain == 5.0:
            write_reference_output(network, guitar)

    for row in rows:
        report.append(f"{row['file']:24} {row['bytes']:7d} bytes  ESR {row['esr']:.2e}  THD {100 * row['thd']:6.2f} %  "
                      f"test-signal level {row['level_db']:6.2f} dBFS  DC {row['dc']:+.1e}  "
                      f"silence (after 1 s) {row['silence_db']:7.1f} dBFS  800 Hz vs 100 Hz {row['gain_800_vs_100_db']:+6.1f} dB")
    amp_rows = rows[:19]
    thds = [r["thd"] for r in amp_rows]
    levels = [r["level_db"] for r in amp_rows]
    checks = [
        ("THD rises at every step", all(b > a for a, b in zip(thds, thds[1:]))),
        ("THD below 5 % at gain 1.0", thds[0] < 0.05),
        ("THD above 30 % at gain 10", thds[-1] > 0.30),
        ("test-signal levels within 6 dB", max(levels) - min(levels) < 6.0),
        ("silence stays below -100 dBFS", all(r["silence_db"] < -100 for r in rows)),
        ("DC below 1e-3", all(abs(r["dc"]) < 1e-3 for r in rows)),
        ("boost THD below 10 %", rows[-1]["thd"] < 0.10),
        ("boost lifts 800 Hz above 100 Hz", rows[-1]["gain_800_vs_100_db"] > 0),
        ("boost file is 296573 bytes", rows[-1]["bytes"] == BOOST_FILE_SIZE),
        ("every model within ESR 1e-6 of its design", all(r["esr"] < 1e-6 for r in rows)),
    ]
    report.append("")
    for text, ok in checks:
        report.append(f"{'ok  ' if ok else 'FAIL'} {text}")
        print(f"{'ok  ' if ok else 'FAIL'} {text}")
    with open(os.path.join(HERE, 'models_report.txt'), 'w') as f:
        f.write('\n'.join(report) + '\n')
    if not all(ok for _, ok in checks):
        sys.exit(1)


def write_reference_output(network, guitar):
    """Input and output of the gain 5.0 network for the runtime's test: 12000 samples of the
    guitar signal from 2.5 s on (a strummed chord), starting from silence."""
    excerpt = guitar[int(2.5 * FS):int(2.5 * FS) + 12000]
    out = network(excerpt)
    path = os.path.join(ROOT, 'tests', 'data', 'models', 'gain5_reference_output.txt')
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, 'w') as f:
        f.write("# AMP1-GAIN5.0.wav.nam, every history zero at the start. Columns: input, output.\n")
        for a, b in zip(excerpt, out):
            f.write(f"{a:.9g} {b:.9g}\n")


if __name__ == '__main__':
    main()
