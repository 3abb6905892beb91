#!/usr/bin/python3
"""Draws the main window's background picture: the Z4 Glint flash unit on a dark backdrop.

665 x 517 pixels, the window's design size. The left column and the top stay dark and calm for
the window's grey and white texts; the strip at the bottom is light for the black status line.
The unit's Settings button is centred on (370, 233), where the window marks it with a red disc.
The picture is drawn at three times the size and scaled down, which smooths every edge.

Needs Debian's python3-pil (apt-get install python3-pil) and the fonts made by make_fonts.sh.
    /usr/bin/python3 tools/make_background.py [--output resources/background.jpg]
"""

import argparse
import math
import os

from PIL import Image, ImageChops, ImageDraw, ImageFilter, ImageFont

WIDTH, HEIGHT = 665, 517
S = 3                                   # drawing scale
SETTINGS_BUTTON = (370, 233)
STATUS_STRIP_TOP = 474
FONT_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources")

# The unit, in design pixels. The 3/4 view shows its back, its right side and the top faces;
# going "into" the picture moves right and up by DEPTH.
DEPTH = (26, -11)
HEAD = (326, 126, 524, 194)             # front face of the flash head, fresnel facing us
NECK = (392, 194, 460, 210)
BODY = (340, 208, 512, 392)             # the body's back panel with display and buttons
FOOT = (392, 392, 460, 404)


def px(*values):
    return [round(v * S) for v in values]


def font(size, bold=False):
    name = "VanteloSans-Bold.otf" if bold else "VanteloSans-Regular.otf"
    return ImageFont.truetype(os.path.join(FONT_DIR, name), round(size * S))


def vertical_gradient(size, top, bottom):
    """An RGB image of the given size fading from colour top to colour bottom."""
    mask = Image.linear_gradient("L").resize(size)
    return Image.composite(Image.new("RGB", size, bottom), Image.new("RGB", size, top), mask)


def backdrop():
    size = (WIDTH * S, HEIGHT * S)
    image = vertical_gradient(size, (34, 38, 45), (20, 22, 27))
    # A soft studio light behind the unit, kept away from the text column on the left.
    light = Image.new("L", size, 0)
    ImageDraw.Draw(light).ellipse(px(300, 120, 620, 420), fill=120)
    light = light.filter(ImageFilter.GaussianBlur(70 * S))
    image = Image.composite(Image.new("RGB", size, (96, 104, 118)), image, light)
    # A faint surface the unit stands on.
    floor = Image.new("L", size, 0)
    ImageDraw.Draw(floor).ellipse(px(330, 396, 560, 420), fill=90)
    floor = floor.filter(ImageFilter.GaussianBlur(14 * S))
    return Image.composite(Image.new("RGB", size, (8, 9, 11)), image, floor)


def status_strip(image):
    draw = ImageDraw.Draw(image)
    strip = vertical_gradient(px(WIDTH, HEIGHT - STATUS_STRIP_TOP), (236, 237, 239), (220, 222, 226))
    image.paste(strip, (0, STATUS_STRIP_TOP * S))
    draw.rectangle(px(0, STATUS_STRIP_TOP - 1, WIDTH, STATUS_STRIP_TOP), fill=(198, 58, 52))


def box(draw, front, top_colour, side_colour, front_colour, radius=6):
    """A box seen from the back-left: right side face, top face, then the rounded front."""
    x0, y0, x1, y1 = front
    dx, dy = DEPTH
    draw.polygon(px(x1 - 2, y0, x1 + dx, y0 + dy, x1 + dx, y1 + dy - 4, x1 - 2, y1), fill=side_colour)
    draw.polygon(px(x0 + 3, y0 + 1, x0 + dx + 3, y0 + dy, x1 + dx, y0 + dy, x1 - 2, y0 + 1),
                 fill=top_colour)
    draw.rounded_rectangle(px(x0, y0, x1, y1), radius=radius * S, fill=front_colour)


def shaded_panel(image, rect, top, bottom, radius):
    """A rounded panel with a vertical gradient, pasted through a rounded mask."""
    x0, y0, x1, y1 = px(*rect)
    panel = vertical_gradient((x1 - x0, y1 - y0), top, bottom)
    mask = Image.new("L", panel.size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, panel.width - 1, panel.height - 1),
                                           radius=radius * S, fill=255)
    image.paste(panel, (x0, y0), mask)


def rim(draw, rect, colour, radius, width=1):
    draw.rounded_rectangle(px(*rect), radius=radius * S, outline=colour, width=round(width * S))


