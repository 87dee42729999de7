#!/usr/bin/env python3
"""Writes the status dialogs' bitmaps (24-bit BMP files) and the monitor's icon into this folder.

Buttons have rounded corners in magenta, the colour their top-left pixel gives as transparent.
Run it again after changing a picture here; the .bmp files are kept in the repository.

The buttons that show a word are drawn here in English. Each translation holds its own pictures
of them in its folder (fr/, ar/): the English faces with the language's word, which pixel glyphs
cannot give (Arabic is joined and shaped, and read right to left). They are drawn through the
platform's own text calls by the host tool buttonlabels from the list labels.txt; after changing
an English button or a word, run from the top of the source tree, with a build in build/asan:

    build/asan/bin/buttonlabels gdi/SM/StatusMonitor/lang/bitmaps gdi/SM/StatusMonitor/lang/bitmaps/labels.txt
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


# Larger glyphs for the labels of the 75 x 23 buttons, one pixel a stroke as the dialog font
# draws its capitals.
LARGE_GLYPHS = {
    "O": ["0011100", "0100010", "1000001", "1000001", "1000001", "1000001", "1000001", "0100010", "0011100"],
    "K": ["100001", "100010", "100100", "101000", "110000", "101000", "100100", "100010", "100001"],
}


def button(path, width, height, face, edge, ink, label, large):
    """A button with corners of radius 3 (transparent beyond the arc) and a label in the middle."""
    glyphs = LARGE_GLYPHS if large else GLYPHS
    rows = len(glyphs[label[0]])
    widths = [len(glyphs[c][0]) for c in label]
    gap = 2 if large else 1
    lw = sum(widths) + gap * (len(label) - 1)
    lx, ly = (width - lw) // 2, (height - rows) // 2
    starts = [lx + sum(widths[:i]) + gap * i for i in range(len(label))]

    def pixel(x, y):
        # The four corners alike: beyond the arc transparent, on it the edge colour.
        cx = 3 if x < 3 else width - 4 if x > width - 4 else None
        cy = 3 if y < 3 else height - 4 if y > height - 4 else None
        if cx is not None and cy is not None:
            d2 = (x - cx) ** 2 + (y - cy) ** 2
            if d2 > 12:
                return MAGENTA
            if d2 >= 7:
                return edge
            return face
        if x in (0, width - 1) or y in (0, height - 1):
            return edge
        for i, c in enumerate(label):
            gx, gy = x - starts[i], y - ly
            if 0 <= gy < rows and 0 <= gx < widths[i] and glyphs[c][gy][gx] == "1":
                return ink
        return face

    write_bmp(path, width, height, pixel)


# A picture button's faces (face, edge and ink colours): normal, hover and pressed.
THREE_STATES = (
    ((225, 232, 245), (70, 95, 150), (20, 40, 90)),
    ((200, 220, 255), (40, 80, 170), (10, 30, 120)),
    ((150, 175, 225), (30, 50, 110), (255, 255, 255)),
)


def three_states(out, names, label, large):
    """A 75 x 23 button in its normal, hover and pressed faces, one file each."""
    for name, (face, edge, ink) in zip(names, THREE_STATES):
        button(out(name), 75, 23, face, edge, ink, label, large)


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
    three_states(out, ("ok140.bmp", "ok141.bmp", "ok142.bmp"), "OK", True)
    # The close buttons of the device-information box (normal, pressed and hover) and of the
    # about box (normal, pressed and hover).
    button(out("close145.bmp"), 21, 21, (225, 232, 245), (70, 95, 150), (20, 40, 90), "X", False)
    button(out("close144.bmp"), 21, 21, (200, 60, 60), (130, 30, 30), (255, 255, 255), "X", False)
    button(out("close158.bmp"), 21, 21, (235, 235, 235), (110, 110, 110), (60, 60, 60), "X", False)
    button(out("close157.bmp"), 21, 21, (200, 60, 60), (130, 30, 30), (255, 255, 255), "X", False)
    # The pop-up: its background, its OK button that closes it (normal, hover, pressed) and its
    # minimise button (normal, pressed and hover).
    popup_background(out("popup143.bmp"), 32, 64)
    button(out("ok135.bmp"), 75, 23, (225, 232, 245), (70, 95, 150), (20, 40, 90), "OK", True)
    button(out("ok136.bmp"), 75, 23, (200, 220, 255), (40, 80, 170), (10, 30, 120), "OK", True)
    button(out("ok137.bmp"), 75, 23, (150, 175, 225), (30, 50, 110), (255, 255, 255), "OK", True)
    button(out("minimise147.bmp"), 21, 21, (225, 232, 245), (70, 95, 150), (20, 40, 90), "_", False)
    button(out("minimise146.bmp"), 21, 21, (150, 175, 225), (30, 50, 110), (255, 255, 255), "_", False)
    # The monitor's window: its background, and its about button (normal, hover, pressed) and
    # hide button (normal, hover, pressed); its close button shares 157 and 158.
    background(out("background131.bmp"), 32, 64, (245, 248, 252), (200, 212, 232))
    three_states(out, ("about132.bmp", "about133.bmp", "about134.bmp"), "ABOUT", False)
    three_states(out, ("hide152.bmp", "hide153.bmp", "hide154.bmp"), "HIDE", False)
    icon(out("monitor128.ico"), (32, 16))


if __name__ == "__main__":
    main()
