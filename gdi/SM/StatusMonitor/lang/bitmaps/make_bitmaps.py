#!/usr/bin/env python3
"""Writes the status dialogs' bitmaps (24-bit BMP files) and the monitor's icon into this folder.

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
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "B": ["11110", "10001", "10001", "11110", "10001", "10001", "11110"],
    "U": ["10001", "10001", "10001", "10001", "10001", "10001", "01110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "H": ["10001", "10001", "10001", "11111", "10001", "10001", "10001"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "E": ["11111", "10000", "10000", "11110", "10000", "10000", "11111"],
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


# A picture button's faces (face, edge and ink colours): normal, hover and pressed.
THREE_STATES = (
    ((225, 232, 245), (70, 95, 150), (20, 40, 90)),
    ((200, 220, 255), (40, 80, 170), (10, 30, 120)),
    ((150, 175, 225), (30, 50, 110), (255, 255, 255)),
)


def three_states(out, names, label, scale):
    """A 75 x 23 button in its normal, hover and pressed faces, one file each."""
    for name, (face, edge, ink) in zip(names, THREE_STATES):
        button(out(name), 75, 23, face, edge, ink, label, scale)


def background(path, width, height, top=(250, 252, 255), bottom=(210, 224, 255)):
    def pixel(x, y):
        t = y / (height - 1)
        return tuple(int(a + (b - a) * t) for a, b in zip(top, bottom))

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


def printer_pixel(x, y, size):
    """The monitor's icon: a printer with a sheet coming out and a green light; None is clear."""
    u = size / 16.0
    fx, fy = x / u, y / u
    if 4 <= fx < 12 and 1 <= fy < 6:
        return (255, 255, 255) if not (fx < 4 + 1 / u or fx >= 12 - 1 / u or fy < 1 + 1 / u) else (90, 90, 90)
    if 1 <= fx < 15 and 6 <= fy < 12:
        if 11 <= fx < 13 and 7 <= fy < 8.5:
            return (40, 200, 60)
        edge = fx < 1 + 1 / u or fx >= 15 - 1 / u or fy < 6 + 1 / u or fy >= 12 - 1 / u
        return (60, 70, 90) if edge else (150, 160, 180)
    if 4 <= fx < 12 and 12 <= fy < 15:
        edge = fx < 4 + 1 / u or fx >= 12 - 1 / u or fy >= 15 - 1 / u
        return (90, 90, 90) if edge else (255, 255, 255)
    return None


def icon(path, sizes):
    """A Windows icon file with one 32-bit image per size (alpha, and the AND mask to match)."""
    images = []
    for size in sizes:
        colour = bytearray()
        mask_row = ((size + 31) // 32) * 4
        mask = bytearray()
        for y in range(size - 1, -1, -1):
            bits = 0
            row_mask = bytearray(mask_row)
            for x in range(size):
                p = printer_pixel(x, y, size)
                if p is None:
                    colour += bytes((0, 0, 0, 0))
                    row_mask[x // 8] |= 0x80 >> (x % 8)
                else:
                    colour += bytes((p[2], p[1], p[0], 255))
            mask += row_mask
        header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
        images.append((size, header + colour + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for size, data in images:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    for _, data in images:
        out += data
    with open(path, "wb") as f:
        f.write(out)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    out = lambda n: os.path.join(here, n)
    background(out("background139.bmp"), 32, 64)
    # The OK buttons.
    three_states(out, ("ok140.bmp", "ok141.bmp", "ok142.bmp"), "OK", 2)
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
    # The monitor's window: its background, and its about button (normal, hover, pressed) and
    # hide button (normal, hover, pressed); its close button shares 157 and 158.
    background(out("background131.bmp"), 32, 64, (245, 248, 252), (200, 212, 232))
    three_states(out, ("about132.bmp", "about133.bmp", "about134.bmp"), "ABOUT", 1)
    three_states(out, ("hide152.bmp", "hide153.bmp", "hide154.bmp"), "HIDE", 1)
    icon(out("monitor128.ico"), (32, 16))


if __name__ == "__main__":
    main()
