#!/usr/bin/python3
"""Renders the front-panel photo of the Q729-II (1800 x 227, progressive JPEG).

The knob skirts and the input jacks sit exactly where the editor draws its pointers
and its jack marker (the HKG table in plugin/editor/layout.h). Everything is drawn at
three times the size and scaled down, so edges come out anti-aliased like a photo.

    assets/make_panel.py [output.jpg]              (default: assets/panel.jpg)
    assets/make_panel.py --scale 2 [output.jpg]    (default: assets/panel@2x.jpg, 3600 x 454)

The 2x picture is the same panel drawn at twice the resolution (not an enlarged 1x one):
the editor shows it on high-density screens and whenever its window is wider than 1800
pixels. Both files are reproducible: the same script gives the same bytes.

Needs only python3-pil, python3-numpy and fonts-dejavu-core (Debian packages).
"""
import math
import os
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFilter, ImageFont

SCALE = 1                   # output pixels per panel unit (1 or 2); set by main()
W, H = 1800, 227
SS = 3                      # supersampling factor: drawing pixels per panel unit
BW, BH = W * SS, H * SS
RNG = np.random.default_rng(1979)   # fixed seed: the asset is reproducible

# Knob rows as the editor has them: x, y, radius (panel units).
KNOBS = [
    (326.0, 122.3, 32.5, "VOLUME", "tone"),
    (456.7, 119.3, 33.0, "TREBLE", "tone"),
    (589.3, 119.3, 34.5, "MIDDLE", "tone"),
    (722.0, 119.3, 33.5, "BASS", "tone"),
    (982.4, 119.8, 33.5, "60 Hz", "eq"),
    (1112.5, 118.4, 31.6, "150 Hz", "eq"),
    (1243.2, 116.9, 33.0, "320 Hz", "eq"),
    (1374.9, 116.4, 31.6, "640 Hz", "eq"),
    (1501.6, 116.4, 32.5, "1250 Hz", "eq"),
]
JACKS = [(136.0, 120.0, "HIGH"), (217.0, 120.0, "LOW")]
LIGHT = np.array([-0.55, -0.75])     # light from the upper left (x right, y down)
LIGHT = LIGHT / np.linalg.norm(LIGHT)

FONT_DIR = "/usr/share/fonts/truetype/dejavu/"


def font(name, size):
    return ImageFont.truetype(FONT_DIR + name, int(round(size * SS)))


def blur1d(a, length, axis):
    """Box blur along one axis (a cheap stand-in for the brush's long strokes)."""
    k = np.ones(length) / length
    return np.apply_along_axis(lambda v: np.convolve(v, k, mode="same"), axis, a)


def brushed_plate():
    """Horizontally brushed aluminium with a gentle light fall-off."""
    noise = RNG.normal(0.0, 1.0, (BH, BW + 400 * SCALE))
    streaks = blur1d(noise, 161 * SCALE, 1)[:, 200 * SCALE:200 * SCALE + BW]
    streaks = streaks / streaks.std()
    fine = RNG.normal(0.0, 1.0, (BH, BW))
    fine = blur1d(fine, 9 * SCALE, 1)
    fine = fine / fine.std()
    y = np.linspace(0.0, 1.0, BH)[:, None]
    x = np.linspace(0.0, 1.0, BW)[None, :]
    # A broad reflection band across the plate, as a studio light on brushed metal gives.
    sheen = 0.10 * np.exp(-((x - 0.38) ** 2) / 0.09) - 0.05 * y + 0.03 * np.cos(6.0 * x)
    lum = 0.70 + sheen + 0.035 * streaks + 0.015 * fine
    tint = np.array([1.0, 1.005, 1.02])          # aluminium is slightly cold
    return np.clip(lum[..., None] * tint * 255.0, 0, 255)


def disc_alpha(dist, radius):
    return np.clip(radius - dist + 0.5, 0.0, 1.0)


