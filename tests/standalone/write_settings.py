#!/usr/bin/env python3
"""Writes the standalone wrapper's settings file for the tests that run the
application over JACK.

usage: write_settings.py <path> [channels (2)] [buffer size (256)] [--custom-ir <wav>]

The settings select the JACK device with that many inputs and outputs, leave
the input unmuted, and carry a state blob whose tree says the first-run audio
set-up (input mute, buffer size) was done, so the application plays its
input at once. With --custom-ir the state also names that file as the
custom cabinet, chosen last, with the reverb at 0. The blob is the processor's state format ("VC2!", 32-bit
little-endian length, XML, zero byte) in JUCE's MemoryBlock text encoding.
"""
import struct
import sys
from xml.sax.saxutils import quoteattr

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data: bytes) -> str:
    """JUCE's MemoryBlock::toBase64Encoding: the size, a point, then 6-bit
    groups of the little-endian bit stream mapped through JUCE's table."""
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def state_blob(custom_ir: str = "") -> bytes:
    if custom_ir:
        element = (f'<Corvalith muteInputInitialized="1" bufferSizeInitialized="1" lastTouchedDropdown="0" '
                   f'customIR={quoteattr(custom_ir)} customIrOff="0"><PARAM id="reverb" value="0.0"/></Corvalith>')
    else:
        element = '<Corvalith muteInputInitialized="1" bufferSizeInitialized="1"/>'
    xml = ('<?xml version="1.0" encoding="UTF-8"?> ' + element).encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"


def main(path: str, channels: int = 2, buffer_size: int = 256, custom_ir: str = "") -> None:
    mask = "1" * channels
    settings = f"""<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="{buffer_size}"
                 audioDeviceInChans="{mask}" audioDeviceOutChans="{mask}"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="{juce_base64(state_blob(custom_ir))}"/>
</PROPERTIES>
"""
    with open(path, "w", encoding="utf-8") as f:
        f.write(settings)


if __name__ == "__main__":
    args = sys.argv[1:]
    custom = ""
    if "--custom-ir" in args:
        at = args.index("--custom-ir")
        custom = args[at + 1]
        del args[at:at + 2]
    main(args[0], *(int(a) for a in args[1:3]), custom_ir=custom)
