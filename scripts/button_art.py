#!/usr/bin/env python3
"""Writes the button pictures of the binding editors' pickers as SVG sources
under resources/images/buttons/<DIR>/<stem>.svg; the build renders them to PNG.

Run it again after changing a drawing here and commit the SVG files it writes.
Sizes fit the pickers' layouts (about 3.9 px per layout unit): face buttons
28-32 px, C buttons 22 px, D-pad arms 20 px, shoulders wider than high.
"""
import os
import sys

FONT = "DejaVu Sans"
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "resources", "images", "buttons")


def svg(w, h, body, what):
    return (
        '<?xml version="1.0" encoding="UTF-8"?>\n'
        f"<!-- Korvi button picture: {what}. Written by scripts/button_art.py. -->\n"
        f'<svg xmlns="http://www.w3.org/2000/svg" width="{w}" height="{h}" viewBox="0 0 {w} {h}">\n'
        f"{body}</svg>\n"
    )


def shade(hex_color, f):
    """The colour lightened (f > 0) or darkened (f < 0) by the fraction f."""
    c = [int(hex_color[i : i + 2], 16) for i in (1, 3, 5)]
    if f >= 0:
        c = [round(v + (255 - v) * f) for v in c]
    else:
        c = [round(v * (1 + f)) for v in c]
    return "#" + "".join(f"{v:02x}" for v in c)


def gradient(gid, color):
    return (
        f'  <defs><radialGradient id="{gid}" cx="0.38" cy="0.32" r="0.75">\n'
        f'    <stop offset="0" stop-color="{shade(color, 0.35)}"/>\n'
        f'    <stop offset="1" stop-color="{shade(color, -0.18)}"/>\n'
        "  </radialGradient></defs>\n"
    )


def label(text, cx, cy, size, color):
    # Capital letters only: their baseline sits half a cap height (0.73 em) below the centre.
    return (
        f'  <text x="{cx}" y="{cy + size * 0.365:.2f}" font-family="{FONT}" font-weight="bold" font-size="{size}" '
        f'fill="{color}" text-anchor="middle">{text}</text>\n'
    )


def round_button(d, color, text=None, text_color="#ffffff", symbol=None):
    """A round button of diameter d."""
    r = d / 2
    body = gradient("g", color)
    body += f'  <circle cx="{r}" cy="{r}" r="{r - 1}" fill="url(#g)" stroke="{shade(color, -0.45)}" stroke-width="1.5"/>\n'
    if text:
        body += label(text, r, r, round(d * 0.52), text_color)
    if symbol:
        body += symbol(d, text_color)
    return body


def arrow(d, direction, color, scale=0.28):
    """A filled triangle pointing in the direction, centred in a d x d box."""
    c, s = d / 2, d * scale
    pts = {
        "up": [(c, c - s), (c + s, c + s * 0.7), (c - s, c + s * 0.7)],
        "down": [(c, c + s), (c + s, c - s * 0.7), (c - s, c - s * 0.7)],
        "left": [(c - s, c), (c + s * 0.7, c - s), (c + s * 0.7, c + s)],
        "right": [(c + s, c), (c - s * 0.7, c - s), (c - s * 0.7, c + s)],
    }[direction]
    p = " ".join(f"{x:.1f},{y:.1f}" for x, y in pts)
    return f'  <polygon points="{p}" fill="{color}"/>\n'


def c_button(direction):
    d = 22
    return round_button(d, "#f2c200") + arrow(d, direction, "#5a4300", 0.26)


def dpad_arm(direction, color="#3b3e46", d=20):
    """One arm of the D-pad: a d px rounded square with an arrow."""
    body = (
        f'  <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">\n'
        f'    <stop offset="0" stop-color="{shade(color, 0.25)}"/>\n'
        f'    <stop offset="1" stop-color="{shade(color, -0.2)}"/>\n'
        "  </linearGradient></defs>\n"
        f'  <rect x="0.75" y="0.75" width="{d - 1.5}" height="{d - 1.5}" rx="4" fill="url(#g)" '
        f'stroke="{shade(color, -0.5)}" stroke-width="1.5"/>\n'
    )
    return body + arrow(d, direction, "#dfe3ea", 0.27)


def bar_button(w, h, color, text=None, text_color="#ffffff", radius=None):
    """A shoulder, trigger or pill: a rounded bar wider than high."""
    rx = h / 2 if radius is None else radius
    body = (
        f'  <defs><linearGradient id="g" x1="0" y1="0" x2="0" y2="1">\n'
        f'    <stop offset="0" stop-color="{shade(color, 0.3)}"/>\n'
        f'    <stop offset="1" stop-color="{shade(color, -0.2)}"/>\n'
        "  </linearGradient></defs>\n"
        f'  <rect x="0.75" y="0.75" width="{w - 1.5}" height="{h - 1.5}" rx="{rx}" fill="url(#g)" '
        f'stroke="{shade(color, -0.5)}" stroke-width="1.5"/>\n'
    )
    if text:
        body += label(text, w / 2, h / 2, round(h * 0.62), text_color)
    return body


def minus_symbol(d, color):
    return f'  <rect x="{d * 0.27}" y="{d / 2 - 1.25}" width="{d * 0.46}" height="2.5" rx="1" fill="{color}"/>\n'


def plus_symbol(d, color):
    return minus_symbol(d, color) + (
        f'  <rect x="{d / 2 - 1.25}" y="{d * 0.27}" width="2.5" height="{d * 0.46}" rx="1" fill="{color}"/>\n'
    )