def blend(img, rgb, alpha, x0, y0):
    """Alpha-blends rgb (h, w, 3) into img at (x0, y0) with alpha (h, w)."""
    h, w = alpha.shape
    region = img[y0:y0 + h, x0:x0 + w]
    region[:] = region * (1.0 - alpha[..., None]) + rgb * alpha[..., None]


def shadow(img, cx, cy, radius, dx, dy, soft, strength):
    pad = int(radius + soft * 3 + abs(dx) + abs(dy))
    x0, y0 = int(cx - pad), int(cy - pad)
    size = 2 * pad
    yy, xx = np.mgrid[0:size, 0:size].astype(float)
    dist = np.hypot(xx + x0 - cx - dx, yy + y0 - cy - dy)
    mask = Image.fromarray((disc_alpha(dist, radius) * 255).astype(np.uint8))
    mask = np.asarray(mask.filter(ImageFilter.GaussianBlur(soft)), dtype=float) / 255.0
    blend(img, np.zeros((size, size, 3)), mask * strength, x0, y0)


def knob(img, cx, cy, r):
    """A black knurled skirt with a spun-aluminium cap, seen from the front."""
    shadow(img, cx, cy, r * 1.02, 3.0 * SS, 5.0 * SS, 5.0 * SS, 0.55)
    pad = int(r + 4)
    x0, y0 = int(cx - pad), int(cy - pad)
    size = 2 * pad
    yy, xx = np.mgrid[0:size, 0:size].astype(float)
    dx, dy = xx + x0 - cx, yy + y0 - cy
    rho = np.hypot(dx, dy)
    th = np.arctan2(dy, dx)
    nx, ny = dx / np.maximum(rho, 1e-6), dy / np.maximum(rho, 1e-6)
    facing = nx * LIGHT[0] + ny * LIGHT[1]          # +1 where the edge faces the light

    # Skirt: black plastic, 40 ridges on the rim, lit from the upper left.
    ridges = 0.5 + 0.5 * np.cos(40.0 * th)
    skirt = 22.0 + 16.0 * ridges * (rho > 0.93 * r) + 26.0 * np.clip(facing, 0, 1) ** 2
    skirt_rgb = np.repeat(skirt[..., None], 3, axis=2)
    blend(img, skirt_rgb, disc_alpha(rho, r), x0, y0)

    # Cap: spun aluminium, concentric turning marks and an anisotropic highlight.
    grid = np.arange(0, int(r) + 6, dtype=float)
    rings = np.interp(rho, grid, RNG.normal(0.0, 1.0, grid.size))
    aniso = np.cos(2.0 * (th + 0.65))
    cap = 172.0 + 38.0 * aniso + 7.0 * rings - 18.0 * (rho / r) ** 2
    bevel = (rho > 0.80 * r) & (rho <= 0.88 * r)
    cap = np.where(bevel, 150.0 + 85.0 * facing, cap)
    cap_rgb = cap[..., None] * np.array([1.0, 1.0, 1.02])
    blend(img, np.clip(cap_rgb, 0, 255), disc_alpha(rho, 0.88 * r), x0, y0)
    # Dark seam where the cap meets the skirt.
    seam = np.clip(1.0 - np.abs(rho - 0.885 * r) / (0.9 * SS), 0, 1) * 0.6
    blend(img, np.zeros((size, size, 3)) + 12.0, seam, x0, y0)


