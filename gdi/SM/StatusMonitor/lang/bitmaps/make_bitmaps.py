#!/usr/bin/env python3
"""Writes the status dialogs' bitmaps (24-bit BMP files) into this folder.

Buttons have rounded corners in magenta, the colour their top-left pixel gives as transparent.
Run it again after changing a picture here; the .bmp files are kept in the repository.
"""
import os
import struct

MAGENTA = (255, 0, 255)

# 5 x 7 glyphs for the button labels.
GLYPHS = {
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "K": ["10001", "10010", "10100", "11000", "10100", "10010", "10001"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "_": ["00000", "00000", "00000", "00000", "00000", "00000", "11111"],
}


def write_bmp(path, width, height, pixel):
    row_bytes = (width * 3 + 3) & ~3
    data = bytearray()
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (row_bytes - len(row))
        data += row
    header = struct.pack("<2sIHHI", b"BM", 14 + 40 + len(data), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + data)


def button(path, width, height, face, edge, ink, label, scale):
    lw = len(label) * 6 * scale - scale
    lx, ly = (width - lw) // 2, (height - 7 * scale) // 2

    def pixel(x, y):
        # Corners of radius 3 are transparent.
        for cx, cy in ((3, 3), (width - 4, 3), (3, height - 4), (width - 4, height - 4)):
            inx = (x < 3 and cx == 3) or (x > width - 4 and cx == width - 4)
            iny = (y < 3 and cy == 3) or (y > height - 4 and cy == height - 4)
            if inx and iny and (x - cx) ** 2 + (y - cy) ** 2 > 9:
                return MAGENTA
        if x in (0, width - 1) or y in (0, height - 1) or (x - 3) ** 2 + (y - 3) ** 2 == 9:
            return edge
        gx, gy = (x - lx) // scale, (y - ly) // scale
        if x >= lx and y >= ly and gy < 7:
            i, col = divmod(gx, 6)
            if i < len(label) and col < 5 and GLYPHS[label[i]][gy][col] == "1":
                return ink
        return face

    write_bmp(path, width, height, pixel)


def background(path, width, height):
    def pixel(x, y):
        t = y / (height - 1)
        return (int(250 - 40 * t), int(252 - 28 * t), 255)

    write_bmp(path, width, height, pixel)


def popup_background(path, width, height):
    # The pop-up's body: a darker band at the top behind the printer's name, then a light
    # gradient behind the texts and the animation.
    def pixel(x, y):
        if y < height // 8:
            return (175, 200, 240)
        t = y / (height - 1)
        return (int(248 - 30 * t), int(250 - 22 * t), 255)

    write_bmp(path, width, height, pixel)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = lambda n: os.path.join(here, n)
    background(out("background139.bmp"), 32, 64)
    # The OK buttons: normal, hover, pressed.
    button(out("ok140.bmp"), 75, 23, (225, 232, 245), (70, 95, 150), (20, 40, 90), "OK", 2)
    button(out("ok141.bmp"), 75, 23, (200, 220, 255), (40, 80, 170), (10, 30, 120), "OK", 2)
    button(out("ok142.bmp"), 75, 23, (150, 175, 225), (30, 50, 110), (255, 255, 255), "OK", 2)
    # The close buttons of the device-information box (normal, pressed and hover) and of the
    # about box (normal, pressed and hover).
    button(out("close145.bmp"), 21, 21, (225, 232, 245), (70, 95, 150), (20, 40, 90), "X", 1)
    button(out("close144.bmp"), 21, 21, (200, 60, 60), (130, 30, 30), (255, 255, 255), "X", 1)
    button(out("close158.bmp"), 21, 21, (235, 235, 235), (110, 110, 110), (60, 60, 60), "X", 1)
    button(out("close157.bmp"), 21, 21, (200, 60, 60), (130, 30, 30), (255, 255, 255), "X", 1)
    # The pop-up: its background, its OK button that closes it (normal, hover, pressed) and its
    # minimise button (normal, pressed and hover).
    popup_background(out("popup143.bmp"), 32, 64)
    button(out("ok135.bmp"), 75, 23, (225, 232, 245), (70, 95, 150), (20, 40, 90), "OK", 2)
    button(out("ok136.bmp"), 75, 23, (200, 220, 255), (40, 80, 170), (10, 30, 120), "OK", 2)
    button(out("ok137.bmp"), 75, 23, (150, 175, 225), (30, 50, 110), (255, 255, 255), "OK", 2)
    button(out("minimise147.bmp"), 21, 21, (225, 232, 245), (70, 95, 150), (20, 40, 90), "_", 1)
    button(out("minimise146.bmp"), 21, 21, (150, 175, 225), (30, 50, 110), (255, 255, 255), "_", 1)


if __name__ == "__main__":
    main()
