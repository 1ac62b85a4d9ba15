#!/usr/bin/env python3
"""Draws web/logo.png, the radar mark: a purple disc with range rings, a
cross-hair, a gold sweep wedge and a gold blip. 512x512 RGBA, written with
zlib alone so it needs nothing beyond Python."""
import math
import struct
import sys
import zlib

SIZE = 512
PURPLE = (74, 35, 120)
RING = (150, 120, 200)
GOLD = (232, 176, 38)
C = SIZE / 2


def blend(dst, src, a):
    return tuple(d * (1 - a) + s * a for d, s in zip(dst, src))


def shade(x, y):
    """Colour and opacity of one sample point."""
    dx, dy = x - C, y - C
    r = math.hypot(dx, dy)
    if r > 250:
        return (0, 0, 0), 0.0
    col = blend(PURPLE, (40, 16, 72), r / 250)
    ang = (math.degrees(math.atan2(-dy, dx)) + 360) % 360
    # The sweep: a wedge fading behind its leading edge at 50 degrees.
    lag = (ang - 50) % 360
    if lag < 70 and r < 236:
        col = blend(col, GOLD, 0.55 * (1 - lag / 70))
    for ring in (78, 157, 236):
        if abs(r - ring) < 3.5:
            col = blend(col, RING, 0.9)
    if (abs(dx) < 2.5 or abs(dy) < 2.5) and r < 236:
        col = blend(col, RING, 0.7)
    if abs(r - 246) < 4:
        col = GOLD
    bx, by = C + 120 * math.cos(math.radians(40)), C - 120 * math.sin(math.radians(40))
    if math.hypot(x - bx, y - by) < 16:
        col = (255, 230, 150)
    return col, 1.0


def main(out):
    rows = []
    offsets = [(0.25, 0.25), (0.75, 0.25), (0.25, 0.75), (0.75, 0.75)]
    for y in range(SIZE):
        row = bytearray([0])
        for x in range(SIZE):
            acc = [0.0, 0.0, 0.0, 0.0]
            for ox, oy in offsets:
                (r, g, b), a = shade(x + ox, y + oy)
                acc[0] += r * a
                acc[1] += g * a
                acc[2] += b * a
                acc[3] += a
            alpha = acc[3] / 4
            if alpha > 0:
                row += bytes(int(min(255, v / acc[3] + 0.5)) for v in acc[:3])
            else:
                row += b"\0\0\0"
            row.append(int(alpha * 255 + 0.5))
        rows.append(bytes(row))

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data +
                struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(out, "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "web/logo.png")