def head(image, draw):
    box(draw, HEAD, (88, 92, 100), (30, 32, 36), (52, 55, 61), radius=8)
    shaded_panel(image, HEAD, (66, 70, 78), (40, 42, 47), 8)
    rim(draw, HEAD, (104, 110, 122), 8)
    fresnel(image, (HEAD[0] + 12, HEAD[1] + 10, HEAD[2] - 12, HEAD[3] - 10))
    # Side badge and a catch light along the top edge.
    x1, y0, _, y1 = HEAD[2], HEAD[1], None, HEAD[3]
    draw.line(px(HEAD[0] + 10, y0 + 1.5, HEAD[2] - 10, y0 + 1.5), fill=(150, 156, 168), width=S)
    draw.text(px(x1 + 5, y0 + 30), "Z4", font=font(11, bold=True), fill=(120, 126, 138))


def fresnel(image, rect):
    """The milky fresnel panel with its horizontal prism ridges."""
    shaded_panel(image, rect, (236, 238, 240), (184, 188, 194), 4)
    x0, y0, x1, y1 = px(*rect)
    draw = ImageDraw.Draw(image)
    for i, y in enumerate(range(y0 + 3 * S, y1 - 2 * S, 3 * S)):
        shade = 206 + (i % 3) * 12
        draw.line((x0 + 3 * S, y, x1 - 3 * S, y), fill=(shade, shade + 2, shade + 6), width=S)
    # A diagonal reflection of the studio light.
    sheen = Image.new("L", image.size, 0)
    ImageDraw.Draw(sheen).polygon((x0 + 30 * S, y0, x0 + 70 * S, y0, x0 + 40 * S, y1,
                                   x0 + 8 * S, y1), fill=70)
    clip = Image.new("L", image.size, 0)
    ImageDraw.Draw(clip).rounded_rectangle((x0, y0, x1, y1), radius=4 * S, fill=255)
    sheen = ImageChops.multiply(sheen.filter(ImageFilter.GaussianBlur(4 * S)), clip)
    image.paste(Image.new("RGB", image.size, (255, 255, 255)), (0, 0), sheen)
    draw.rounded_rectangle((x0, y0, x1, y1), radius=4 * S, outline=(120, 124, 132), width=S)


def neck(draw):
    box(draw, NECK, (70, 74, 82), (26, 28, 31), (40, 42, 47), radius=2)
    # The tilt joint on the side.
    cx, cy = NECK[2] + 12, NECK[1] + 4
    draw.ellipse(px(cx - 7, cy - 7, cx + 7, cy + 7), fill=(58, 62, 70), outline=(96, 102, 112),
                 width=S)


def body(image, draw):
    box(draw, BODY, (80, 84, 92), (28, 30, 34), (46, 49, 55), radius=10)
    shaded_panel(image, BODY, (58, 62, 69), (36, 38, 43), 10)
    rim(draw, BODY, (100, 106, 118), 10)
    inset = (BODY[0] + 8, BODY[1] + 8, BODY[2] - 8, BODY[3] - 8)
    rim(draw, inset, (30, 32, 36), 7)
    display(image, draw, (396, 218, 500, 270))
    settings_and_mode(draw)
    function_keys(draw)
    dial(draw, (452, 334))
    power_switch(draw, (370, 348))
    logo_font = font(8.5, bold=True)
    width = draw.textlength("VANTELO", font=logo_font) / S
    draw.text(px(452 - width / 2, BODY[3] - 22), "VANTELO", font=logo_font, fill=(150, 156, 168))


def display(image, draw, rect):
    draw.rounded_rectangle(px(rect[0] - 3, rect[1] - 3, rect[2] + 3, rect[3] + 3), radius=3 * S,
                           fill=(18, 19, 22))
    shaded_panel(image, rect, (120, 176, 196), (84, 140, 164), 2)
    ink = (18, 36, 48)
    x0, y0 = rect[0] + 5, rect[1] + 3
    draw.text(px(x0, y0), "TTL", font=font(13, bold=True), fill=ink)
    draw.text(px(x0 + 46, y0 + 3), "+0.3", font=font(10, bold=True), fill=ink)
    draw.text(px(x0, y0 + 20), "ZOOM 50mm", font=font(8), fill=ink)
    draw.text(px(x0, y0 + 32), "CH 1   GR A", font=font(8), fill=ink)
    draw.rectangle(px(rect[2] - 16, y0 + 2, rect[2] - 5, y0 + 8), outline=ink, width=S)
    draw.rectangle(px(rect[2] - 14, y0 + 4, rect[2] - 9, y0 + 6), fill=ink)


