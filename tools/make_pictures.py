#!/usr/bin/env python3
"""make_pictures.py: writes the module's pictures into resources/.

The LED pictures, the toolbox pictures and the About icon are kept here as
ASCII grids, one letter per pixel, so that a change to a picture reads as a
change to the grid. The script turns them into 4-bit .bmp files over the
standard 16-colour palette and one 32 x 32 .ico; the generated files are
committed and are what the build uses, so this runs only when a picture
changes:

    python3 tools/make_pictures.py            # writes resources/*.bmp, *.ico
    python3 tools/make_pictures.py --check    # fails if a file is out of date
"""

import argparse
import os
import struct
import sys

# The standard 16-colour palette, in its usual index order.
PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]

# Colour letters of the grids and their palette indices.
LETTERS = {
    'K': 0,   # black
    'D': 1,   # dark red
    'S': 7,   # silver (light grey)
    'G': 8,   # grey (dark grey)
    'R': 9,   # red
    'W': 15,  # white
}

# ---- The LED pictures: one LED pitch each, with their own dark margin ------

LED_PICTURES = {
    # 4 x 5, silver on grey
    8014: """
        GSSG
        SWSS
        SSSS
        GSSG
        GGGG
    """,
    8020: """
        GKSG
        KWKS
        SKSK
        GSKG
        GGGG
    """,
    # 4 x 5, red on black
    8018: """
        KRRK
        RWRR
        RRRR
        KRRK
        KKKK
    """,
    8019: """
        KDDK
        DWDD
        DDDD
        KDDK
        KKKK
    """,
    # 7 x 8, silver on grey
    8012: """
        GGSSSGG
        GSSSSSG
        SSWWSSS
        SSWSSSS
        SSSSSSS
        GSSSSSG
        GGSSSGG
        GGGGGGG
    """,
    8011: """
        GGKGKGG
        GKGKGKG
        KGGGKGK
        GKGKGKG
        KGKGKGK
        GKGKGKG
        GGKGKGG
        GGGGGGG
    """,
    # 7 x 8, red on black
    8015: """
        KKRRRKK
        KRRRRRK
        RRWWRRR
        RRWRRRR
        RRRRRRR
        KRRRRRK
        KKRRRKK
        KKKKKKK
    """,
    8017: """
        KKDDDKK
        KDDDDDK
        DDWWDDD
        DDWDDDD
        DDDDDDD
        KDDDDDK
        KKDDDKK
        KKKKKKK
    """,
}
# 8016 is carried as a copy of 8018.
LED_PICTURES[8016] = LED_PICTURES[8018]

# ---- The toolbox pictures and the icon --------------------------------------

# The LED grid shown on the toolbox button: 5 x 4 LEDs of 2 x 2 pixels at a
# 3-pixel pitch, some lit (W) and the rest dark (G); '.' keeps the face.
TOOLBOX_LEDS = """
    WW.GG.WW.GG.WW
    WW.GG.WW.GG.WW
    ..............
    GG.WW.GG.WW.GG
    GG.WW.GG.WW.GG
    ..............
    WW.WW.WW.GG.GG
    WW.WW.WW.GG.GG
    ..............
    GG.GG.WW.WW.WW
    GG.GG.WW.WW.WW
"""

# The icon's LED grid: 6 x 5 LEDs, the same look at 32 x 32.
ICON_LEDS = """
    WW.GG.WW.GG.WW.GG
    WW.GG.WW.GG.WW.GG
    .................
    GG.WW.GG.WW.GG.WW
    GG.WW.GG.WW.GG.WW
    .................
    WW.WW.WW.GG.GG.GG
    WW.WW.WW.GG.GG.GG
    .................
    GG.GG.WW.WW.WW.GG
    GG.GG.WW.WW.WW.GG
    .................
    WW.GG.GG.GG.WW.WW
    WW.GG.GG.GG.WW.WW
"""


def parse_grid(text):
    rows = [line.strip() for line in text.strip('\n').splitlines() if line.strip()]
    width = len(rows[0])
    for row in rows:
        if len(row) != width:
            raise SystemExit(f'make_pictures: grid row "{row}" is {len(row)} wide, expected {width}')
        for ch in row:
            if ch not in LETTERS and ch != '.':
                raise SystemExit(f'make_pictures: unknown colour letter "{ch}" in row "{row}"')
    return [list(row) for row in rows]


def filled(width, height, letter):
    return [[letter] * width for _ in range(height)]


def paste(picture, grid, left, top):
    for y, row in enumerate(grid):
        for x, ch in enumerate(row):
            if ch != '.':
                picture[top + y][left + x] = ch


def frame(picture, letter):
    height, width = len(picture), len(picture[0])
    for x in range(width):
        picture[0][x] = picture[height - 1][x] = letter
    for y in range(height):
        picture[y][0] = picture[y][width - 1] = letter


