#!/usr/bin/env python3
"""Draws the plug-in's artwork into resources/.

Run from anywhere: python3 resources/tools/make_artwork.py
The outputs are committed, so the build never runs this script. It needs only the
Python standard library, so every file comes out the same on every machine.

Icons are written as filled outlines only, because the widgets reduce each icon to
the outline path of the whole drawing and fill it with their own colours under the
non-zero winding rule: every solid shape therefore turns the same way (clockwise on
screen) and every hole the other way, so overlapping parts merge instead of cancelling.
"""
import math
import os
import random
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.dirname(HERE)

WINDOW = (0x0F, 0x10, 0x13)
ACCENT = (0xB3, 0xD0, 0xE4)
GREY = (0x94, 0xA1, 0xAD)

# ---------------------------------------------------------------------------
# geometry


def signed_area(pts):
    a = 0.0
    for i in range(len(pts)):
        x0, y0 = pts[i]
        x1, y1 = pts[(i + 1) % len(pts)]
        a += x0 * y1 - x1 * y0
    return a * 0.5


def oriented(pts, solid=True):
    # y grows downwards, so a positive shoelace area is clockwise on screen
    if (signed_area(pts) > 0) != solid:
        pts = list(reversed(pts))
    return pts


def fmt(v):
    s = ("%.2f" % v).rstrip("0").rstrip(".")
    return "0" if s in ("-0", "") else s


def poly_d(pts, solid=True):
    pts = oriented(pts, solid)
    return "M" + " L".join("%s %s" % (fmt(x), fmt(y)) for x, y in pts) + " Z"


def arc_points(cx, cy, rx, ry, a0, a1, steps):
    # angles in degrees, 0 = up, clockwise
    out = []
    for i in range(steps + 1):
        a = math.radians(a0 + (a1 - a0) * i / steps)
        out.append((cx + rx * math.sin(a), cy - ry * math.cos(a)))
    return out


def disc(cx, cy, r, solid=True, steps=40):
    return poly_d(arc_points(cx, cy, r, r, 0, 360, steps)[:-1], solid)


def ring(cx, cy, r_outer, r_inner):
    return disc(cx, cy, r_outer) + " " + disc(cx, cy, r_inner, solid=False)


def round_rect(x, y, w, h, r, steps=6):
    pts = []
    pts += arc_points(x + w - r, y + r, r, r, 0, 90, steps)
    pts += arc_points(x + w - r, y + h - r, r, r, 90, 180, steps)
    pts += arc_points(x + r, y + h - r, r, r, 180, 270, steps)
    pts += arc_points(x + r, y + r, r, r, 270, 360, steps)
    return poly_d(pts)


def thick_curve(centre, width, round_caps=True):
    """Outline of a stroke along a polyline, with round caps when asked."""
    h = width * 0.5
    left, right = [], []
    n = len(centre)
    for i in range(n):
        x0, y0 = centre[max(i - 1, 0)]
        x1, y1 = centre[min(i + 1, n - 1)]
        dx, dy = x1 - x0, y1 - y0
        ln = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / ln, dx / ln
        x, y = centre[i]
        left.append((x + nx * h, y + ny * h))
        right.append((x - nx * h, y - ny * h))
    d = poly_d(left + list(reversed(right)))
    if round_caps:
        d += " " + disc(centre[0][0], centre[0][1], h, steps=24)
        d += " " + disc(centre[-1][0], centre[-1][1], h, steps=24)
    return d


def capsule(p, q, width):
    return thick_curve([p, q], width)


def polyline(points, width):
    """A stroke with round caps and joins: one capsule per segment, merged by the fill rule."""
    return " ".join(capsule(points[i], points[i + 1], width) for i in range(len(points) - 1))


def slanted_bar(x_top, x_bottom, y_top, y_bottom, bar):
    """A letter stroke whose ends are cut level with the cap and base lines."""
    return poly_d([(x_top, y_top), (x_top + bar, y_top), (x_bottom + bar, y_bottom), (x_bottom, y_bottom)])


# ---------------------------------------------------------------------------
# files


def write(name, text):
    with open(os.path.join(OUT, name), "w", newline="\n") as f:
        f.write(text)


