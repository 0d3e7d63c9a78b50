#!/usr/bin/env python3
"""Draws the application icon and writes Torvane_Uninstall.ico beside this script.

The picture: four rising signal bars (a cellular connection) with a red
removal badge carrying a white cross in the lower right corner.

Images written, all square:
  48, 32, 24 and 16 pixels at 4 bits per pixel (16 colours),
  at 8 bits per pixel (256 colours) and at 32 bits per pixel (with alpha),
  plus 256 pixels at 32 bits per pixel, stored as PNG.

Only the Python 3 standard library is used. The output depends on nothing but
this script, so running it again writes the same bytes.

Usage: python3 make_icon.py [output.ico]
"""

import math
import os
import struct
import sys
import zlib

SIZES = (48, 32, 24, 16)
BIG = 256

BAR_TOP = (0x3B, 0x82, 0xD6)      # bar colour at the top of the icon
BAR_BOTTOM = (0x1C, 0x4F, 0x94)   # and at the bottom
BADGE_TOP = (0xE5, 0x48, 0x3C)
BADGE_BOTTOM = (0xB8, 0x22, 0x1A)
CROSS = (0xFF, 0xFF, 0xFF)


def mix(a, b, t):
    return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))


class Layout:
    """Geometry of one image size, in pixels (y grows downwards)."""

    def __init__(self, size):
        s = size
        self.size = s
        # Bars on whole pixels so that the small images stay sharp.
        width = max(2, round(0.12 * s))
        gap = max(1, round(0.045 * s))
        left = max(1, round(0.06 * s))
        bottom = round(0.88 * s)
        top_most = round(0.08 * s)
        self.bars = []
        for i in range(4):
            x0 = left + i * (width + gap)
            height = (bottom - top_most) * (i + 1) / 4.0
            y0 = bottom - max(2, round(height))
            self.bars.append((x0, y0, x0 + width, bottom))
        self.corner = 0.0 if s < 32 else 0.25 * width
        self.bar_span = (top_most, bottom)
        # Removal badge: a disc with a transparent ring that cuts the bars.
        # At 16 pixels a slightly larger disc keeps a round outline once the
        # edge is cut to whole pixels (4 and 8 bits per pixel).
        self.r = 4.4 if s <= 16 else 0.255 * s
        self.ring = max(1.0, 0.06 * s)
        # The cross is antialiased on the large images. On the small ones it
        # is placed pixel by pixel: a pixel at offset (dx, dy) from the centre
        # belongs to it when 0 <= |dx| - |dy| <= extra and neither offset
        # exceeds reach. 16 pixels: one pixel thick around a centre pixel;
        # 24 pixels: two pixels thick around a pixel corner.
        self.hint = None
        if s <= 16:
            self.cx = self.cy = math.floor(0.725 * s) + 0.5
            self.hint = (0, 2)
        elif s <= 24:
            self.cx = self.cy = float(round(0.725 * s))
            self.hint = (1, 2.5)
        else:
            self.cx = self.cy = 0.725 * s
        self.stroke = 0.115 * self.r       # half width of a cross stroke
        self.arm = 0.48 * self.r           # half length of a cross stroke

    def on_cross(self, x, y):
        if self.hint:
            extra, reach = self.hint
            dx = abs(math.floor(x) + 0.5 - self.cx)
            dy = abs(math.floor(y) + 0.5 - self.cy)
            return 0 <= dx - dy <= extra and max(dx, dy) <= reach
        dx, dy = x - self.cx, y - self.cy
        u, v = (dx + dy) / math.sqrt(2), (dx - dy) / math.sqrt(2)
        return ((abs(u) <= self.stroke and abs(v) <= self.arm) or
                (abs(v) <= self.stroke and abs(u) <= self.arm))

    def in_bar(self, x, y):
        for (x0, y0, x1, y1) in self.bars:
            if x0 <= x < x1 and y0 <= y < y1:
                c = self.corner
                if c > 0:
                    # Round the two top corners only.
                    dx = max(x0 + c - x, x - (x1 - c), 0.0)
                    dy = max(y0 + c - y, 0.0)
                    if dx > 0 and dy > 0 and dx * dx + dy * dy > c * c:
                        return False
                return True
        return False

    def colour(self, x, y):
        """Colour and opacity (0 or 1) of one sample point."""
        dx, dy = x - self.cx, y - self.cy
        d = math.hypot(dx, dy)
        if d <= self.r:
            if self.on_cross(x, y):
                return CROSS, 1.0
            t = (y - (self.cy - self.r)) / (2 * self.r)
            return mix(BADGE_TOP, BADGE_BOTTOM, t), 1.0
        if d <= self.r + self.ring:
            return (0, 0, 0), 0.0
        if self.in_bar(x, y):
            top, bottom = self.bar_span
            t = min(1.0, max(0.0, (y - top) / float(bottom - top)))
            return mix(BAR_TOP, BAR_BOTTOM, t), 1.0
        return (0, 0, 0), 0.0


