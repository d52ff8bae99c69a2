#!/usr/bin/env python3
"""Cuts the window's font out of a CJK font collection: only the glyphs of the program's texts.

The full Noto Sans CJK collection is about 19 MB; opening it for a dozen labels costs the program
several megabytes of memory and a good part of its start-up. The subset holds printable ASCII,
every character of the translation file (Japanese sources and English translations) and every
non-ASCII character of the string literals in the given C++ sources (the texts that are not
translated). What the user types still falls back to the system's fonts.

    make-font-subset.py --collection NotoSansCJK-Regular.ttc --face "Noto Sans CJK JP" \
        --ts translations/WiiTarvo_QZ_en.ts --output WindowFont.otf SOURCE.cpp...

--leave-out CHARS drops characters from the subset, to see that the glyph check catches a text the
font cannot show.
"""
import argparse
import re
import sys
import unicodedata
import xml.etree.ElementTree as ElementTree

from fontTools import subset
from fontTools.ttLib import TTCollection, TTFont

# Not "Noto": that name is Google's trademark, and the subset is a modified version under the OFL.
SUBSET_FAMILY = "WiiTarvo Window Sans"
SUBSET_POSTSCRIPT_NAME = "WiiTarvoWindowSans-Regular"
PRINTABLE_ASCII = "".join(chr(code) for code in range(0x20, 0x7F))
# A C++ string literal, with its escapes; raw strings and prefixes do not occur in the sources.
STRING_LITERAL = re.compile(r'"((?:[^"\\\n]|\\.)*)"')


def translation_texts(ts_path):
    """Every <source> and <translation> text of a Qt translation file, entities resolved."""
    root = ElementTree.parse(ts_path).getroot()
    texts = []
    for message in root.iter("message"):
        for tag in ("source", "translation"):
            element = message.find(tag)
            if element is not None and element.text:
                texts.append(element.text)
    return texts


def literal_texts(source_paths):
    texts = []
    for path in source_paths:
        with open(path, encoding="utf-8") as source:
            texts.extend(STRING_LITERAL.findall(source.read()))
    return texts


def characters_of(texts):
    """Printable ASCII and every character of the texts but line breaks and other controls."""
    wanted = set(PRINTABLE_ASCII)
    for text in texts:
        wanted.update(char for char in text if unicodedata.category(char) != "Cc")
    return wanted


def face_by_name(collection_path, family):
    """The face of the collection whose family name is `family`: the index differs by version."""
    collection = TTCollection(collection_path)
    for face in collection.fonts:
        if face["name"].getDebugName(1) == family:
            return face
    names = [face["name"].getDebugName(1) for face in collection.fonts]
    sys.exit(f"make-font-subset: no face '{family}' in {collection_path}; it has {names}")


def rename(font):
    names = font["name"]
    style = names.getDebugName(2) or "Regular"
    version = names.getDebugName(5) or ""
    for platform, encoding, language in {(r.platformID, r.platEncID, r.langID) for r in names.names}:
        for name_id, value in ((1, SUBSET_FAMILY), (4, f"{SUBSET_FAMILY} {style}"),
                               (3, f"{SUBSET_POSTSCRIPT_NAME};{version}"),
                               (6, SUBSET_POSTSCRIPT_NAME)):
            if names.getName(name_id, platform, encoding, language) is not None:
                names.setName(value, name_id, platform, encoding, language)
    # A CFF font carries its PostScript name in the CFF table as well.
    if "CFF " in font:
        cff = font["CFF "].cff
        cff.fontNames = [SUBSET_POSTSCRIPT_NAME]
        top = cff.topDictIndex[0]
        top.FamilyName = SUBSET_FAMILY
        top.FullName = f"{SUBSET_FAMILY} {style}"


def make_subset(face, characters, output_path):
    options = subset.Options()
    # Copyright, names, version, trademark, licence and its address stay with the glyphs.
    options.name_IDs = [0, 1, 2, 3, 4, 5, 6, 7, 13, 14]
    options.name_languages = ["*"]
    options.notdef_outline = True
    options.drop_tables += ["vhea", "vmtx", "VORG"]  # the window writes horizontally
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[ord(char) for char in characters])
    subsetter.subset(face)
    rename(face)
    face.save(output_path)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--collection", required=True, help="the .ttc (or a single font file)")
    parser.add_argument("--face", required=True, help="family name of the face to cut from")
    parser.add_argument("--ts", required=True, help="the translation file")
    parser.add_argument("--output", required=True)
    parser.add_argument("--leave-out", default="", help="characters to drop")
    parser.add_argument("sources", nargs="*", help="C++ files whose literals the window shows")
    args = parser.parse_args()

    characters = characters_of(translation_texts(args.ts) + literal_texts(args.sources))
    characters -= set(args.leave_out)
    if args.collection.endswith((".ttc", ".otc")):
        face = face_by_name(args.collection, args.face)
    else:
        face = TTFont(args.collection)
    make_subset(face, characters, args.output)
    print(f"make-font-subset: {len(characters)} characters from '{args.face}' -> {args.output}")


if __name__ == "__main__":
    main()
