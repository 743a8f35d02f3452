#!/usr/bin/env python3
"""Writes the standalone wrapper's settings file for the tests that run the
application over JACK.

usage: write_settings.py <path> [channels (2)] [buffer size (256)]

The settings select the JACK device with that many inputs and outputs, leave
the input unmuted, and carry a state blob whose tree says the first-run audio
set-up (input mute, buffer size) was done, so the application plays its
input at once. The blob is the processor's state format ("VC2!", 32-bit
little-endian length, XML, zero byte) in JUCE's MemoryBlock text encoding.
"""
import struct
import sys

JUCE_BASE64 = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"


def juce_base64(data: bytes) -> str:
    """JUCE's MemoryBlock::toBase64Encoding: the size, a point, then 6-bit
    groups of the little-endian bit stream mapped through JUCE's table."""
    bits = int.from_bytes(data, "little")
    count = (len(data) * 8 + 5) // 6
    return str(len(data)) + "." + "".join(JUCE_BASE64[(bits >> (6 * i)) & 63] for i in range(count))


def state_blob() -> bytes:
    xml = ('<?xml version="1.0" encoding="UTF-8"?> '
           '<Corvalith muteInputInitialized="1" bufferSizeInitialized="1"/>').encode("utf-8")
    return b"VC2!" + struct.pack("<I", len(xml)) + xml + b"\0"


def main(path: str, channels: int = 2, buffer_size: int = 256) -> None:
    mask = "1" * channels
    settings = f"""<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000.0" audioDeviceBufferSize="{buffer_size}"
                 audioDeviceInChans="{mask}" audioDeviceOutChans="{mask}"/>
  </VALUE>
  <VALUE name="shouldMuteInput" val="0"/>
  <VALUE name="filterState" val="{juce_base64(state_blob())}"/>
</PROPERTIES>
"""
    with open(path, "w", encoding="utf-8") as f:
        f.write(settings)


if __name__ == "__main__":
    main(sys.argv[1], *(int(a) for a in sys.argv[2:4]))