def jack(img, cx, cy):
    """A chrome hex nut with a washer round the socket of a 1/4" jack."""
    shadow(img, cx, cy, 19.5 * SS, 2.0 * SS, 3.0 * SS, 3.0 * SS, 0.5)
    pad = int(22 * SS)
    x0, y0 = int(cx - pad), int(cy - pad)
    size = 2 * pad
    yy, xx = np.mgrid[0:size, 0:size].astype(float)
    dx, dy = xx + x0 - cx, yy + y0 - cy
    rho = np.hypot(dx, dy)
    th = np.arctan2(dy, dx)
    facing = (dx * LIGHT[0] + dy * LIGHT[1]) / np.maximum(rho, 1e-6)
    washer = 150.0 + 60.0 * np.cos(2.0 * (th + 0.5)) + 10.0 * facing
    blend(img, np.repeat(washer[..., None], 3, 2), disc_alpha(rho, 19.5 * SS), x0, y0)
    # Hexagon: distance to the nearest flat.
    sector = np.mod(th + math.pi / 6.0, math.pi / 3.0) - math.pi / 6.0
    flat = rho * np.cos(sector)
    hex_a = np.clip(15.0 * SS - flat + 0.5, 0.0, 1.0)
    face_idx = np.floor(np.mod(th + math.pi / 6.0, 2 * math.pi) / (math.pi / 3.0))
    face_dir = face_idx * math.pi / 3.0
    face_light = np.cos(face_dir) * LIGHT[0] + np.sin(face_dir) * LIGHT[1]
    nut = 175.0 + 60.0 * face_light * (flat > 11.5 * SS) + 30.0 * np.cos(2 * (th - 0.3)) * (flat <= 11.5 * SS)
    blend(img, np.repeat(nut[..., None], 3, 2), hex_a, x0, y0)
    # Threaded bush and the dark socket.
    bush = 120.0 + 50.0 * facing
    blend(img, np.repeat(bush[..., None], 3, 2), disc_alpha(rho, 12.2 * SS), x0, y0)
    blend(img, np.zeros((size, size, 3)) + 14.0, disc_alpha(rho, 9.6 * SS), x0, y0)
    inner = 30.0 - 14.0 * facing
    blend(img, np.repeat(inner[..., None], 3, 2), disc_alpha(rho, 5.0 * SS) * 0.8, x0, y0)


def screw(img, cx, cy):
    """A chromed Phillips pan-head screw."""
    r = 8.0 * SS
    shadow(img, cx, cy, r, 1.5 * SS, 2.0 * SS, 2.0 * SS, 0.45)
    pad = int(r + 3)
    x0, y0 = int(cx - pad), int(cy - pad)
    size = 2 * pad
    yy, xx = np.mgrid[0:size, 0:size].astype(float)
    dx, dy = xx + x0 - cx, yy + y0 - cy
    rho = np.hypot(dx, dy)
    dome = 150.0 - 70.0 * (dx * LIGHT[0] + dy * LIGHT[1]) / r * -1.0 - 40.0 * (rho / r) ** 3
    blend(img, np.repeat(np.clip(dome, 0, 255)[..., None], 3, 2), disc_alpha(rho, r), x0, y0)
    ang = 0.35
    ca, sa = math.cos(ang), math.sin(ang)
    u, v = dx * ca + dy * sa, -dx * sa + dy * ca
    slot = ((np.abs(u) < 1.0 * SS) | (np.abs(v) < 1.0 * SS)) & (rho < 0.62 * r)
    blend(img, np.zeros((size, size, 3)) + 35.0, slot.astype(float) * 0.9, x0, y0)


def lamp(img, cx, cy):
    """The red jewel of the pilot lamp in its chrome bezel."""
    shadow(img, cx, cy, 11.0 * SS, 2.0 * SS, 3.0 * SS, 3.0 * SS, 0.5)
    pad = int(13 * SS)
    x0, y0 = int(cx - pad), int(cy - pad)
    size = 2 * pad
    yy, xx = np.mgrid[0:size, 0:size].astype(float)
    dx, dy = xx + x0 - cx, yy + y0 - cy
    rho = np.hypot(dx, dy)
    facing = (dx * LIGHT[0] + dy * LIGHT[1]) / np.maximum(rho, 1e-6)
    bezel = 160.0 + 70.0 * facing
    blend(img, np.repeat(bezel[..., None], 3, 2), disc_alpha(rho, 11.0 * SS), x0, y0)
    th = np.arctan2(dy, dx)
    facets = 0.5 + 0.5 * np.cos(8.0 * th)
    red = np.stack([120.0 + 60.0 * facets - 30.0 * (rho / (8 * SS)),
                    12.0 + 10.0 * facets, 14.0 + 8.0 * facets], axis=-1)
    blend(img, np.clip(red, 0, 255), disc_alpha(rho, 8.0 * SS), x0, y0)
    glint = np.exp(-((dx + 3 * SS) ** 2 + (dy + 3 * SS) ** 2) / (2 * (1.6 * SS) ** 2))
    blend(img, np.zeros((size, size, 3)) + 255.0, glint * 0.85, x0, y0)