def svg(w, h, body):
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" fill="none">\n'
            '%s\n</svg>\n' % (w, h, w, h, body))


def path_el(d, fill, opacity=None, extra=""):
    op = ' fill-opacity="%s"' % opacity if opacity is not None else ""
    return '  <path d="%s" fill="%s"%s%s/>' % (d, fill, op, extra)


def icon(name, w, h, parts):
    """parts: list of (d, colour, opacity or None)."""
    body = "\n".join(path_el(d, c, o) for d, c, o in parts)
    write(name, svg(w, h, body))


def make_icons():
    white = "#FFFFFF"
    grey = "#94A1AD"
    accent = "#B3D0E4"
    dark = "#0F1013"

    # preset stepping chevrons
    icon("iconNext.svg", 17, 16, [(polyline([(6.5, 3.0), (11.5, 8.0), (6.5, 13.0)], 2.2), grey, None)])
    icon("iconPrevious.svg", 17, 16, [(polyline([(10.5, 3.0), (5.5, 8.0), (10.5, 13.0)], 2.2), grey, None)])

    # pad captions: letters with ends cut level, like a condensed grotesque
    bar = 3.2
    x_letter = " ".join([slanted_bar(2.0, 15.0 - bar, 2.0, 19.0, bar),
                         slanted_bar(15.0 - bar, 2.0, 2.0, 19.0, bar)])
    icon("iconX.svg", 17, 21, [(x_letter, white, None)])
    y_letter = " ".join([slanted_bar(2.0, 9.0 - bar / 2, 2.0, 11.0, bar),
                         slanted_bar(16.0 - bar, 9.0 - bar / 2, 2.0, 11.0, bar),
                         poly_d([(9.0 - bar / 2, 10.5), (9.0 + bar / 2, 10.5), (9.0 + bar / 2, 19.0), (9.0 - bar / 2, 19.0)])])
    icon("iconY.svg", 18, 21, [(y_letter, white, None)])

    # main menu: three rounded bars
    icon("MenuButton.svg", 13, 14, [(" ".join(round_rect(0.5, y, 12.0, 2.0, 1.0) for y in (2.5, 6.0, 9.5)), white, None)])

    # octave selector: the played note as a dot, arrows for the octaves added to it
    def arrow(x, y_from, y_to, width=2.4, head=4.6):
        direction = 1 if y_to > y_from else -1
        return " ".join([capsule((x, y_from), (x, y_to), width),
                         polyline([(x - head, y_to - direction * head), (x, y_to), (x + head, y_to - direction * head)], width)])

    icon("iconOctave1.svg", 25, 25, [(arrow(12.5, 15.0, 3.5), accent, None), (disc(12.5, 20.5, 2.6), accent, "0.4")])
    icon("iconOctave3.svg", 25, 25, [(arrow(12.5, 10.0, 21.5), accent, None), (disc(12.5, 4.5, 2.6), accent, "0.4")])
    icon("iconOctave2.svg", 24, 25, [(arrow(12.0, 8.5, 2.0, head=4.2) + " " + arrow(12.0, 16.5, 23.0, head=4.2), dark, None),
                                     (disc(12.0, 12.5, 2.4), dark, "0.4")])

    # modulation on/off: one period of a sine
    wave = [(9.0 + 22.0 * i / 64, 20.0 - 6.5 * math.sin(2 * math.pi * i / 64)) for i in range(65)]
    icon("iconModOn.svg", 40, 40, [(thick_curve(wave, 3.0), white, None)])

    # modulation speed: a gauge with its needle
    gauge = arc_points(20.0, 23.0, 12.0, 12.0, -125.0, 125.0, 60)
    needle_tip = (20.0 + 9.5 * math.sin(math.radians(48)), 23.0 - 9.5 * math.cos(math.radians(48)))
    icon("iconModRate.svg", 40, 40, [(thick_curve(gauge, 2.4), white, "0.4"),
                                     (capsule((20.0, 23.0), needle_tip, 2.6) + " " + disc(20.0, 23.0, 3.2), white, None)])

    # playback direction: forwards over backwards
    fwd = " ".join([capsule((9.0, 15.0), (31.0, 15.0), 2.6), polyline([(26.0, 10.0), (31.0, 15.0), (26.0, 20.0)], 2.6)])
    bwd = " ".join([capsule((9.0, 25.5), (31.0, 25.5), 2.6), polyline([(14.0, 20.5), (9.0, 25.5), (14.0, 30.5)], 2.6)])
    icon("iconModDirection.svg", 40, 40, [(fwd, white, None), (bwd, white, "0.4")])

    # path mode: nodes joined by the path the pad point follows
    nodes = [(9.0, 28.0), (17.0, 13.0), (25.0, 25.0), (31.5, 11.0)]
    links = " ".join(capsule(nodes[i], nodes[i + 1], 2.0) for i in range(len(nodes) - 1))
    dots = " ".join(ring(x, y, 3.8, 1.9) for x, y in nodes)
    icon("iconPlayMode.svg", 40, 40, [(links, white, None), (dots, white, None)])


