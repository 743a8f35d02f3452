#!/usr/bin/python3
"""Draws Tavrel's control surface images.

Every image is drawn at a multiple of its final size and scaled down, which
gives smooth edges without relying on anti-aliased primitives. The output is
deterministic: the only randomness (the brushed-metal grain) comes from a
seeded generator, and fonts are the Debian fonts-liberation files.

Run:  /usr/bin/python3 tools/images/make_images.py [output-folder]
The default output folder is resources/images/ next to this tools/ folder.
"""

import math
import random
import sys
from pathlib import Path

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

ARC = (0x4E, 0xFE, 0xFC)          # the knob's arc colour, also every "on" glow
FONT_DIR = Path("/usr/share/fonts/truetype/liberation")
BOLD = FONT_DIR / "LiberationSans-Bold.ttf"
NARROW_BOLD = FONT_DIR / "LiberationSansNarrow-Bold.ttf"

# Design-surface positions (980 x 980) of what the background must frame.
CENTRE = (490.0, 504.0)           # centre of the large knob and of its arc
SMALL_KNOB_CENTRES = ((159.5, 131.5), (831.5, 131.0))


def font(path, size):
    return ImageFont.truetype(str(path), int(round(size)))


def canvas(w, h, ss):
    return Image.new("RGBA", (w * ss, h * ss), (0, 0, 0, 0))


def finish(img, w, h):
    return img.resize((w, h), Image.LANCZOS)


def rgba(rgb, a=255):
    return (rgb[0], rgb[1], rgb[2], a)


def mix(c0, c1, t):
    return tuple(int(round(a + (b - a) * t)) for a, b in zip(c0, c1))


def vertical_gradient(size, top, bottom):
    """An RGBA image that runs from the colour top to the colour bottom."""
    w, h = size
    ramp = Image.linear_gradient("L").resize((w, h), Image.BILINEAR)
    lo = Image.new("RGBA", (w, h), rgba(top) if len(top) == 3 else top)
    hi = Image.new("RGBA", (w, h), rgba(bottom) if len(bottom) == 3 else bottom)
    return Image.composite(hi, lo, ramp)


def radial_gradient(size, inner, outer):
    """Centre colour inner, fading to outer at the inscribed circle's edge."""
    w, h = size
    ramp = Image.radial_gradient("L").resize((w, h), Image.BILINEAR)
    lo = Image.new("RGBA", (w, h), rgba(inner) if len(inner) == 3 else inner)
    hi = Image.new("RGBA", (w, h), rgba(outer) if len(outer) == 3 else outer)
    return Image.composite(hi, lo, ramp)


def paste_masked(dst, src, mask):
    """Alpha-composites src over dst where mask is set (mask: 'L')."""
    layer = src.copy()
    alpha = ImageChops.multiply(layer.getchannel("A"), mask)
    layer.putalpha(alpha)
    dst.alpha_composite(layer)


def disc_mask(size, cx, cy, r):
    m = Image.new("L", size, 0)
    ImageDraw.Draw(m).ellipse((cx - r, cy - r, cx + r, cy + r), fill=255)
    return m


def ring_mask(size, cx, cy, r_outer, r_inner):
    m = disc_mask(size, cx, cy, r_outer)
    ImageDraw.Draw(m).ellipse((cx - r_inner, cy - r_inner, cx + r_inner, cy + r_inner), fill=0)
    return m


def glow(size, draw_fn, colour, radius, strength=1.0):
    """A blurred copy of a shape in the given colour (the shape drawn by draw_fn on an 'L' mask)."""
    m = Image.new("L", size, 0)
    draw_fn(ImageDraw.Draw(m))
    m = m.filter(ImageFilter.GaussianBlur(radius))
    if strength != 1.0:
        m = m.point(lambda v: min(255, int(v * strength)))
    layer = Image.new("RGBA", size, rgba(colour))
    layer.putalpha(m)
    return layer


def text_size(fnt, text):
    x0, y0, x1, y1 = fnt.getbbox(text)
    return x1 - x0, y1 - y0, x0, y0


