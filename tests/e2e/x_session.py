#!/usr/bin/env python3
"""The end-to-end script's eyes on the X display: grabs a window's pixels,
waits (bounded) until the face changes or comes back and then stands still,
compares faces, writes screenshots, and asks a window to close as a window
manager's close button does.

It runs as a co-process of the shell script, so that Python, numpy and the
X connection start once: one command per line on standard input, one reply
per line on standard output, "ok [value]" or "fail <what was seen>".

Commands (coordinates in window pixels):
  intern                        create the window-manager protocol atoms
  window ID                     the window to look at
  ignore X Y W H                pixels that never count as different (repeatable;
                                the editor's clip lamps blink on their own)
  clear-ignored                 forget those rectangles (after a resize)
  settle NAME [TIMEOUT]         grab until the face stands still; keep it as NAME
  wait-painted NAME [TIMEOUT]   the same, once the window shows a painted face
                                (more than PAINTED_COLOURS colours, not a blank fill)
  wait-change REF NAME [X Y W H]  wait until the face (or the region) differs
                                from REF by at least MIN_CHANGED pixels, then settle
  wait-same REF NAME X Y W H    wait until the region equals REF again, then settle
  diff A B [X Y W H]            the number of differing pixels
  png NAME FILE [X Y W H]       a small palette PNG of the face (or the region)
  close                         send the window WM_DELETE_WINDOW

A pixel differs when a channel differs by more than 8. Waits give up after
TIMEOUT seconds (15 by default).
"""
import ctypes
import ctypes.util
import shlex
import sys
import time

import numpy as np

CHANNEL_TOLERANCE = 8
MIN_CHANGED = 40
STABLE_GRABS = 3          # consecutive equal grabs before a face counts as settled
POLL_SECONDS = 0.03
DEFAULT_TIMEOUT = 15.0   # generous: the machine may be busy; a pass never waits for it
PAINTED_COLOURS = 1000

Z_PIXMAP = 2
ALL_PLANES = ctypes.c_ulong(-1).value
CLIENT_MESSAGE = 33
PROTOCOL_ATOMS = (b"WM_PROTOCOLS", b"WM_DELETE_WINDOW", b"WM_TAKE_FOCUS", b"_NET_WM_PING")


class XImage(ctypes.Structure):
    _fields_ = [
        ("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_uint8)),
        ("byte_order", ctypes.c_int), ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
        ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
    ]


class ClientMessageEvent(ctypes.Structure):
    _fields_ = [
        ("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int), ("data", ctypes.c_long * 5),
    ]


class XEvent(ctypes.Union):
    _fields_ = [("client", ClientMessageEvent), ("pad", ctypes.c_long * 24)]


ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)


class Display:
    """The few Xlib calls needed, through ctypes (no Python package)."""

    def __init__(self):
        x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong] + [ctypes.c_void_p] * 7
        x11.XGetImage.restype = ctypes.POINTER(XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XDestroyImage.argtypes = [ctypes.POINTER(XImage)]
        x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.POINTER(XEvent)]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XSetErrorHandler.argtypes = [ERROR_HANDLER]
        self.x11 = x11
        # A window that goes away between two calls must give an error
        # reply, not end this process (Xlib's default handler exits).
        self.error_handler = ERROR_HANDLER(lambda display, event: 0)
        x11.XSetErrorHandler(self.error_handler)
        self.display = x11.XOpenDisplay(None)
        if not self.display:
            raise RuntimeError("cannot open the X display")

    def intern(self):
        for atom in PROTOCOL_ATOMS:
            self.x11.XInternAtom(self.display, atom, 0)
        self.x11.XSync(self.display, 0)

    def grab(self, window: int) -> np.ndarray:
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not self.x11.XGetGeometry(self.display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                     ctypes.byref(width), ctypes.byref(height), ctypes.byref(border),
                                     ctypes.byref(depth)):
            raise RuntimeError("the window is gone")
        image = self.x11.XGetImage(self.display, window, 0, 0, width.value, height.value, ALL_PLANES, Z_PIXMAP)
        if not image:
            raise RuntimeError("the window cannot be grabbed")
        try:
            im = image.contents
            if im.bits_per_pixel != 32:
                raise RuntimeError(f"unsupported pixel format: {im.bits_per_pixel} bits")
            raw = np.ctypeslib.as_array(im.data, shape=(im.height * im.bytes_per_line,)).copy()
            dtype = "<u4" if im.byte_order == 0 else ">u4"
            pixels = raw.reshape(im.height, im.bytes_per_line)[:, :im.width * 4].copy().view(dtype)
            pixels = pixels.reshape(im.height, im.width)

            def channel(mask: int) -> np.ndarray:
                shift = (mask & -mask).bit_length() - 1
                return ((pixels & mask) >> shift).astype(np.uint8)

            return np.dstack([channel(im.red_mask), channel(im.green_mask), channel(im.blue_mask)])
        finally:
            self.x11.XDestroyImage(image)

    def close(self, window: int):
        event = XEvent()
        event.client.type = CLIENT_MESSAGE
        event.client.send_event = 1
        event.client.display = self.display
        event.client.window = window
        event.client.message_type = self.x11.XInternAtom(self.display, b"WM_PROTOCOLS", 0)
        event.client.format = 32
        event.client.data[0] = self.x11.XInternAtom(self.display, b"WM_DELETE_WINDOW", 0)
        event.client.data[1] = 0  # CurrentTime
        if not self.x11.XSendEvent(self.display, window, 0, 0, ctypes.byref(event)):
            raise RuntimeError("the X server refused the close request")
        self.x11.XSync(self.display, 0)