# ---------------------------------------------------------------------------
# lettering for the logos: a light geometric capital alphabet drawn as strokes
# letters are (relative width, list of polylines in a unit box, y down)


def _ell(cx, cy, rx, ry, a0, a1, n=24):
    return arc_points(cx, cy, rx, ry, a0, a1, n)


GLYPHS = {
    "A": (0.78, [[(0, 1), (0.5, 0), (1, 1)], [(0.2, 0.64), (0.8, 0.64)]]),
    "C": (0.72, [_ell(0.55, 0.5, 0.55, 0.5, 50, -230, 36)]),
    "D": (0.72, [[(0.42, 0), (0, 0), (0, 1), (0.42, 1)] , [(0.42, 1)] + _ell(0.42, 0.5, 0.58, 0.5, 180, 0, 28)[1:]]),
    "E": (0.58, [[(1, 0), (0, 0), (0, 1), (1, 1)], [(0, 0.5), (0.86, 0.5)]]),
    "I": (0.0, [[(0, 0), (0, 1)]]),
    "K": (0.66, [[(0, 0), (0, 1)], [(1, 0), (0, 0.62)], [(0.34, 0.4), (1, 1)]]),
    "L": (0.56, [[(0, 0), (0, 1), (1, 1)]]),
    "N": (0.72, [[(0, 1), (0, 0), (1, 1), (1, 0)]]),
    "R": (0.66, [[(0, 1), (0, 0), (0.6, 0)] + _ell(0.6, 0.27, 0.4, 0.27, 0, 180, 18)[1:] + [(0, 0.54)],
                 [(0.52, 0.54), (1, 1)]]),
    "T": (0.66, [[(0, 0), (1, 0)], [(0.5, 0), (0.5, 1)]]),
    "U": (0.7, [[(0, 0), (0, 0.62)] + _ell(0.5, 0.62, 0.5, 0.38, 270, 90, 24)[1:] + [(1, 0)]]),
    "V": (0.74, [[(0, 0), (0.5, 1), (1, 0)]]),
    "W": (1.08, [[(0, 0), (0.23, 1), (0.5, 0.18), (0.77, 1), (1, 0)]]),
    "X": (0.7, [[(0, 0), (1, 1)], [(1, 0), (0, 1)]]),
    " ": (0.5, []),
}


def word_width(word, cap, tracking):
    w = 0.0
    for i, ch in enumerate(word):
        w += GLYPHS[ch][0] * cap
        if i < len(word) - 1:
            w += tracking
    return w


def lettering(word, x, baseline, cap, tracking):
    d = []
    for ch in word:
        rel, strokes = GLYPHS[ch]
        gw = rel * cap
        for s in strokes:
            pts = [(x + px * gw, baseline - cap + py * cap) for px, py in s]
            d.append("M" + " L".join("%s %s" % (fmt(a), fmt(b)) for a, b in pts))
        x += gw + tracking
    return " ".join(d)


def stroke_el(d, colour, width, opacity=None):
    op = ' stroke-opacity="%s"' % opacity if opacity is not None else ""
    return ('  <path d="%s" fill="none" stroke="%s" stroke-width="%s" stroke-linecap="butt" '
            'stroke-linejoin="round"%s/>' % (d, colour, fmt(width), op))