class Ink:
    """Silk-screen printing: black ink on the plate, drawn on a mask then composited."""

    def __init__(self):
        self.mask = Image.new("L", (BW, BH), 0)
        self.draw = ImageDraw.Draw(self.mask)

    def text(self, x, y, s, size, bold=True, spacing=0.0, anchor="ms", condensed=False):
        name = "DejaVuSans"
        if condensed:
            name += "Condensed"
        name += "-Bold.ttf" if bold else ".ttf"
        f = font(name, size)
        if spacing == 0.0:
            self.draw.text((x * SS, y * SS), s, font=f, fill=255, anchor=anchor)
            return
        widths = [f.getlength(c) for c in s]
        total = sum(widths) + spacing * SS * (len(s) - 1)
        start = x * SS - (total / 2 if anchor[0] == "m" else 0)
        for c, w in zip(s, widths):
            self.draw.text((start, y * SS), c, font=f, fill=255, anchor="l" + anchor[1])
            start += w + spacing * SS

    def line(self, pts, width):
        self.draw.line([(px * SS, py * SS) for px, py in pts], fill=255, width=int(width * SS))

    def rect(self, x0, y0, x1, y1, width, radius=0):
        self.draw.rounded_rectangle([x0 * SS, y0 * SS, x1 * SS, y1 * SS], radius=radius * SS,
                                    outline=255, width=int(width * SS))

    def apply(self, img, colour):
        m = np.asarray(self.mask.filter(ImageFilter.GaussianBlur(0.45 * SS)), dtype=float) / 255.0
        # Ink is not perfectly opaque: a little of the brushing shows through.
        m = m * 0.93
        img[:] = img * (1.0 - m[..., None]) + np.array(colour) * m[..., None]


def dial(ink, cx, cy, r, kind):
    """The printed scale round a knob: eleven ticks over 300 degrees and the numbers."""
    for k in range(11):
        a = math.radians(k * 30.0 - 150.0)
        sx, sy = math.sin(a), -math.cos(a)
        long_tick = k in (0, 5, 10)
        r0, r1 = r + 3.5, r + (10.0 if long_tick else 7.0)
        ink.line([(cx + sx * r0, cy + sy * r0), (cx + sx * r1, cy + sy * r1)], 1.6 if long_tick else 1.2)
        rn = r + 17.5
        if kind == "tone":
            label = str(k)
        else:
            label = {0: "\u2212", 5: "0", 10: "+"}.get(k)
        if label:
            size = 9.5 if kind == "tone" else 12.0
            ink.text(cx + sx * rn, cy + sy * rn + size * 0.36, label, size, bold=True, anchor="ms",
                     condensed=True)


def configure(scale):
    """Sets the output size: scale pixels per panel unit, drawn at three times that."""
    global SCALE, W, H, SS, BW, BH
    SCALE = scale
    W, H = 1800 * scale, 227 * scale
    SS = 3 * scale
    BW, BH = W * 3, H * 3


