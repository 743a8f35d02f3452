#!/usr/bin/env python3
"""Checks the plug-in state that the standalone wrapper saved on quit against
what the end-to-end clicks should have left behind.

The wrapper keeps the state in its settings file as "filterState": the
processor's state blob ("VC2!", 32-bit little-endian length, XML, zero byte)
in JUCE's MemoryBlock text encoding.

Expected after standalone_e2e.sh: slot 5 lit ("Hivemind"), the preset bar
stepped > > < to "Cybernetic", then the boost, tone-control and effect
switches each flipped once from the preset's values by second clicks on
gain, EQ and FX, the central knob dragged to three o'clock (gain 8.5), the
IR section open with the cabinet ring stepped > > <
(one factory response past the preset's own), and the window switched to
full size.

usage: check_state.py <Tavrel.settings> <documents folder holding the presets>
"""
import pathlib
import struct
import sys
import xml.etree.ElementTree as ElementTree

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64_decode(text: str) -> bytes:
    size_text, chars = text.split(".", 1)
    size = int(size_text)
    bits = 0
    for i, c in enumerate(chars):
        bits |= JUCE_BASE64.index(c) << (6 * i)
    return (bits & ((1 << (8 * size)) - 1)).to_bytes(size, "little")


def saved_state(settings_path: str) -> ElementTree.Element:
    settings = ElementTree.parse(settings_path).getroot()
    value = next((v.get("val") for v in settings.iter("VALUE") if v.get("name") == "filterState"), None)
    if value is None:
        raise SystemExit("no filterState in the settings file: the state was not saved on quit")
    blob = juce_base64_decode(value)
    if blob[:4] != b"VC2!":
        raise SystemExit(f"the saved state does not start with VC2!: {blob[:8]!r}")
    length = struct.unpack("<I", blob[4:8])[0]
    return ElementTree.fromstring(blob[8:8 + length].rstrip(b"\0"))


def parameters(root: ElementTree.Element) -> dict:
    return {p.get("id"): float(p.get("value", "nan")) for p in root.iter("PARAM")}


def main(settings_path: str, documents: str) -> int:
    state = saved_state(settings_path)
    values = parameters(state)
    preset_files = list(pathlib.Path(documents).rglob("Cybernetic.preset"))
    if not preset_files:
        raise SystemExit("the factory preset Cybernetic.preset was not installed")
    preset = parameters(ElementTree.parse(preset_files[0]).getroot())
    preset_ir = preset["ir selection"]

    expectations = [
        ("size", state.get("size"), lambda v: v is not None and float(v) == 1.0, "1.0 (full size)"),
        ("lastBottomButton", state.get("lastBottomButton"), lambda v: v == "3", "3 (IR section)"),
        ("lastPresetButton", state.get("lastPresetButton"), lambda v: v == "4", "4 (slot 5)"),
        ("presetName", state.get("presetName"), lambda v: v == "Cybernetic", "Cybernetic"),
        ("lastTouchedDropdown", state.get("lastTouchedDropdown"), lambda v: v == "1", "1 (factory box)"),
        ("amp gain", values.get("amp gain"), lambda v: v is not None and abs(v - 8.5) < 1e-6,
         "8.5 (the central knob dragged from nine to three o'clock)"),
        ("ir selection", values.get("ir selection"), lambda v: v == preset_ir + 1,
         f"{preset_ir + 1} (the preset's {preset_ir} stepped > > <)"),
    ]
    for switch in ("is gain 2", "is eq 1", "is fx 1"):
        flipped = 1.0 - preset[switch]
        expectations.append((switch, values.get(switch), lambda v, w=flipped: v == w,
                             f"{flipped} (the preset's {preset[switch]} switched once)"))
    for slot in range(1, 6):
        wanted = 1.0 if slot == 5 else 0.0
        expectations.append((f"p{slot} state", values.get(f"p{slot} state"), lambda v, w=wanted: v == w, wanted))
    for section in ("gain state", "gate state", "eq state", "reverb state"):
        expectations.append((section, values.get(section), lambda v: v == 0.0, "0 (IR section selected)"))

    failures = [f"{name} = {seen!r}, expected {wanted}" for name, seen, ok, wanted in expectations if not ok(seen)]
    for line in failures:
        print("state:", line)
    if not failures:
        print(f"state: {len(expectations)} saved values as expected")
    return 1 if failures else 0


if __name__ == "__main__":
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    sys.exit(main(sys.argv[1], sys.argv[2]))