def crescent(cx, cy, r):
    """The product's mark: a crescent (the lune), a disc with a smaller offset disc taken out."""
    ox, oy, r2 = cx + 0.42 * r, cy - 0.28 * r, 0.82 * r
    d = math.hypot(ox - cx, oy - cy)
    a = (r * r - r2 * r2 + d * d) / (2 * d)
    half = math.sqrt(r * r - a * a)
    ux, uy = (ox - cx) / d, (oy - cy) / d
    bx, by = cx + a * ux, cy + a * uy
    p = (bx - half * uy, by + half * ux)
    q = (bx + half * uy, by - half * ux)

    def angle(pt, c):
        return math.degrees(math.atan2(pt[0] - c[0], -(pt[1] - c[1])))

    def arc_between(c, rad, start, stop, keep):
        # of the two arcs from start to stop, the one whose middle passes keep()
        a0, a1 = angle(start, c), angle(stop, c)
        span = (a1 - a0) % 360
        for lo, hi in ((a0, a0 + span), (a0, a0 + span - 360)):
            mid = math.radians((lo + hi) / 2)
            m = (c[0] + rad * math.sin(mid), c[1] - rad * math.cos(mid))
            if keep(m):
                return arc_points(c[0], c[1], rad, rad, lo, hi, 40)
        raise ValueError("no arc")

    outer = arc_between((cx, cy), r, p, q, lambda m: math.hypot(m[0] - ox, m[1] - oy) > r2)
    inner = arc_between((ox, oy), r2, q, p, lambda m: math.hypot(m[0] - cx, m[1] - cy) < r)
    return poly_d(outer + inner[1:-1])


def make_logos():
    grey = "#94A1AD"
    accent = "#B3D0E4"

    def product(w, h, s):
        # designed at 98 x 26 and scaled by s, centred in w x h
        ox = (w - 98 * s) / 2
        oy = (h - 26 * s) / 2
        mark = crescent(ox + 12.0 * s, oy + 13.0 * s, 10.0 * s)
        star = disc(ox + 17.5 * s, oy + 9.5 * s, 1.2 * s, steps=16)
        cap = 8.0 * s
        track = 3.1 * s
        x0 = ox + 30.0 * s
        top = lettering("VEXLUNE", x0, oy + 11.0 * s, cap, track)
        bottom_track = (word_width("VEXLUNE", cap, track) - word_width("KELDRIN", cap, 0)) / 6
        bottom = lettering("KELDRIN", x0, oy + 23.0 * s, cap, bottom_track)
        body = "\n".join([path_el(mark, accent), path_el(star, accent, "0.6"),
                          stroke_el(top, grey, 1.35 * s), stroke_el(bottom, accent, 1.35 * s)])
        return svg(w, h, body)

    write("ProductLogo.svg", product(98, 26, 1.0))
    write("ProductLogo_Large.svg", product(179, 51, min(179 / 98, 51 / 26)))

    def maker(w, h, colour, opacity):
        s = min(w / 95.0, h / 23.0)
        ox = (w - 95 * s) / 2
        oy = (h - 23 * s) / 2
        # the mark: a peak mirrored in still water
        peak = poly_d([(ox + 2.0 * s, oy + 13.0 * s), (ox + 10.0 * s, oy + 2.5 * s), (ox + 18.0 * s, oy + 13.0 * s)])
        water = " ".join([capsule((ox + 3.0 * s, oy + 16.5 * s), (ox + 17.0 * s, oy + 16.5 * s), 1.3 * s),
                          capsule((ox + 6.0 * s, oy + 20.0 * s), (ox + 14.0 * s, oy + 20.0 * s), 1.3 * s)])
        cap = 9.0 * s
        words = lettering("TARNWICK", ox + 26.0 * s, oy + 16.0 * s, cap, 3.0 * s)
        body = "\n".join([path_el(peak + " " + water, colour, opacity),
                          stroke_el(words, colour, 1.5 * s, opacity)])
        return svg(w, h, body)

    write("TW_logo.svg", maker(95, 23, "#FFFFFF", "0.1"))
    write("TW_logo_opaque.svg", maker(138, 32, "#94A1AD", None))


