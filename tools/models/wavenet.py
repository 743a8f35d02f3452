"""Forward pass of the standard two-array WaveNet amplifier model, in numpy.

Follows the model format exactly (weight order, causal dilated convolutions, the
head passed from one layer array to the next, the trailing head-scale weight),
so the program's model runtime must produce the same output for the same file.
Runs over a whole signal at once, every history starting at zero.
"""
import numpy as np

STANDARD_DILATIONS = [2 ** j for j in range(10)]

STANDARD_CONFIG = {
    "layers": [
        {"input_size": 1, "condition_size": 1, "head_size": 8, "channels": 16, "kernel_size": 3,
         "dilations": STANDARD_DILATIONS, "activation": "Tanh", "gated": False, "head_bias": False},
        {"input_size": 16, "condition_size": 1, "head_size": 1, "channels": 8, "kernel_size": 3,
         "dilations": STANDARD_DILATIONS, "activation": "Tanh", "gated": False, "head_bias": True},
    ],
    "head": None,
    "head_scale": 0.02,
}


class WeightReader:
    def __init__(self, weights):
        self.weights = np.asarray(weights, dtype=np.float64)
        self.position = 0

    def take(self, count, shape=None):
        chunk = self.weights[self.position:self.position + count]
        assert len(chunk) == count, "weight list too short"
        self.position += count
        return chunk.reshape(shape) if shape else chunk

    def finished(self):
        return self.position == len(self.weights)


def parse(config, weights):
    """Splits a flat weight list into per-array tensors (non-gated classic layers only)."""
    reader = WeightReader(weights)
    arrays = []
    for la in config["layers"]:
        assert la["activation"] == "Tanh" and not la.get("gated", False)
        c, cin, cond, k = la["channels"], la["input_size"], la["condition_size"], la["kernel_size"]
        array = {"rechannel": reader.take(c * cin, (c, cin)), "layers": []}
        for d in la["dilations"]:
            array["layers"].append({
                "dilation": d,
                "conv": reader.take(c * c * k, (c, c, k)),   # [out][in][tap]
                "conv_bias": reader.take(c),
                "mixin": reader.take(c * cond, (c, cond)),
                "layer1x1": reader.take(c * c, (c, c)),
                "layer1x1_bias": reader.take(c),
            })
        hs = la["head_size"]
        array["head"] = reader.take(hs * c, (hs, c))
        array["head_bias"] = reader.take(hs) if la["head_bias"] else np.zeros(hs)
        arrays.append(array)
    head_scale = reader.take(1)[0]
    assert reader.finished(), "weight list too long"
    return arrays, head_scale


def delayed(x, lag):
    if lag == 0:
        return x
    out = np.zeros_like(x)
    out[:, lag:] = x[:, :-lag]
    return out


def forward(config, weights, signal):
    """Model output for a mono signal (float64 arithmetic, zero initial history)."""
    arrays, head_scale = parse(config, weights)
    condition = np.asarray(signal, dtype=np.float64)[None, :]
    layer_input = condition
    head_sum = None
    for array in arrays:
        x = array["rechannel"] @ layer_input
        acc = np.zeros_like(x) if head_sum is None else head_sum
        for layer in array["layers"]:
            kernel = layer["conv"].shape[2]
            z = layer["conv_bias"][:, None] + layer["mixin"] @ condition
            for tap in range(kernel):
                z = z + layer["conv"][:, :, tap] @ delayed(x, (kernel - 1 - tap) * layer["dilation"])
            v = np.tanh(z)
            acc = acc + v
            x = x + layer["layer1x1"] @ v + layer["layer1x1_bias"][:, None]
        head_sum = array["head"] @ acc + array["head_bias"][:, None]
        layer_input = x
    return head_scale * head_sum[0]


def weight_count(config):
    total = 0
    for la in config["layers"]:
        c, cin, cond, k = la["channels"], la["input_size"], la["condition_size"], la["kernel_size"]
        total += c * cin + len(la["dilations"]) * (c * c * k + c + c * cond + c * c + c)
        total += la["head_size"] * c + (la["head_size"] if la["head_bias"] else 0)
    return total + 1
