#!/usr/bin/python3
"""Prints the palette indexes of a palette PNG, top row first, one byte a
pixel, as a client that reads the screen image would see them.

    screen_pens.py IMAGE
"""
import sys

from PIL import Image


def main():
    image = Image.open(sys.argv[1])
    if image.mode != "P":
        sys.exit("not a palette image: " + image.mode)
    sys.stdout.buffer.write(bytes(image.getdata()))


if __name__ == "__main__":
    main()
