#!/usr/bin/env python3
"""Derives the seeds that are not plain files from the committed ones:
state blobs (the host's "VC2!" wrapper around state XML) from the preset
seeds, and custom-folder inputs (several WAV files in the folder fuzzer's
layout) from the WAV seeds. Then writes one seed per hostile case the
program must survive: numbers that are not finite, special files named as
a response or a preset, WAV headers with very many channels or rates far
from audio. Run from anywhere; rewrites its files in corpus/ (and, for the
cases listed in STILL_FAILING, in findings/). Deterministic: the same
files every run."""
import pathlib
import re
import struct

HERE = pathlib.Path(__file__).resolve().parent
CORPUS = HERE / "corpus"


def blob(xml: bytes, length=None, terminator=b"\0") -> bytes:
    return b"VC2!" + struct.pack("<i", len(xml) if length is None else length) + xml + terminator


def state_xml(preset: bytes) -> bytes:
    """A preset file's tree as the host state writes it: one line, declaration first."""
    body = preset.split(b"?>", 1)[1]
    body = re.sub(rb">\s+<", b"><", body.strip())
    body = re.sub(rb"\s+", b" ", body)
    return b'<?xml version="1.0" encoding="UTF-8"?> ' + body


def folder_input(files) -> bytes:
    """Files for the folder fuzzer: name choice, 16-bit length, bytes."""
    out = b""
    for name_choice, data in files:
        out += bytes([name_choice]) + struct.pack("<H", len(data)) + data
    return out


def wav(tag: int, channels: int, rate: int, bits: int, frames: int, extra_after: bytes = b"") -> bytes:
    """A WAV file whose format chunk declares whatever it is given."""
    frame = channels * bits // 8
    fmt = struct.pack("<HHIIHH", tag, channels, rate & 0xFFFFFFFF, (rate * frame) & 0xFFFFFFFF, frame & 0xFFFF, bits)
    data = bytearray(frames * max(frame, 1))
    if data:
        data[min(1, len(data) - 1)] = 0x40
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
    body += extra_after
    return b"RIFF" + struct.pack("<I", len(body)) + body


def hostile_wavs() -> dict:
    """Headers that made the framework's reader loop or the resampler crawl."""
    wide_fmt = struct.pack("<HHIIHH", 3, 1441, 48000, 48000 * 5764, 5764, 32)
    return {
        "hostile-1441-float-channels.wav": wav(3, 1441, 48000, 32, 1),
        "hostile-65535-channels.wav": wav(1, 65535, 48000, 8, 0),
        "hostile-rate-1hz.wav": wav(1, 1, 1, 16, 2048),
        "hostile-rate-2hz-float.wav": wav(3, 1, 2, 32, 1024),
        "hostile-rate-4ghz.wav": wav(1, 1, 0xFFFFFFFF, 16, 64),
        "hostile-bits-65.wav": wav(1, 2, 48000, 65, 0),
        "hostile-wide-fmt-after-data.wav": wav(1, 1, 48000, 16, 64, b"fmt " + struct.pack("<I", len(wide_fmt)) + wide_fmt),
    }


def special_path_presets() -> dict:
    """Presets whose custom response path names a device, a FIFO or a link."""
    template = (CORPUS / "preset_file" / "user_custom_ir.preset").read_bytes()
    paths = {
        "custom-ir-dev-zero.preset": b"/dev/zero",
        "custom-ir-dev-urandom.preset": b"/dev/urandom",
        "custom-ir-proc-stdin.preset": b"/proc/self/fd/0",
        "custom-ir-fifo.preset": b"/tmp/tavrel-fifo.wav",
    }
    return {name: template.replace(b"/tmp/cab/a.wav", path) for name, path in paths.items()}