def round_button(draw, centre, radius, face, label=None, label_colour=(150, 156, 168)):
    cx, cy = centre
    draw.ellipse(px(cx - radius - 1.5, cy - radius - 1.5, cx + radius + 1.5, cy + radius + 1.5),
                 fill=(22, 23, 26))
    draw.ellipse(px(cx - radius, cy - radius, cx + radius, cy + radius), fill=face)
    draw.arc(px(cx - radius + 1.5, cy - radius + 1.5, cx + radius - 1.5, cy + radius - 1.5),
             200, 320, fill=(150, 156, 168), width=S)
    if label:
        text_font = font(6.5, bold=True)
        width = draw.textlength(label, font=text_font) / S
        draw.text(px(cx - width / 2, cy + radius + 3), label, font=text_font, fill=label_colour)


def settings_and_mode(draw):
    round_button(draw, SETTINGS_BUTTON, 9, (78, 82, 90), "SETTINGS")
    round_button(draw, (370, 280), 8, (78, 82, 90), "MODE")


def function_keys(draw):
    for i, label in enumerate(("F1", "F2", "F3")):
        x = 410 + 38 * i
        draw.rounded_rectangle(px(x - 12, 280, x + 12, 290), radius=3 * S, fill=(78, 82, 90),
                               outline=(22, 23, 26), width=S)
        text_font = font(6.5, bold=True)
        width = draw.textlength(label, font=text_font) / S
        draw.text(px(x - width / 2, 293), label, font=text_font, fill=(150, 156, 168))


def dial(draw, centre):
    cx, cy = centre
    draw.ellipse(px(cx - 34, cy - 34, cx + 34, cy + 34), fill=(24, 25, 28))
    draw.ellipse(px(cx - 31, cy - 31, cx + 31, cy + 31), fill=(66, 70, 78),
                 outline=(110, 116, 128), width=S)
    for angle in range(0, 360, 15):
        a = math.radians(angle)
        r0, r1 = 25, 29
        draw.line(px(cx + r0 * math.cos(a), cy + r0 * math.sin(a), cx + r1 * math.cos(a),
                     cy + r1 * math.sin(a)), fill=(44, 46, 52), width=S)
    round_button(draw, centre, 13, (86, 90, 98))
    set_font = font(7.5, bold=True)
    width = draw.textlength("SET", font=set_font) / S
    draw.text(px(cx - width / 2, cy - 5), "SET", font=set_font, fill=(170, 176, 188))


def power_switch(draw, centre):
    cx, cy = centre
    draw.rounded_rectangle(px(cx - 6, cy - 18, cx + 6, cy + 18), radius=5 * S, fill=(22, 23, 26))
    draw.rounded_rectangle(px(cx - 4, cy - 16, cx + 4, cy - 1), radius=3 * S, fill=(96, 100, 110))
    text_font = font(6.5, bold=True)
    width = draw.textlength("POWER", font=text_font) / S
    draw.text(px(cx - width / 2, cy + 21), "POWER", font=text_font, fill=(150, 156, 168))
    # The ready lamp, lit.
    lamp = (cx, cy - 32)
    draw.ellipse(px(lamp[0] - 6, lamp[1] - 6, lamp[0] + 6, lamp[1] + 6), fill=(22, 23, 26))
    draw.ellipse(px(lamp[0] - 4.5, lamp[1] - 4.5, lamp[0] + 4.5, lamp[1] + 4.5),
                 fill=(232, 96, 60))
    draw.ellipse(px(lamp[0] - 2, lamp[1] - 3, lamp[0] + 1, lamp[1]), fill=(255, 190, 160))


def foot(draw):
    box(draw, FOOT, (70, 74, 82), (26, 28, 31), (44, 46, 52), radius=2)
    x0, y0, x1, y1 = FOOT
    draw.rectangle(px(x0 - 8, y1 - 3, x1 + 8, y1), fill=(120, 124, 132))


def unit_shadow(image):
    shadow = Image.new("L", image.size, 0)
    ImageDraw.Draw(shadow).polygon(px(BODY[0] + 10, BODY[3], BODY[2] + DEPTH[0] + 30, BODY[3] - 6,
                                      BODY[2] + DEPTH[0] + 60, BODY[3] + 14, BODY[0] + 30,
                                      BODY[3] + 18), fill=150)
    shadow = shadow.filter(ImageFilter.GaussianBlur(8 * S))
    image.paste(Image.new("RGB", image.size, (6, 7, 8)), (0, 0), shadow)


def draw_picture():
    image = backdrop()
    unit_shadow(image)
    draw = ImageDraw.Draw(image)
    foot(draw)
    body(image, draw)
    neck(draw)
    head(image, draw)
    status_strip(image)
    return image.resize((WIDTH, HEIGHT), Image.LANCZOS)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--output", default="resources/background.jpg")
    args = parser.parse_args()
    image = draw_picture()
    image.save(args.output, "JPEG", quality=92, optimize=True, subsampling=0)
    print("%s: %d x %d" % (args.output, image.width, image.height))


if __name__ == "__main__":
    main()