def raised_button(size, leds):
    """Black frame, white top and left edges, grey bottom and right edges,
    silver face with the LED grid in the middle."""
    picture = filled(size, size, 'S')
    for i in range(1, size - 1):
        picture[1][i] = picture[i][1] = 'W'
    for i in range(1, size - 1):
        picture[size - 2][i] = picture[i][size - 2] = 'G'
        picture[size - 3][max(i, 2)] = picture[max(i, 2)][size - 3] = 'G'
    frame(picture, 'K')
    grid = parse_grid(leds)
    paste(picture, grid, (size - len(grid[0])) // 2, (size - len(grid)) // 2)
    return picture


def pressed_button(size, leds, dx, dy):
    """Black frame, grey top and left edges, a face dithered silver and
    white, and the LED grid of the raised button moved by (dx, dy)."""
    picture = [['S' if (x + y) % 2 == 0 else 'W' for x in range(size)] for y in range(size)]
    for i in range(1, size - 1):
        picture[1][i] = picture[i][1] = 'G'
    frame(picture, 'K')
    grid = parse_grid(leds)
    paste(picture, grid, (size - len(grid[0])) // 2 + dx, (size - len(grid)) // 2 + dy)
    return picture


def blank(width, height):
    picture = filled(width, height, 'W')
    frame(picture, 'K')
    return picture


def toolbox_pictures():
    raised = raised_button(28, TOOLBOX_LEDS)
    return {
        8000: raised,
        8001: pressed_button(28, TOOLBOX_LEDS, 2, 3),
        8003: blank(28, 28),
        8006: blank(28, 22),
        8007: blank(28, 22),
        8008: blank(28, 28),
        8009: pressed_button(28, TOOLBOX_LEDS, 2, 4),
        8010: raised,
    }


# ---- Writers ------------------------------------------------------------------


def dib_rows(picture):
    """4-bit pixel rows, bottom-up, each padded to 4 bytes."""
    width = len(picture[0])
    stride = ((width * 4 + 31) // 32) * 4
    out = bytearray()
    for row in reversed(picture):
        line = bytearray(stride)
        for x, ch in enumerate(row):
            index = LETTERS[ch]
            if x % 2 == 0:
                line[x // 2] |= index << 4
            else:
                line[x // 2] |= index
        out += line
    return bytes(out)


def colour_table():
    return b''.join(struct.pack('<BBBB', b, g, r, 0) for (r, g, b) in PALETTE)


def info_header(width, height, image_bytes):
    # BITMAPINFOHEADER: 4 bits per pixel, no compression, 16 colours used.
    return struct.pack('<IiiHHIIiiII', 40, width, height, 1, 4, 0, image_bytes, 0, 0, 16, 16)


def bmp_bytes(picture):
    width, height = len(picture[0]), len(picture)
    pixels = dib_rows(picture)
    dib = info_header(width, height, len(pixels)) + colour_table() + pixels
    offset = 14 + 40 + 64
    return b'BM' + struct.pack('<IHHI', 14 + len(dib), 0, 0, offset) + dib


def ico_bytes(picture):
    width, height = len(picture[0]), len(picture)
    pixels = dib_rows(picture)
    mask_stride = ((width + 31) // 32) * 4
    mask = bytes(mask_stride * height)  # all zero: every pixel opaque
    image = info_header(width, height * 2, len(pixels) + len(mask)) + colour_table() + pixels + mask
    directory = struct.pack('<HHH', 0, 1, 1)
    entry = struct.pack('<BBBBHHII', width, height, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def outputs():
    files = {}
    for number, grid in LED_PICTURES.items():
        files[f'led{number}.bmp'] = bmp_bytes(parse_grid(grid))
    for number, picture in toolbox_pictures().items():
        files[f'toolbox{number}.bmp'] = bmp_bytes(picture)
    files['about.ico'] = ico_bytes(raised_button(32, ICON_LEDS))
    return files


def main():
    parser = argparse.ArgumentParser(description='Write the module pictures from their grids.')
    parser.add_argument('--out', default=os.path.join(os.path.dirname(__file__), '..', 'resources'))
    parser.add_argument('--check', action='store_true', help='only check that the files are up to date')
    args = parser.parse_args()
    stale = []
    for name, data in sorted(outputs().items()):
        path = os.path.join(args.out, name)
        if args.check:
            try:
                with open(path, 'rb') as f:
                    if f.read() != data:
                        stale.append(path)
            except OSError:
                stale.append(path)
        else:
            with open(path, 'wb') as f:
                f.write(data)
    if stale:
        for path in stale:
            print(f'make_pictures: {path} is out of date; run tools/make_pictures.py', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