def home_symbol(d, color):
    c = d / 2
    return (
        f'  <polygon points="{c},{c - 5} {c + 5},{c} {c + 3.4},{c} {c + 3.4},{c + 4.5} '
        f'{c - 3.4},{c + 4.5} {c - 3.4},{c} {c - 5},{c}" fill="{color}"/>\n'
    )


DPAD = {"d_up": "up", "d_down": "down", "d_left": "left", "d_right": "right"}


def pictures():
    """(directory, stem, width, height, body, description) of every picture."""
    out = []

    def add(folder, stem, w, h, body, what):
        out.append((folder, stem, w, h, body, what))

    def dpad(folder, color="#3b3e46", d=20):
        for stem, direction in DPAD.items():
            add(folder, stem, d, d, dpad_arm(direction, color, d), f"{folder} D-pad {direction}")

    # N64
    add("N64", "a", 30, 30, round_button(30, "#2d5fd3", "A"), "N64 A")
    add("N64", "b", 30, 30, round_button(30, "#2e9e4a", "B"), "N64 B")
    for stem, direction in {"c_up": "up", "c_down": "down", "c_left": "left", "c_right": "right"}.items():
        add("N64", stem, 22, 22, c_button(direction), f"N64 C-{direction}")
    add("N64", "start", 22, 22, round_button(22, "#d23a3a", "S"), "N64 Start")
    add("N64", "z", 40, 18, bar_button(40, 18, "#6d6f78", "Z", radius=4), "N64 Z trigger")
    add("N64", "l", 56, 18, bar_button(56, 18, "#8b8e97", "L"), "N64 L")
    add("N64", "r", 56, 18, bar_button(56, 18, "#8b8e97", "R"), "N64 R")
    dpad("N64")

    # GameCube
    add("GC", "a", 32, 32, round_button(32, "#1fae6a", "A"), "GameCube A")
    add("GC", "b", 28, 28, round_button(28, "#d8433b", "B"), "GameCube B")
    add("GC", "x", 30, 22, bar_button(30, 22, "#c9ccd3", "X", "#3a3d45"), "GameCube X")
    add("GC", "y", 30, 22, bar_button(30, 22, "#c9ccd3", "Y", "#3a3d45"), "GameCube Y")
    add("GC", "start", 20, 20, round_button(20, "#c9ccd3", "S", "#3a3d45"), "GameCube Start")
    add("GC", "z", 40, 16, bar_button(40, 16, "#6a4fc7", "Z", radius=4), "GameCube Z trigger")
    add("GC", "l", 56, 18, bar_button(56, 18, "#b9bcc4", "L", "#3a3d45"), "GameCube L")
    add("GC", "r", 56, 18, bar_button(56, 18, "#b9bcc4", "R", "#3a3d45"), "GameCube R")
    dpad("GC", "#4a4d55", 19)  # its arms sit closer together on the layout

    # Wii Classic Controller
    for letter in "abxy":
        add("WCC", letter, 28, 28, round_button(28, "#e6e8ec", letter.upper(), "#4a4d55"), f"Classic {letter.upper()}")
    add("WCC", "minus", 20, 20, round_button(20, "#d6d9df", symbol=minus_symbol, text_color="#4a4d55"), "Classic Minus")
    add("WCC", "plus", 20, 20, round_button(20, "#d6d9df", symbol=plus_symbol, text_color="#4a4d55"), "Classic Plus")
    add("WCC", "home", 20, 20, round_button(20, "#3f7fe0", symbol=home_symbol), "Classic Home")
    add("WCC", "zl", 44, 18, bar_button(44, 18, "#c5c8cf", "ZL", "#3a3d45", radius=5), "Classic ZL")
    add("WCC", "zr", 44, 18, bar_button(44, 18, "#c5c8cf", "ZR", "#3a3d45", radius=5), "Classic ZR")
    add("WCC", "l", 56, 18, bar_button(56, 18, "#c5c8cf", "L", "#3a3d45"), "Classic L")
    add("WCC", "r", 56, 18, bar_button(56, 18, "#c5c8cf", "R", "#3a3d45"), "Classic R")
    dpad("WCC")

    # SNES (Select borrows Start's pill)
    for letter, color in (("a", "#d1382f"), ("b", "#e5b81c"), ("x", "#3c5fd1"), ("y", "#2f9e57")):
        add("SNES", letter, 28, 28, round_button(28, color, letter.upper()), f"SNES {letter.upper()}")
    add("SNES", "l", 56, 18, bar_button(56, 18, "#9a9cab", "L"), "SNES L")
    add("SNES", "r", 56, 18, bar_button(56, 18, "#9a9cab", "R"), "SNES R")
    add("SNES", "start", 30, 13, bar_button(30, 13, "#5d5f6b"), "SNES Start and Select")
    dpad("SNES")

    # NES (B borrows A's button, Select borrows Start's): no letters on them
    add("NES", "a", 28, 28, round_button(28, "#c8302a"), "NES A and B")
    add("NES", "start", 30, 12, bar_button(30, 12, "#2f3036"), "NES Start and Select")
    dpad("NES", "#2f3036")
    return out


def main():
    written = 0
    for folder, stem, w, h, body, what in pictures():
        d = os.path.join(OUT, folder)
        os.makedirs(d, exist_ok=True)
        with open(os.path.join(d, stem + ".svg"), "w", encoding="utf-8") as f:
            f.write(svg(w, h, body, what))
        written += 1
    print(f"{written} pictures written below {os.path.normpath(OUT)}", file=sys.stderr)


if __name__ == "__main__":
    main()
