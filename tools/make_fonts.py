#!/usr/bin/python3
"""Makes the program's fonts, "Vantelo Sans" Regular and Bold, from Cantarell.

Cantarell (fonts-cantarell) is under the SIL Open Font License 1.1 and declares no reserved
font name, so a renamed copy may be bundled; resources/fonts-LICENSE.txt carries the licence.
Only the names change: family, full name, PostScript name and the SFNT name table.

Runs only with Debian's own python3, the one python3-fontforge binds to:
    /usr/bin/python3 tools/make_fonts.py [--source-dir DIR] [--output-dir DIR]
"""

import argparse
import os

import fontforge

FAMILY = "Vantelo Sans"
STYLES = ("Regular", "Bold")
NOTE = "Vantelo Sans is derived from Cantarell by renaming it."
LANGUAGE = "English (US)"


def rename(font, style):
    postscript = FAMILY.replace(" ", "") + "-" + style
    font.familyname = FAMILY
    font.fullname = FAMILY + " " + style
    font.fontname = postscript
    # Drop every name of the original family, then write ours.
    kept = {"Copyright", "Version", "Designer", "License", "License URL", "Vendor URL",
            "Designer URL"}
    for lang, key, _ in font.sfnt_names:
        if key not in kept:
            font.appendSFNTName(lang, key, None)
    font.appendSFNTName(LANGUAGE, "Family", FAMILY)
    font.appendSFNTName(LANGUAGE, "SubFamily", style)
    font.appendSFNTName(LANGUAGE, "Fullname", FAMILY + " " + style)
    font.appendSFNTName(LANGUAGE, "PostScriptName", postscript)
    font.appendSFNTName(LANGUAGE, "UniqueID", "%s;VANT;%s" % (font.version, postscript))
    font.appendSFNTName(LANGUAGE, "Descriptor", NOTE)
    return postscript


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--source-dir", default="/usr/share/fonts/opentype/cantarell")
    parser.add_argument("--output-dir", default="resources")
    args = parser.parse_args()
    for style in STYLES:
        font = fontforge.open(os.path.join(args.source_dir, "Cantarell-%s.otf" % style))
        postscript = rename(font, style)
        target = os.path.join(args.output_dir, postscript + ".otf")
        font.generate(target)
        font.close()
        print("%s: %s %s" % (target, FAMILY, style))


if __name__ == "__main__":
    main()