def make_texture():
    """Fine contour lines for the pad: gently drifting, never crossing."""
    w, h = 1344, 766
    rnd = random.Random(7)
    waves = [(rnd.uniform(0.6, 1.6), rnd.uniform(0, 2 * math.pi), rnd.uniform(5, 13)) for _ in range(3)]
    lines = []
    spacing = 19.0
    y0 = 8.0
    k = 0
    while y0 <= h - 8.0:
        # calmer towards the top and bottom edges, so no line leaves the canvas
        calm = min(1.0, min(y0, h - y0) / 50.0)
        pts = []
        for i in range(57):
            x = w * i / 56
            u = x / w
            offset = sum(a * math.sin(2 * math.pi * f * u + ph + 0.035 * k * f) for f, ph, a in waves)
            pts.append((x, y0 + calm * offset * (0.6 + 0.4 * math.sin(0.11 * k))))
        lines.append("M" + " L".join("%s %s" % (fmt(x), fmt(y)) for x, y in pts))
        y0 += spacing
        k += 1
    # an invisible frame makes the drawing's bounds the whole canvas, so it stretches over the pad evenly
    body = ('  <rect x="0" y="0" width="%d" height="%d" fill="none"/>\n'
            '  <path d="%s" stroke="#B3D0E4" stroke-opacity="0.1" stroke-width="1"/>' % (w, h, " ".join(lines)))
    write("xy_texture.svg", svg(w, h, body))


# ---------------------------------------------------------------------------
# PNG


def write_png(name, w, h, pixel):
    raw = bytearray()
    for y in range(h):
        raw.append(0)
        for x in range(w):
            raw.extend(pixel(x, y))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(png)


def smoothstep(e0, e1, x):
    t = min(max((x - e0) / (e1 - e0), 0.0), 1.0)
    return t * t * (3 - 2 * t)


def make_background():
    w, h = 501, 685
    rnd = random.Random(1013)
    # strips of the window at 500 x 685: header 70, pad 361, gap 1, parameters 203, bottom 50
    header_end, pad_end, params_start, bottom_start = 70, 431, 432, 635

    def pixel(x, y):
        r, g, b = (float(c) for c in WINDOW)
        # light falls from above: a faint lift towards the top of the window
        lift = 3.0 * (1.0 - y / h) ** 2
        # a cool glow behind the pad
        dx, dy = (x - 250.0) / 300.0, (y - 250.0) / 230.0
        glow = max(0.0, 1.0 - math.hypot(dx, dy)) ** 2 * 0.055
        # vignette
        vx, vy = (x - 250.0) / 250.0, (y - 342.0) / 342.0
        vignette = 1.0 - 0.28 * smoothstep(0.55, 1.45, math.hypot(vx, vy))
        r, g, b = [c + lift for c in (r, g, b)]
        r, g, b = [c + (a - c) * glow for c, a in zip((r, g, b), ACCENT)]
        if y < header_end:
            r, g, b = r + 2.0, g + 2.0, b + 2.5
        elif y >= bottom_start:
            r, g, b = r + 3.0, g + 3.2, b + 3.8
        elif y >= params_start:
            depth = (y - params_start) / (bottom_start - params_start)
            r, g, b = [c - 1.2 * depth for c in (r, g, b)]
        r, g, b = [c * vignette for c in (r, g, b)]
        # hairlines between the strips
        if y == header_end or y == bottom_start:
            r, g, b = [c + (255 - c) * 0.045 for c in (r, g, b)]
        elif y == header_end + 1 or y == bottom_start + 1 or y == pad_end:
            r, g, b = [c * 0.7 for c in (r, g, b)]
        grain = rnd.uniform(-1.4, 1.4)
        return bytes(int(min(max(round(c + grain), 0), 255)) for c in (r, g, b)) + b"\xff"

    write_png("vlx_background.png", w, h, pixel)


def make_knob_shadow():
    size = 102
    cx, cy = 51.0, 53.5   # lit from above, so the shadow falls a little low

    def pixel(x, y):
        d = math.hypot(x + 0.5 - cx, y + 0.5 - cy)
        a = 0.62 * (1.0 - smoothstep(26.0, 50.0, d)) ** 1.6
        return bytes((0, 0, 0, int(round(a * 255))))

    write_png("knob_shadow.png", size, size, pixel)


if __name__ == "__main__":
    make_icons()
    make_logos()
    make_texture()
    make_background()
    make_knob_shadow()