def render(size, grid=4):
    """RGBA pixels, rows top to bottom, antialiased by grid x grid samples."""
    lay = Layout(size)
    offsets = [(i + 0.5) / grid for i in range(grid)]
    n = float(grid * grid)
    pixels = []
    for py in range(size):
        row = []
        for px in range(size):
            r = g = b = a = 0.0
            for oy in offsets:
                for ox in offsets:
                    (cr, cg, cb), ca = lay.colour(px + ox, py + oy)
                    r += cr * ca
                    g += cg * ca
                    b += cb * ca
                    a += ca
            if a > 0:
                # Straight (not premultiplied) colour, as icons store it.
                row.append((round(r / a), round(g / a), round(b / a), round(255 * a / n)))
            else:
                row.append((0, 0, 0, 0))
        pixels.append(row)
    return pixels


# ---------------------------------------------------------------- palettes

def median_cut(colours, count):
    """Up to `count` palette colours for a list of (r, g, b) with repeats."""
    boxes = [list(colours)]
    while len(boxes) < count:
        best, best_range, best_axis = None, 0, 0
        for i, box in enumerate(boxes):
            if len(set(box)) < 2:
                continue
            for axis in range(3):
                values = [c[axis] for c in box]
                spread = max(values) - min(values)
                if spread > best_range:
                    best, best_range, best_axis = i, spread, axis
        if best is None:
            break
        box = sorted(boxes.pop(best), key=lambda c: (c[best_axis], c))
        half = len(box) // 2
        # Never split between two equal values along the axis.
        while 0 < half < len(box) and box[half - 1][best_axis] == box[half][best_axis]:
            half += 1
        if half >= len(box):
            half = len(box) // 2
            while half > 0 and box[half - 1][best_axis] == box[half][best_axis]:
                half -= 1
        boxes.append(box[:half])
        boxes.append(box[half:])
    palette = []
    for box in boxes:
        n = len(box)
        palette.append(tuple(round(sum(c[k] for c in box) / n) for k in range(3)))
    return sorted(set(palette))


def nearest(palette, colour):
    return min(range(len(palette)),
               key=lambda i: sum((palette[i][k] - colour[k]) ** 2 for k in range(3)))


def indexed(pixels, bits):
    """Palette (2**bits entries) and rows of indices; index 0 is black and
    is used under the transparent parts of the mask."""
    entries = 1 << bits
    solid = [p[:3] for row in pixels for p in row if p[3] >= 128]
    palette = [(0, 0, 0)] + [c for c in median_cut(solid, entries - 1) if c != (0, 0, 0)]
    cache = {}
    rows = []
    for row in pixels:
        out = []
        for p in row:
            if p[3] < 128:
                out.append(0)
            else:
                c = p[:3]
                if c not in cache:
                    cache[c] = nearest(palette, c)
                out.append(cache[c])
        rows.append(out)
    palette += [(0, 0, 0)] * (entries - len(palette))
    return palette, rows


# ---------------------------------------------------------------- encoders

def row_bytes(bits_per_row):
    return ((bits_per_row + 31) // 32) * 4


def pack_row(values, bits):
    out = bytearray()
    acc, used = 0, 0
    for v in values:
        acc = (acc << bits) | v
        used += bits
        if used == 8:
            out.append(acc)
            acc, used = 0, 0
    if used:
        out.append(acc << (8 - used))
    return bytes(out)


def pad(data, length):
    return data + b"\0" * (length - len(data))


def and_mask(pixels, opaque_from):
    """1 bit per pixel, rows bottom to top; 1 marks a transparent pixel."""
    size = len(pixels)
    stride = row_bytes(size)
    out = bytearray()
    for row in reversed(pixels):
        out += pad(pack_row([0 if p[3] >= opaque_from else 1 for p in row], 1), stride)
    return bytes(out)


def bitmap_header(size, bits, image_bytes, colours):
    # BITMAPINFOHEADER; the height counts the colour image and the mask.
    return struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0, image_bytes, 0, 0,
                       colours, 0)


def dib_32(pixels):
    size = len(pixels)
    colour = bytearray()
    for row in reversed(pixels):
        for (r, g, b, a) in row:
            colour += bytes((b, g, r, a))
    mask = and_mask(pixels, 1)
    return bitmap_header(size, 32, len(colour) + len(mask), 0) + bytes(colour) + mask


def dib_indexed(pixels, bits):
    size = len(pixels)
    palette, rows = indexed(pixels, bits)
    stride = row_bytes(size * bits)
    colour = bytearray()
    for row in reversed(rows):
        colour += pad(pack_row(row, bits), stride)
    mask = and_mask(pixels, 128)
    table = b"".join(bytes((b, g, r, 0)) for (r, g, b) in palette)
    return (bitmap_header(size, bits, len(colour) + len(mask), len(palette)) + table +
            bytes(colour) + mask)


def png(pixels):
    size = len(pixels)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    raw = bytearray()
    for row in pixels:
        raw.append(0)  # filter: none
        for p in row:
            raw += bytes(p)
    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def ico(images):
    """images: list of (size, bits, data)."""
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    body = b""
    for size, bits, data in images:
        dim = 0 if size >= 256 else size
        colours = 1 << bits if bits < 8 else 0
        out += struct.pack("<BBBBHHII", dim, dim, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
        body += data
    return out + body


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "Torvane_Uninstall.ico")
    images = [(BIG, 32, png(render(BIG, grid=3)))]
    for bits in (32, 8, 4):
        for size in SIZES:
            pixels = render(size)
            data = dib_32(pixels) if bits == 32 else dib_indexed(pixels, bits)
            images.append((size, bits, data))
    with open(target, "wb") as f:
        f.write(ico(images))


if __name__ == "__main__":
    main()
