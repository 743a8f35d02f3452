#!/usr/bin/env python3
"""Derives the seeds that are not plain files from the committed ones:
state blobs (the host's "VC2!" wrapper around state XML) from the preset
seeds, custom-folder inputs (several WAV files in the folder fuzzer's
layout) from the WAV seeds, WAV files with hostile headers and presets whose
custom response path names a special file. Run from anywhere; rewrites
corpus/state_blob and corpus/custom_ir_folder and adds to the others."""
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


if __name__ == "__main__":
    main()
