#!/usr/bin/env python3
"""Builds the viewer's 32 x 32, 16-colour icon from its text picture.

Each character of z5icon.txt is one pixel: a hexadecimal digit picks a colour of the standard
16-colour palette below, '.' is transparent. Usage: make_icon.py PICTURE.txt OUT.ico
"""
import struct
import sys

PALETTE = [
    (0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0),
    (0, 0, 128), (128, 0, 128), (0, 128, 128), (192, 192, 192),
    (128, 128, 128), (255, 0, 0), (0, 255, 0), (255, 255, 0),
    (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255),
]
SIZE = 32


def read_picture(path):
    with open(path, encoding="ascii") as f:
        rows = [line.rstrip("\n") for line in f if line.strip()]
    if len(rows) != SIZE or any(len(r) != SIZE for r in rows):
        sys.exit(f"{path}: the picture must be {SIZE} lines of {SIZE} characters")
    for r in rows:
        for c in r:
            if c != "." and c.upper() not in "0123456789ABCDEF":
                sys.exit(f"{path}: unknown pixel {c!r}")
    return rows


def icon_bytes(rows):
    colour_rows = []
    mask_rows = []
    for r in reversed(rows):  # icon bitmaps are stored bottom-up
        nibbles = [0 if c == "." else int(c, 16) for c in r]
        colour_rows.append(bytes((nibbles[i] << 4) | nibbles[i + 1] for i in range(0, SIZE, 2)))
        bits = 0
        for c in r:
            bits = (bits << 1) | (1 if c == "." else 0)
        mask_rows.append(bits.to_bytes(SIZE // 8, "big"))
    colours = b"".join(colour_rows)
    mask = b"".join(mask_rows)
    palette = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    # Height counts the colour and mask halves together.
    info = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 4, 0, len(colours) + len(mask), 0, 0, 16, 0)
    image = info + palette + colours + mask
    directory = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 16, 0, 1, 4, len(image), 6 + 16)
    return directory + entry + image


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: make_icon.py PICTURE.txt OUT.ico")
    data = icon_bytes(read_picture(sys.argv[1]))
    with open(sys.argv[2], "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