class Failure(Exception):
    pass


class Session:
    def __init__(self):
        self.display = Display()
        self.window = 0
        self.ignored = []
        self.faces = {}

    def count_diff(self, a: np.ndarray, b: np.ndarray, region=None) -> int:
        """Pixels that differ within the region; a size change counts as all of them."""
        if a.shape != b.shape:
            return max(a.shape[0] * a.shape[1], b.shape[0] * b.shape[1])
        delta = np.abs(a.astype(np.int16) - b.astype(np.int16)).max(axis=2) > CHANNEL_TOLERANCE
        for x, y, w, h in self.ignored:
            delta[max(y, 0):max(y + h, 0), max(x, 0):max(x + w, 0)] = False
        if region is not None:
            x, y, w, h = region
            delta = delta[y:y + h, x:x + w]
        return int(delta.sum())

    def grab(self) -> np.ndarray:
        try:
            return self.display.grab(self.window)
        except RuntimeError as error:
            raise Failure(str(error))

    def settle(self, deadline: float, first=None) -> np.ndarray:
        previous = first if first is not None else self.grab()
        agreeing = 1
        while agreeing < STABLE_GRABS:
            if time.monotonic() > deadline:
                raise Failure("the face did not stand still")
            time.sleep(POLL_SECONDS)
            current = self.grab()
            agreeing = agreeing + 1 if self.count_diff(previous, current) == 0 else 1
            previous = current
        return previous

    def wait_painted(self, timeout: float) -> np.ndarray:
        deadline = time.monotonic() + timeout
        while True:
            current = self.grab()
            colours = len(np.unique(current.reshape(-1, 3), axis=0))
            if colours > PAINTED_COLOURS:
                return self.settle(deadline, current)
            if time.monotonic() > deadline:
                raise Failure(f"the window shows no painted face within {timeout} s ({colours} colours)")
            time.sleep(POLL_SECONDS)

    def wait(self, reference, region, done, what: str) -> np.ndarray:
        deadline = time.monotonic() + DEFAULT_TIMEOUT
        counts = []
        while True:
            current = self.grab()
            count = self.count_diff(reference, current, region)
            counts.append(count)
            if done(count):
                return self.settle(time.monotonic() + DEFAULT_TIMEOUT, current)
            if time.monotonic() > deadline:
                raise Failure(f"no {what} within {DEFAULT_TIMEOUT} s (differing pixels seen: "
                              f"{min(counts)} to {max(counts)})")
            time.sleep(POLL_SECONDS)

    def face(self, name: str) -> np.ndarray:
        if name not in self.faces:
            raise Failure(f"no face named {name}")
        return self.faces[name]

    def run(self, words) -> str:
        command, args = words[0], words[1:]
        region = lambda at: tuple(int(v) for v in args[at:at + 4]) if len(args) >= at + 4 else None
        if command == "intern":
            self.display.intern()
        elif command == "window":
            self.window = int(args[0], 0)
        elif command == "ignore":
            self.ignored.append(tuple(int(v) for v in args[:4]))
        elif command == "clear-ignored":
            self.ignored = []
        elif command == "settle":
            timeout = float(args[1]) if len(args) > 1 else DEFAULT_TIMEOUT
            self.faces[args[0]] = self.settle(time.monotonic() + timeout)
        elif command == "wait-painted":
            timeout = float(args[1]) if len(args) > 1 else DEFAULT_TIMEOUT
            self.faces[args[0]] = self.wait_painted(timeout)
        elif command == "wait-change":
            self.faces[args[1]] = self.wait(self.face(args[0]), region(2), lambda n: n >= MIN_CHANGED, "change")
        elif command == "wait-same":
            self.faces[args[1]] = self.wait(self.face(args[0]), region(2), lambda n: n == 0,
                                            "return to the earlier face")
        elif command == "diff":
            return str(self.count_diff(self.face(args[0]), self.face(args[1]), region(2)))
        elif command == "png":
            from PIL import Image
            image = self.face(args[0])
            r = region(2)
            if r is not None:
                x, y, w, h = r
                image = image[y:y + h, x:x + w]
            # The octree palette keeps the lit buttons' colours and maps the
            # brushed-metal noise onto few entries: about 80 kB a face.
            Image.fromarray(image).quantize(colors=256, method=Image.Quantize.FASTOCTREE,
                                            dither=Image.Dither.NONE).save(args[1], optimize=True)
        elif command == "close":
            self.display.close(self.window)
        else:
            raise Failure(f"unknown command {command}")
        return ""


def main() -> int:
    try:
        session = Session()
    except RuntimeError as error:
        print(f"fail {error}", flush=True)
        return 1
    for line in sys.stdin:
        words = shlex.split(line)
        if not words:
            continue
        try:
            value = session.run(words)
            print(f"ok {value}".rstrip(), flush=True)
        except (Failure, RuntimeError, ValueError, IndexError, OSError) as error:
            print(f"fail {error}", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