def main():
    args = sys.argv[1:]
    scale = 1
    if args[:1] == ["--scale"]:
        if len(args) < 2 or args[1] not in ("1", "2"):
            sys.exit("usage: make_panel.py [--scale 1|2] [output.jpg]")
        scale = int(args[1])
        args = args[2:]
    configure(scale)
    name = "panel.jpg" if scale == 1 else "panel@%dx.jpg" % scale
    out = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), name)
    img = brushed_plate()

    # Chassis edges: a darker rolled lip top and bottom, with a bright chamfer line.
    for y0, y1, shade in ((0, 7, 0.55), (BH - 8 * SS, BH, 0.45)):
        y0s, y1s = (y0 * SS, y1 * SS) if y0 >= 0 and y1 <= H else (y0, y1)
        img[y0s:y1s] *= shade
    img[7 * SS:7 * SS + SS] = np.clip(img[7 * SS:7 * SS + SS] * 1.35, 0, 255)
    img[BH - 8 * SS - SS:BH - 8 * SS] = np.clip(img[BH - 8 * SS - SS:BH - 8 * SS] * 0.7, 0, 255)

    # A black painted band for the model name on the right.
    band = np.zeros((BH, BW), dtype=float)
    band[8 * SS:BH - 8 * SS, int(1586 * SS):] = 1.0
    band_rgb = np.zeros_like(img) + np.array([24.0, 24.0, 26.0])
    band_rgb += RNG.normal(0.0, 2.0, (BH, BW))[..., None]
    img[:] = img * (1.0 - band[..., None]) + band_rgb * band[..., None]

    ink = Ink()
    ink.text(176.5, 44, "INPUT", 14.5, spacing=2.0)
    for x, y, name in JACKS:
        ink.text(x, 167, name, 11.5, spacing=1.0)
    ink.line([(96, 52), (257, 52)], 1.2)
    for x, y, r, name, kind in KNOBS:
        ink.text(x, 44 if kind == "tone" else 47, name, 14.5 if kind == "tone" else 13.0, spacing=2.0)
        dial(ink, x, y, r, kind)
    # Tone-stack bracket and the equaliser's framed section.
    ink.line([(400, 200), (780, 200)], 1.2)
    ink.text(589.3, 214, "TONE", 9.5, spacing=3.0)
    ink.rect(925, 20, 1560, 206, 1.6, radius=6)
    ink.text(1242, 200, "GRAPHIC EQUALIZER", 10.5, spacing=3.0)
    ink.line([(853, 26), (853, 200)], 1.4)
    ink.text(66, 210, "SERIAL No. 7904118", 7.5, bold=False, anchor="ls")
    ink.apply(img, (18.0, 18.0, 20.0))

    # White lettering on the painted band.
    white = Ink()
    white.text(1692, 70, "SORVANE", 30.0, spacing=3.5)
    white.line([(1606, 84), (1778, 84)], 1.6)
    white.text(1692, 110, "Q729-II", 21.0, spacing=2.0)
    white.text(1692, 134, "BASS AMPLIFIER", 10.0, spacing=2.6)
    white.text(1662, 185, "POWER", 8.0, spacing=1.5)
    white.apply(img, (226.0, 224.0, 214.0))

    for x, y, _ in JACKS:
        jack(img, x * SS, y * SS)
    for x, y, r, _, _ in KNOBS:
        knob(img, x * SS, y * SS, r * SS)
    for sx, sy in ((22, 24), (22, 203), (868, 24), (868, 203), (1778, 24), (1778, 203)):
        screw(img, sx * SS, sy * SS)
    lamp(img, 1720 * SS, 181 * SS)

    small = Image.fromarray(np.clip(img, 0, 255).astype(np.uint8)).resize((W, H), Image.LANCZOS)
    # Camera grain and a faint vignette, so it reads as a photograph.
    arr = np.asarray(small, dtype=float)
    yy, xx = np.mgrid[0:H, 0:W].astype(float)
    vign = 1.0 - 0.10 * (((xx - W / 2) / (W / 2)) ** 2) - 0.06 * (((yy - H / 2) / (H / 2)) ** 2)
    arr = arr * vign[..., None] + RNG.normal(0.0, 2.2, arr.shape)
    Image.fromarray(np.clip(arr, 0, 255).astype(np.uint8)).save(
        out, "JPEG", quality=90, progressive=True, optimize=True)


if __name__ == "__main__":
    main()
