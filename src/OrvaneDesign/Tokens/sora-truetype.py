#!/usr/bin/python3
"""Rewrites one Sora face from its PostScript (CFF) outlines into TrueType
outlines, keeping every other table.

Qt's FreeType engine darkens the stems of CFF faces and then blends them in
linear light: dark text on a light page comes out a weight thinner, light
text on a dark page a weight heavier, so one heading would read regular in
one scheme and bold in the other. TrueType outlines are blended like the
platform's own text and read at one weight in both.

usage: sora-truetype.py INPUT.otf OUTPUT.ttf
"""

import sys

from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

# Quadratic curves within a thousandth of the em of the cubic ones.
MAX_ERROR = 1.0


def quadratic_glyphs(glyph_set):
    glyphs = {}
    for name in glyph_set.keys():
        pen = TTGlyphPen(glyph_set)
        # TrueType contours run the other way round from PostScript ones.
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyphs[name] = pen.glyph()
    return glyphs


def to_truetype(font):
    if font.sfntVersion != "OTTO" or "CFF " not in font:
        raise SystemExit("not a CFF-flavoured OpenType font")
    order = font.getGlyphOrder()
    font["loca"] = newTable("loca")
    glyf = font["glyf"] = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = quadratic_glyphs(font.getGlyphSet())
    del font["CFF "]
    if "VORG" in font:
        del font["VORG"]
    glyf.compile(font)

    hmtx = font["hmtx"]
    for name, glyph in glyf.glyphs.items():
        if hasattr(glyph, "xMin"):
            hmtx[name] = (hmtx[name][0], glyph.xMin)

    maxp = font["maxp"] = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.maxZones = 1
    maxp.maxTwilightPoints = 0
    maxp.maxStorage = 0
    maxp.maxFunctionDefs = 0
    maxp.maxInstructionDefs = 0
    maxp.maxStackElements = 0
    maxp.maxSizeOfInstructions = 0
    maxp.maxComponentElements = max(
        (len(getattr(glyph, "components", [])) for glyph in glyf.glyphs.values()), default=0)
    maxp.compile(font)

    post = font["post"]
    post.formatType = 2.0
    post.extraNames = []
    post.mapping = {}
    post.glyphOrder = order
    try:
        post.compile(font)
    except OverflowError:
        post.formatType = 3.0

    font.sfntVersion = "\000\001\000\000"


FAMILY = "Orvane Sora"
POSTSCRIPT_FAMILY = "OrvaneSora"

WEIGHT_CLASSES = {
    "Thin": 100, "ExtraLight": 200, "Light": 300, "Regular": 400,
    "Medium": 500, "SemiBold": 600, "Bold": 700, "ExtraBold": 800,
}


def rename(font):
    names = font["name"]
    style = names.getDebugName(17) or names.getDebugName(2)
    for record in names.names:
        text = record.toUnicode()
        if record.nameID in (1, 4, 16):
            text = text.replace("Sora", FAMILY, 1)
        elif record.nameID in (3, 6):
            text = text.replace("Sora-", POSTSCRIPT_FAMILY + "-")
        else:
            continue
        record.string = text
    if style in WEIGHT_CLASSES:
        font["OS/2"].usWeightClass = WEIGHT_CLASSES[style]


def main():
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    font = TTFont(sys.argv[1])
    to_truetype(font)
    rename(font)
    font.save(sys.argv[2])


if __name__ == "__main__":
    main()