def centred_text_origin(fnt, text, cx, cy, spacing=0):
    w, h, x0, y0 = text_size(fnt, text)
    if spacing:
        w = spaced_width(fnt, text, spacing)
    return cx - w / 2 - x0, cy - h / 2 - y0


def spaced_width(fnt, text, spacing):
    widths = [fnt.getlength(ch) for ch in text]
    return sum(widths) + spacing * (len(text) - 1)


def draw_spaced(draw, origin, text, fnt, fill, spacing):
    x, y = origin
    for ch in text:
        draw.text((x, y), ch, font=fnt, fill=fill)
        x += fnt.getlength(ch) + spacing


def engrave(img, text, fnt, cx, cy, ss, spacing=0, paint=(150, 158, 166)):
    """Paint-filled engraving: a dark upper lip, a light lower lip, grey paint."""
    d = ImageDraw.Draw(img)
    ox, oy = centred_text_origin(fnt, text, cx, cy, spacing)
    draw_spaced(d, (ox, oy + ss), text, fnt, (255, 255, 255, 40), spacing)
    draw_spaced(d, (ox, oy - ss), text, fnt, (0, 0, 0, 200), spacing)
    draw_spaced(d, (ox, oy), text, fnt, rgba(paint), spacing)


def brushed_grain(size, seed, strength):
    """Horizontal brushed-metal streaks as a translucent light/dark layer."""
    w, h = size
    rng = random.Random(seed)
    cols = max(8, w // 40)
    noise = Image.frombytes("L", (cols, h), rng.randbytes(cols * h))
    noise = noise.resize((w, h), Image.BICUBIC).filter(ImageFilter.GaussianBlur(0.6))
    light = Image.new("RGBA", size, (255, 255, 255, 0))
    light.putalpha(noise.point(lambda v: max(0, v - 128) * strength // 128))
    dark = Image.new("RGBA", size, (0, 0, 0, 0))
    dark.putalpha(noise.point(lambda v: max(0, 127 - v) * strength // 128))
    return light, dark


def bevel_disc(img, cx, cy, r, width, top, bottom, face=None):
    """A raised (top light) or sunk (top dark) rim with an optional flat face."""
    size = img.size
    box = (int(cx - r), int(cy - r))
    grad = vertical_gradient((int(2 * r) + 2, int(2 * r) + 2), top, bottom)
    layer = Image.new("RGBA", size, (0, 0, 0, 0))
    layer.paste(grad, box)
    paste_masked(img, layer, ring_mask(size, cx, cy, r, r - width))
    if face is not None:
        paste_masked(img, face, disc_mask(size, cx, cy, r - width))


def screw(img, cx, cy, r, ss):
    d = ImageDraw.Draw(img)
    bevel_disc(img, cx, cy, r, r, (120, 126, 134), (38, 41, 45))
    inner = r * 0.72
    face = radial_gradient(img.size, (92, 98, 105), (50, 54, 59))
    paste_masked(img, face, disc_mask(img.size, cx, cy, inner))
    pts = [(cx + inner * 0.55 * math.cos(math.radians(a)), cy + inner * 0.55 * math.sin(math.radians(a)))
           for a in range(0, 360, 60)]
    d.polygon(pts, fill=(16, 17, 19, 255))


def rounded_tray(img, box, radius, ss):
    """A recessed, rounded tray: dark upper lip, light lower lip, dark floor."""
    x0, y0, x1, y1 = box
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((x0, y0 + ss, x1, y1 + ss), radius, fill=(255, 255, 255, 28))
    d.rounded_rectangle((x0, y0, x1, y1), radius, fill=(5, 6, 7, 230))
    floor = vertical_gradient((x1 - x0, y1 - y0), (12, 14, 16), (22, 25, 28))
    m = Image.new("L", img.size, 0)
    ImageDraw.Draw(m).rounded_rectangle((x0 + 2 * ss, y0 + 3 * ss, x1 - 2 * ss, y1 - 2 * ss), radius - 2 * ss, fill=255)
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    layer.paste(floor, (x0, y0))
    paste_masked(img, layer, m)


def arc_band(draw, cx, cy, r_outer, width, fill):
    """The 270 degree arc track, from lower left over the top to lower right."""
    draw.arc((cx - r_outer, cy - r_outer, cx + r_outer, cy + r_outer), 135, 45, fill=fill, width=int(width))


# ---------------------------------------------------------------------------
# Window background and light overlay (980 x 980)

def background():
    ss, W = 2, 980
    S = W * ss
    img = vertical_gradient((S, S), (44, 48, 54), (20, 22, 25))
    light, dark = brushed_grain((S, S), 1, 34)
    img.alpha_composite(light)
    img.alpha_composite(dark)
    d = ImageDraw.Draw(img)

    # Machined frame: a raised outer rim and an inset face.
    rim = 10 * ss
    d.rectangle((0, 0, S - 1, rim), fill=(86, 92, 100, 120))
    d.rectangle((0, 0, rim, S - 1), fill=(70, 76, 84, 110))
    d.rectangle((0, S - rim, S - 1, S - 1), fill=(0, 0, 0, 150))
    d.rectangle((S - rim, 0, S - 1, S - 1), fill=(0, 0, 0, 130))
    d.rectangle((rim, rim, S - rim, S - rim), outline=(0, 0, 0, 170), width=2 * ss)
    d.rectangle((rim + 2 * ss, rim + 2 * ss, S - rim - 2 * ss, S - rim - 2 * ss), outline=(255, 255, 255, 22), width=ss)

    # Screws in the four corners, clear of the scale and settings buttons.
    for x, y in ((38, 70), (942, 70), (38, 880), (942, 880)):
        screw(img, x * ss, y * ss, 9 * ss, ss)

    # Product name, engraved and underlined by a thin glowing rule.
    logo = font(BOLD, 50 * ss)
    engrave(img, "TAVREL", logo, 490 * ss, 108 * ss, ss, spacing=18 * ss, paint=(186, 194, 202))
    rule = lambda dd: dd.line((392 * ss, 143 * ss, 588 * ss, 143 * ss), fill=255, width=2 * ss)
    img.alpha_composite(glow((S, S), rule, ARC, 4 * ss, 0.9))
    d.line((392 * ss, 143 * ss, 588 * ss, 143 * ss), fill=rgba(ARC, 220), width=ss)

    small = font(BOLD, 12 * ss)
    # Preset slots along the top.
    rounded_tray(img, (198 * ss, 174 * ss, 784 * ss, 264 * ss), 14 * ss, ss)
    engrave(img, "PRESETS", small, 490 * ss, 161 * ss, ss, spacing=5 * ss)

    # Section buttons along the bottom.
    rounded_tray(img, (198 * ss, 736 * ss, 784 * ss, 826 * ss), 14 * ss, ss)
    engrave(img, "SECTION", small, 490 * ss, 842 * ss, ss, spacing=5 * ss)
    engrave(img, "VORLITH", font(BOLD, 13 * ss), 490 * ss, 900 * ss, ss, spacing=9 * ss, paint=(110, 118, 126))

    # Input and output corners: a sunk well round each small knob, an
    # engraved name above it and a slot for the level meter beside it.
    for (kx, ky), name, meter_x in ((SMALL_KNOB_CENTRES[0], "INPUT", 116.1), (SMALL_KNOB_CENTRES[1], "OUTPUT", 867.9)):
        bevel_disc(img, kx * ss, ky * ss, 33 * ss, 3 * ss, (8, 9, 10), (92, 98, 106),
                   face=radial_gradient((S, S), (30, 33, 37), (18, 20, 22)))
        engrave(img, name, small, kx * ss, 84 * ss, ss, spacing=4 * ss)
        d.rounded_rectangle(((meter_x - 3) * ss, 106 * ss, (meter_x + 8) * ss, 157 * ss), 2 * ss,
                            fill=(4, 5, 6, 255), outline=(255, 255, 255, 30), width=ss)

    # Well of the large knob: sunk rim, dark floor, arc track, scale ticks.
    cx, cy = CENTRE[0] * ss, CENTRE[1] * ss
    bevel_disc(img, cx, cy, 236 * ss, 8 * ss, (6, 7, 8), (104, 110, 118),
               face=radial_gradient((S, S), (24, 27, 30), (11, 12, 14)))
    d = ImageDraw.Draw(img)
    arc_band(d, cx, cy, 206 * ss, 14 * ss, (6, 26, 28, 255))
    arc_band(d, cx, cy, 207 * ss, 1 * ss, (255, 255, 255, 30))
    for k in range(11):
        theta = math.radians(-135 + 27 * k)
        r0, r1 = (212 if k % 5 == 0 else 215) * ss, 224 * ss
        sx, sy = math.sin(theta), -math.cos(theta)
        d.line((cx + r0 * sx, cy + r0 * sy, cx + r1 * sx, cy + r1 * sy),
               fill=(150, 158, 166, 255) if k % 5 == 0 else (100, 108, 116, 255), width=2 * ss)
    engrave(img, "MIN", small, 330 * ss, 700 * ss, ss, spacing=2 * ss)
    engrave(img, "MAX", small, 650 * ss, 700 * ss, ss, spacing=2 * ss)
    return finish(img, W, W)


def background_light():
    """A soft top light and a vignette, laid over the background."""
    ss, W = 1, 980
    light = radial_gradient((W, W), (255, 255, 255, 34), (255, 255, 255, 0))
    big = Image.new("RGBA", (W, W), (0, 0, 0, 0))
    # Shift the light up so it falls on the logo and the upper controls.
    big.alpha_composite(light.resize((int(W * 1.1), int(W * 1.1)), Image.BILINEAR).crop((49, 200, 49 + W, 200 + W)))
    vignette = radial_gradient((int(W * 1.5), int(W * 1.5)), (0, 0, 0, 0), (0, 0, 0, 150))
    off = int(W * 0.25)
    big.alpha_composite(vignette.crop((off, off, off + W, off + W)))
    return big


# ---------------------------------------------------------------------------
# Plate under the large knob (406 x 409); the knob's centre is at (203, 194.5)

PLATE_CENTRE = (CENTRE[0] - 287.0, CENTRE[1] - 309.5)


def plate(ir):
    ss, W, H = 3, 406, 409
    img = canvas(W, H, ss)
    cx, cy = PLATE_CENTRE[0] * ss, PLATE_CENTRE[1] * ss
    r = 190 * ss
    shadow = Image.new("L", img.size, 0)
    ImageDraw.Draw(shadow).ellipse((cx - r, cy - r + 4 * ss, cx + r, cy + r + 4 * ss), fill=200)
    shadow = shadow.filter(ImageFilter.GaussianBlur(4 * ss))
    sh = Image.new("RGBA", img.size, (0, 0, 0, 255))
    sh.putalpha(ImageChops.multiply(shadow, disc_mask(img.size, cx, cy, 192 * ss)))
    img.alpha_composite(sh)
    bevel_disc(img, cx, cy, r, 6 * ss, (118, 124, 132), (28, 30, 34),
               face=radial_gradient(img.size, (34, 38, 43), (17, 19, 22)))
    d = ImageDraw.Draw(img)
    for k, rr in enumerate(range(180, 20, -7)):
        a = 16 if k % 2 == 0 else 8
        d.ellipse((cx - rr * ss, cy - rr * ss, cx + rr * ss, cy + rr * ss), outline=(255, 255, 255, a), width=ss)
    ring = lambda dd: dd.ellipse((cx - 178 * ss, cy - 178 * ss, cx + 178 * ss, cy + 178 * ss), outline=255, width=2 * ss)
    img.alpha_composite(glow(img.size, ring, ARC, 3 * ss, 0.5 if ir else 0.25))

    if ir:
        # Recessed screen framing the cabinet chooser.
        box = (84 * ss, 100 * ss, 322 * ss, 264 * ss)
        frame = lambda dd: dd.rounded_rectangle(box, 12 * ss, outline=255, width=3 * ss)
        img.alpha_composite(glow(img.size, frame, ARC, 5 * ss, 0.9))
        d = ImageDraw.Draw(img)
        d.rounded_rectangle(box, 12 * ss, fill=(5, 8, 9, 255), outline=rgba(ARC, 200), width=2 * ss)
        scan = Image.new("RGBA", img.size, (0, 0, 0, 0))
        sd = ImageDraw.Draw(scan)
        for y in range(box[1] + 4 * ss, box[3] - 3 * ss, 4 * ss):
            sd.line((box[0] + 4 * ss, y, box[2] - 4 * ss, y), fill=rgba(ARC, 10), width=ss)
        img.alpha_composite(scan)
        label = font(BOLD, 12 * ss)
        ox, oy = centred_text_origin(label, "CABINET", PLATE_CENTRE[0] * ss, 116 * ss, 5 * ss)
        draw_spaced(ImageDraw.Draw(img), (ox, oy), "CABINET", label, rgba(ARC, 230), 5 * ss)
    return finish(img, W, H)


# ---------------------------------------------------------------------------
# Knobs: drawn upright, pointer at twelve o'clock, rotated by the program

def knob(w, h, cx, cy, r_body, r_cap, ridges, pointer_from, pointer_width, ss, r_window=0):
    """A knurled knob with a spun cap; r_window > 0 sinks a dark round window
    into the cap, on which the panel's caption and value texts stay legible."""
    img = canvas(w, h, ss)
    cx, cy = cx * ss, cy * ss
    rb, rc = r_body * ss, r_cap * ss
    shadow = Image.new("L", img.size, 0)
    ImageDraw.Draw(shadow).ellipse((cx - rb - 2 * ss, cy - rb - 2 * ss, cx + rb + 2 * ss, cy + rb + 2 * ss), fill=210)
    shadow = shadow.filter(ImageFilter.GaussianBlur(max(1, r_body // 20) * ss))
    sh = Image.new("RGBA", img.size, (0, 0, 0, 255))
    sh.putalpha(shadow)
    img.alpha_composite(sh)

    # Knurled skirt.
    skirt = Image.new("RGBA", img.size, (0, 0, 0, 0))
    sd = ImageDraw.Draw(skirt)
    sd.ellipse((cx - rb, cy - rb, cx + rb, cy + rb), fill=(26, 29, 33, 255))
    step = 360.0 / ridges
    for k in range(ridges):
        a0 = k * step
        sd.pieslice((cx - rb, cy - rb, cx + rb, cy + rb), a0, a0 + step * 0.5, fill=(52, 57, 63, 255))
    img.alpha_composite(skirt)
    bevel_disc(img, cx, cy, rb, max(2, rb // 18), (140, 146, 154, 120), (0, 0, 0, 160))

    # Spun-metal cap with a sunk rim.
    bevel_disc(img, cx, cy, rc + 3 * ss, 3 * ss, (10, 11, 12), (130, 136, 144),
               face=radial_gradient(img.size, (96, 102, 110), (48, 52, 58)))
    d = ImageDraw.Draw(img)
    rr = rc
    k = 0
    while rr > 2 * ss:
        d.ellipse((cx - rr, cy - rr, cx + rr, cy + rr), outline=(255, 255, 255, 14 if k % 2 else 6), width=ss)
        rr -= max(ss, rc // 40)
        k += 1
    sheen = vertical_gradient((int(2 * rc), int(2 * rc)), (255, 255, 255, 60), (0, 0, 0, 60))
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    layer.paste(sheen, (int(cx - rc), int(cy - rc)))
    paste_masked(img, layer, disc_mask(img.size, cx, cy, rc))

    if r_window > 0:
        rw = r_window * ss
        bevel_disc(img, cx, cy, rw, 3 * ss, (6, 7, 8), (120, 126, 134),
                   face=radial_gradient(img.size, (24, 28, 31), (9, 10, 12)))
        edge = lambda dd: dd.ellipse((cx - rw + 5 * ss, cy - rw + 5 * ss, cx + rw - 5 * ss, cy + rw - 5 * ss),
                                     outline=255, width=ss)
        img.alpha_composite(glow(img.size, edge, ARC, 2 * ss, 0.35))

    # Pointer: a glowing line from the cap to the rim at twelve o'clock.
    p0, p1 = pointer_from * ss, (r_body - max(2, r_body // 14)) * ss
    pw = pointer_width * ss
    line = lambda dd: dd.line((cx, cy - p0, cx, cy - p1), fill=255, width=int(pw * 1.6))
    img.alpha_composite(glow(img.size, line, ARC, pw * 1.2, 1.6))
    d = ImageDraw.Draw(img)
    d.line((cx, cy - p0, cx, cy - p1), fill=rgba(ARC), width=int(pw))
    d.line((cx, cy - p0, cx, cy - p1), fill=(220, 255, 255, 255), width=max(1, int(pw * 0.35)))
    return finish(img, w, h)


def small_knob_socket():
    """Ring under each small knob, with the dim track that its arc lights."""
    ss, W, H = 6, 57, 58
    img = canvas(W, H, ss)
    cx, cy = 28.5 * ss, 27.25 * ss
    bevel_disc(img, cx, cy, 27.5 * ss, 2 * ss, (110, 116, 124), (16, 18, 20),
               face=radial_gradient(img.size, (22, 25, 28), (10, 11, 13)))
    d = ImageDraw.Draw(img)
    arc_band(d, cx, cy, 23.2 * ss, 3.6 * ss, (8, 34, 36, 255))
    return finish(img, W, H)


# ---------------------------------------------------------------------------
# Buttons

def key_button(w, h, text, on, ss=4):
    img = canvas(w, h, ss)
    m = 7 * ss
    box = (m, m, w * ss - m, h * ss - m)
    radius = 9 * ss
    if on:
        frame = lambda dd: dd.rounded_rectangle(box, radius, outline=255, width=4 * ss)
        img.alpha_composite(glow(img.size, frame, ARC, 3 * ss, 1.3))
    d = ImageDraw.Draw(img)
    d.rounded_rectangle((box[0], box[1] + 2 * ss, box[2], box[3] + 2 * ss), radius, fill=(0, 0, 0, 150))
    face = vertical_gradient((box[2] - box[0], box[3] - box[1]),
                             (22, 58, 62) if on else (50, 55, 61), (9, 26, 28) if on else (26, 29, 33))
    layer = Image.new("RGBA", img.size, (0, 0, 0, 0))
    layer.paste(face, (box[0], box[1]))
    mask = Image.new("L", img.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle(box, radius, fill=255)
    paste_masked(img, layer, mask)
    d = ImageDraw.Draw(img)
    d.rounded_rectangle(box, radius, outline=rgba(ARC) if on else (70, 77, 85, 255), width=int(1.5 * ss))
    d.line((box[0] + radius, box[1] + 2 * ss, box[2] - radius, box[1] + 2 * ss),
           fill=(255, 255, 255, 60 if on else 40), width=ss)

    fnt = font(BOLD, 0.36 * (box[3] - box[1]))
    cx, cy = w * ss / 2, h * ss / 2
    ox, oy = centred_text_origin(fnt, text, cx, cy, 2 * ss)
    if on:
        txt = lambda dd: draw_spaced(dd, (ox, oy), text, fnt, 255, 2 * ss)
        img.alpha_composite(glow(img.size, txt, ARC, 3 * ss, 1.4))
        draw_spaced(ImageDraw.Draw(img), (ox, oy), text, fnt, (214, 255, 255, 255), 2 * ss)
    else:
        draw_spaced(ImageDraw.Draw(img), (ox, oy - ss), text, fnt, (0, 0, 0, 180), 2 * ss)
        draw_spaced(ImageDraw.Draw(img), (ox, oy), text, fnt, (112, 121, 130, 255), 2 * ss)
    return finish(img, w, h)


def gear_icon(w, h, hover, ss=6):
    img = canvas(w, h, ss)
    cx, cy = w * ss / 2, h * ss / 2
    teeth, r_out, r_in, r_hole = 8, 19 * ss, 14.5 * ss, 6 * ss
    pts = []
    for k in range(teeth * 4):
        a = 2 * math.pi * k / (teeth * 4) - math.pi / 2
        rr = r_out if (k % 4) in (0, 1) else r_in
        pts.append((cx + rr * math.cos(a), cy + rr * math.sin(a)))
    colour = ARC if hover else (138, 147, 156)
    shape = lambda dd: (dd.polygon(pts, fill=255), dd.ellipse((cx - r_in, cy - r_in, cx + r_in, cy + r_in), fill=255))
    if hover:
        img.alpha_composite(glow(img.size, shape, ARC, 3 * ss, 1.2))
    d = ImageDraw.Draw(img)
    d.polygon(pts, fill=rgba(colour))
    d.ellipse((cx - r_in, cy - r_in, cx + r_in, cy + r_in), fill=rgba(colour))
    d.ellipse((cx - r_hole, cy - r_hole, cx + r_hole, cy + r_hole), fill=(0, 0, 0, 0))
    return finish(img, w, h)


def scale_icon(w, h, hover, ss=6):
    """Two corner arrows pointing apart: the window-scale toggle."""
    img = canvas(w, h, ss)
    colour = ARC if hover else (138, 147, 156)
    x0, y0, x1, y1 = 12 * ss, 11.5 * ss, (w - 12) * ss, (h - 12.5) * ss
    lw = int(3.5 * ss)
    a = 11 * ss

    def shape(dd, fill):
        dd.rounded_rectangle((x0 + 8 * ss, y0 + 8 * ss, x1 - 8 * ss, y1 - 8 * ss), 3 * ss, outline=fill, width=int(2.5 * ss))
        dd.line((x1, y0, x1 - a, y0), fill=fill, width=lw)
        dd.line((x1, y0, x1, y0 + a), fill=fill, width=lw)
        dd.line((x1, y0, x1 - 2 * a // 3 - 2 * ss, y0 + 2 * a // 3 + 2 * ss), fill=fill, width=lw)
        dd.line((x0, y1, x0 + a, y1), fill=fill, width=lw)
        dd.line((x0, y1, x0, y1 - a), fill=fill, width=lw)
        dd.line((x0, y1, x0 + 2 * a // 3 + 2 * ss, y1 - 2 * a // 3 - 2 * ss), fill=fill, width=lw)

    if hover:
        img.alpha_composite(glow(img.size, lambda dd: shape(dd, 255), ARC, 3 * ss, 1.2))
    shape(ImageDraw.Draw(img), rgba(colour))
    return finish(img, w, h)


# ---------------------------------------------------------------------------

SECTION_BUTTONS = (
    ("buttongain{}.png", "GAIN", 108, 69),
    ("buttongate{}.png", "GATE", 104, 63),
    ("button_eq_{}.png", "EQ", 105, 66),
    ("button_ir_{}.png", "IR", 106, 64),
    ("button_fx_{}.png", "FX", 108, 67),
)

SLOT_SIZES = ((108, 69), (104, 63), (105, 66), (106, 64), (108, 67))


def all_images():
    images = {
        "background.png": background(),
        "bglight.png": background_light(),
        "buttonbig.png": plate(ir=False),
        "buttonbigir.png": plate(ir=True),
        "buttonbigdial.png": knob(499, 500, 249.5, 250.0, 172, 146, 60, 124, 7, 2, r_window=116),
        "rotarydial.png": knob(55, 55, 27.5, 27.5, 18.5, 13.5, 24, 5, 2.6, 8),
        "rotary.png": small_knob_socket(),
        "resize.png": scale_icon(56, 55, False),
        "resizehover.png": scale_icon(56, 55, True),
        "settingsgear.png": gear_icon(53, 52, False),
        "settingsgearhover.png": gear_icon(53, 52, True),
    }
    for pattern, text, w, h in SECTION_BUTTONS:
        for state in ("on", "off"):
            images[pattern.format(state)] = key_button(w, h, text, state == "on")
    for index, (w, h) in enumerate(SLOT_SIZES, start=1):
        for state in ("on", "off"):
            images["button_P{}_{}.png".format(index, state)] = key_button(w, h, "P{}".format(index), state == "on")
    return images


def main():
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parents[2] / "resources" / "images"
    out.mkdir(parents=True, exist_ok=True)
    for name, img in sorted(all_images().items()):
        # No timestamps or text chunks: the bytes depend only on the pixels.
        img.save(out / name, format="PNG", optimize=True)
        print("{:28s} {}x{}".format(name, *img.size))


if __name__ == "__main__":
    main()