def main() -> None:
    for name, data in special_path_presets().items():
        (CORPUS / "preset_file" / name).write_bytes(data)
    for name, data in hostile_wavs().items():
        (CORPUS / "impulse_response_wav" / name).write_bytes(data)

    states = CORPUS / "state_blob"
    states.mkdir(exist_ok=True)
    full = state_xml((CORPUS / "preset_file" / "factory_1.preset").read_bytes())
    user = state_xml((CORPUS / "preset_file" / "user_custom_ir.preset").read_bytes())
    seeds = {
        "factory_1.blob": blob(full),
        "user_custom_ir.blob": blob(user),
        "no_terminator.blob": blob(full, terminator=b""),
        "length_beyond_data.blob": blob(full[: len(full) // 2], length=len(full)),
        "lower_case_root.blob": blob(full.replace(b"<Corvalith", b"<corvalith").replace(b"</Corvalith", b"</corvalith")),
        "only_properties.blob": blob(b'<?xml version="1.0" encoding="UTF-8"?> <Corvalith size="0.75" lastBottomButton="3"/>'),
        "negative_length.blob": blob(full, length=-5),
        "custom_ir_dev_zero.blob": blob(state_xml(special_path_presets()["custom-ir-dev-zero.preset"])),
    }
    for name, data in seeds.items():
        (states / name).write_bytes(data)

    folders = CORPUS / "custom_ir_folder"
    folders.mkdir(exist_ok=True)
    wavs = CORPUS / "impulse_response_wav"
    pcm16 = (wavs / "pcm16_48k.wav").read_bytes()
    float32 = (wavs / "float32_96k.wav").read_bytes()
    stereo = (wavs / "stereo16.wav").read_bytes()
    pcm24 = (wavs / "pcm24_44k.wav").read_bytes()
    (folders / "three_cabs.bin").write_bytes(folder_input([(0, pcm16), (1, float32), (2, stereo)]))
    (folders / "cab_and_text.bin").write_bytes(folder_input([(6, pcm24), (4, b"not audio"), (3, pcm16[:40])]))
    hostile = hostile_wavs()
    (folders / "wide_slow_and_cab.bin").write_bytes(folder_input([
        (0, hostile["hostile-1441-float-channels.wav"]), (1, hostile["hostile-rate-1hz.wav"]), (2, pcm16)]))

    hostile_cases = hostile_seeds(CORPUS / "preset_file" / "factory_1.preset", pcm16)
    hostile_cases.update(hostile_structure_seeds(CORPUS / "preset_file" / "factory_1.preset"))
    hostile_cases.update(sample_format_seeds(pcm16))
    for (target, name), data in hostile_cases.items():
        folder = (FINDINGS if (target, name) in STILL_FAILING else CORPUS) / target
        folder.mkdir(exist_ok=True)
        (folder / name).write_bytes(data)
        # A case moves between corpus/ and findings/ when it starts or stops failing.
        other = (CORPUS if folder.parent == FINDINGS else FINDINGS) / target / name
        other.unlink(missing_ok=True)


# ---------------------------------------------------------------------------
# Hostile cases. Special files live in the fuzz environment's folder, which an
# input names "@special@": one kind per sub-folder, each file named x.wav.

FINDINGS = HERE / "findings"
NON_FINITE = ["nan", "inf", "-inf", "1e999"]
SPECIAL_KINDS = ["fifo", "fifo-link", "zero", "urandom", "dir", "cab"]

# The cases that still fail (a hang, a crash or a poisoned instance): they are
# written to findings/<target>/ and listed in findings/README.md. Take a case
# out of this set once it passes; the next run moves it into the corpus.
STILL_FAILING: set = set()


def with_values(preset: bytes, value: str, ids=None) -> bytes:
    """The preset with the value of every PARAM (or those in ids) replaced."""
    def replace(match):
        if ids is not None and match.group(1).decode() not in ids:
            return match.group(0)
        return b'<PARAM id="' + match.group(1) + b'" value="' + value.encode() + b'"'
    return re.sub(rb'<PARAM id="([^"]*)" value="[^"]*"', replace, preset)


def with_properties(preset: bytes, **properties) -> bytes:
    """The preset with root properties added in front of the others."""
    text = b"".join(b' %s="%s"' % (k.encode(), v.encode()) for k, v in properties.items())
    return preset.replace(b"<Corvalith", b"<Corvalith" + text, 1)


def decaying_wav(channels=1, rate=48000, bits=16, tag=1, frames=64, align=None, max_data=6000) -> bytes:
    """A WAV file: a fmt chunk as given (fields wrap as the header's widths
    do) and frames of a decaying impulse on the first channel, the data cut
    to max_data bytes so the seed stays small."""
    frame_bytes = channels * bits // 8
    align = frame_bytes if align is None else align
    fmt = struct.pack("<HHIIHH", tag, channels, rate, (rate * align) & 0xFFFFFFFF, align & 0xFFFF, bits)
    if tag == 3 and bits == 32:
        first = [struct.pack("<f", 0.5 * 0.7 ** i) for i in range(frames)]
    else:
        first = [struct.pack("<h", int(16000 * 0.7 ** i)) for i in range(frames)]
    samples = b"".join(f + bytes(frame_bytes - len(f)) for f in first)[:max_data]
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(samples)) + samples
    return b"RIFF" + struct.pack("<I", len(body)) + body


def hostile_seeds(factory_preset: pathlib.Path, regular_wav: bytes) -> dict:
    preset = factory_preset.read_bytes()
    seeds = {}

    def both(name: str, xml: bytes) -> None:
        """The case as a preset file and as a host state."""
        seeds[("preset_file", name + ".preset")] = xml
        seeds[("state_blob", name + ".blob")] = blob(state_xml(xml))

    # Numbers that are not finite, in every parameter and the scale, and in the
    # noise gate alone (which keeps the output finite but can silence it).
    for value in NON_FINITE:
        tag = value.replace("-", "minus_")
        both("nonfinite_every_param_" + tag, with_properties(with_values(preset, value), size=value))
        both("nonfinite_noise_gate_" + tag, with_values(preset, value, ids={"noise gate"}))

    # Special files named as the custom response, and as the preset itself.
    for kind in SPECIAL_KINDS:
        tag = kind.replace("-", "_")
        both("custom_ir_special_" + tag, with_properties(
            preset, customIR="@special@/%s/x.wav" % kind, lastTouchedDropdown="0", customIrOff="0"))
        seeds[("preset_file", "link_to_special_" + tag + ".preset")] = b"@link@" + kind.encode()
    both("custom_ir_device", with_properties(preset, customIR="/dev/zero", lastTouchedDropdown="0"))

    # WAV headers: very many channels, and rates far below and above audio.
    wavs = {
        "channels_1441_float": decaying_wav(channels=1441, bits=32, tag=3, frames=1),
        "channels_65535_pcm16": decaying_wav(channels=65535, frames=1, max_data=64),
        "channels_65535_zero_align": decaying_wav(channels=65535, frames=1, align=0, max_data=64),
        "rate_1hz": decaying_wav(rate=1),
        "rate_2hz": decaying_wav(rate=2),
        "rate_7999hz": decaying_wav(rate=7999),
        "rate_8000hz": decaying_wav(rate=8000),
        "rate_384000hz": decaying_wav(rate=384000),
        "rate_1mhz_float": decaying_wav(rate=1000000, bits=32, tag=3),
        "rate_4ghz": decaying_wav(rate=0xFFFFFFFF),
    }
    for name, data in wavs.items():
        seeds[("impulse_response_wav", name + ".wav")] = data
        seeds[("custom_ir_folder", "wav_" + name + ".bin")] = folder_input([(0, regular_wav), (1, data)])

    # Special files in the folder: the choice's top three bits pick the kind.
    for kind, code in (("fifo", 1), ("zero", 2), ("urandom", 3), ("dir", 4)):
        seeds[("custom_ir_folder", "special_" + kind + ".bin")] = folder_input(
            [(0, regular_wav), (code << 5 | 1, b""), (2, regular_wav)])
    return seeds


def hostile_structure_seeds(factory_preset: pathlib.Path) -> dict:
    """XML whose structure a scan and a recursive parser would see differently,
    floods that cost time or grow the state, and roots of another type; kept
    under the fuzzers' input size."""
    preset = factory_preset.read_bytes()
    declaration = b'<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n'

    def document(inner: bytes, root: bytes = b"Corvalith", properties: bytes = b"") -> bytes:
        return declaration + b"<" + root + properties + b">" + inner + b"</" + root + b">\r\n"

    def compact_attributes(count: int) -> bytes:
        first = b"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_"
        other = first + b"0123456789-."
        names = (bytes([first[i // len(other) % len(first)], other[i % len(other)]]) for i in range(count))
        return b"".join(b" " + name + b'=""' for name in names)

    cases = {
        "entity_swallowed_close_tags_40": document(b"<a>&x</a>;" * 40 + b"</a>" * 40),
        "comment_quote_in_start_tag_40": document(b"<a <!-- ' -->>" * 40 + b"</a>" * 40),
        "ampersand_run_10000": document(b"&" * 10000),
        "attribute_flood_2000": document(b"", properties=compact_attributes(2000)),
        "unknown_properties_33": document(b"", properties=b"".join(b' u%d="1"' % i for i in range(33))),
        "unknown_elements_65": document(b"<extra/>" * 65),
        "duplicate_attribute": preset.replace(b'version="1.0.0"', b'version="1.0.0" version="2"', 1),
        "cdata_in_root": document(b"<![CDATA[<PARAM id=\"eq1\" value=\"1\"/>]]>"),
        "reference_beyond_unicode": preset.replace(b'value="0.0"', b'value="&#x110000;"', 1),
        "foreign_root_foo": preset.replace(b"<Corvalith", b"<Foo", 1).replace(b"</Corvalith>", b"</Foo>", 1),
        "foreign_root_param": declaration + b'<PARAM id="eq2" value="-3"/>\r\n',
        "root_in_capitals": preset.replace(b"<Corvalith", b"<CORVALITH", 1).replace(b"</Corvalith>", b"</CORVALITH>", 1),
        "single_quotes_and_comments": declaration + b"<!-- mine -->"
        + preset.split(b"\r\n\r\n", 1)[1].replace(b'"', b"'").replace(b"<PARAM", b"<!-- p --><PARAM"),
    }
    seeds = {}
    for name, xml in cases.items():
        seeds[("preset_file", name + ".preset")] = xml
        seeds[("state_blob", name + ".blob")] = blob(state_xml(xml))
    return seeds


def sample_wav(tag: int, bits: int, samples: bytes, fmt_size=16, sub_tag=None) -> bytes:
    """A mono 48 kHz WAV file: a fmt chunk of fmt_size bytes (an odd size gets
    its pad byte; 40 bytes make it extensible with sub_tag), then the samples."""
    frame = bits // 8
    fmt = struct.pack("<HHIIHH", tag, 1, 48000, 48000 * frame, frame, bits)
    if sub_tag is not None:
        fmt += struct.pack("<HHI", 22, bits, 4) + struct.pack("<IHH", sub_tag, 0, 0x10) + bytes.fromhex("800000aa00389b71")
    fmt = fmt.ljust(fmt_size, b"\0")[:fmt_size]
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"\0" * (len(fmt) & 1)
    body += b"data" + struct.pack("<I", len(samples)) + samples + b"\0" * (len(samples) & 1)
    return b"RIFF" + struct.pack("<I", len(body)) + body


def sample_format_seeds(regular_wav: bytes) -> dict:
    """Cabinet files whose samples are not what they seem: float tags at widths
    that are not decoded, odd-sized format chunks, and samples that are not
    finite or far beyond full scale."""
    decaying = [0.5 * 0.7 ** i for i in range(32)]
    pcm16 = b"".join(struct.pack("<h", int(32767 * x)) for x in decaying)
    float32 = b"".join(struct.pack("<f", x) for x in decaying)

    def floats(*values) -> bytes:
        return float32[: 4 * 4] + b"".join(struct.pack("<f", v) for v in values) + float32[4 * 4:]

    wavs = {
        "float_tag_8bit": sample_wav(3, 8, bytes(range(0x80, 0xa0))),
        "float_tag_16bit_half": sample_wav(3, 16, b"\x00\x38\x00\xb4" * 16),
        "float_tag_24bit": sample_wav(3, 24, pcm16[:48] + pcm16[:48]),
        "ext_float_16bit": sample_wav(0xFFFE, 16, pcm16, fmt_size=40, sub_tag=3),
        "ext_pcm_64bit": sample_wav(0xFFFE, 64, float32 * 2, fmt_size=40, sub_tag=1),
        "fmt_17_pcm16": sample_wav(1, 16, pcm16, fmt_size=17),
        "fmt_19_float32": sample_wav(3, 32, float32, fmt_size=19),
        "samples_3e38": sample_wav(3, 32, struct.pack("<f", 3e38) * 32),
        "samples_inf": sample_wav(3, 32, floats(float("inf"))),
        "samples_nan": sample_wav(3, 32, floats(float("nan"))),
        "samples_1000x_full_scale": sample_wav(3, 32, b"".join(struct.pack("<f", 1000 * x) for x in decaying)),
        "samples_64_limit": sample_wav(3, 32, floats(64.0, -64.0)),
        "samples_double_1e300": sample_wav(3, 64, struct.pack("<d", 1e300) + struct.pack("<d", 0.5) * 15),
    }
    seeds = {}
    for name, data in wavs.items():
        seeds[("impulse_response_wav", name + ".wav")] = data
        seeds[("custom_ir_folder", "wav_" + name + ".bin")] = folder_input([(0, regular_wav), (1, data)])
    return seeds


if __name__ == "__main__":
    main()
