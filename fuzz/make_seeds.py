#!/usr/bin/env python3
"""Derives the seeds that are not plain files from the committed ones:
state blobs (the host's "VC2!" wrapper around state XML) from the preset
seeds, and custom-folder inputs (several WAV files in the folder fuzzer's
layout) from the WAV seeds. Run from anywhere; rewrites corpus/state_blob
and corpus/custom_ir_folder."""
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


def main() -> None:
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


if __name__ == "__main__":
    main()
