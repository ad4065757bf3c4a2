#!/usr/bin/env python3
"""Draws the program's action icons as line art and lists every resource
file in kelvane.qrc.

Every icon is one glyph on a 32 x 32 grid, drawn with 2 px round strokes.
The glyphs are written for both themes: ":/img/StyleKelvane/" holds the
light strokes for the dark theme, ":/img/StyleQuarvind/" the dark strokes
for the light theme. The Normal folder holds the unchecked picture; the
Active folder the checked one, in the highlight blue on a tinted square.
The coloured folders (blue, green, red) hold the window-type pictures in
their colour, and StyleQuarvindDark the light pictures of the start page.
The small PNG buttons are drawn from the same kind of strokes.

Pictures the script draws are written again on every run (so a change of
a glyph reaches every folder); other files in the folders are kept.
With --check nothing is written: the script lists the files that differ
from what it would write and fails when there is one.
"""
import argparse
import math
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src", "modules", "gui", "src", "resources")

BLUE = "#1B97F5"
THEMES = {
    # folder: (stroke of the Normal picture, stroke of the Active picture)
    "StyleKelvane": ("#E6E6E6", BLUE),
    "StyleQuarvind": ("#3A3A3A", BLUE),
}


def gear():
    """A gear outline with eight teeth around a hub circle."""
    points = []
    teeth = 8
    for i in range(teeth * 4):
        a = 2 * math.pi * (i - 0.5) / (teeth * 4)
        r = 13 if i % 4 in (0, 1) else 9.5
        points.append(f"{16 + r * math.cos(a):.2f} {16 + r * math.sin(a):.2f}")
    return f'<path d="M{" L".join(points)} Z"/><circle cx="16" cy="16" r="4"/>'


def dots(*centres, r=1.6):
    return "".join(f'<circle cx="{x}" cy="{y}" r="{r}" fill="currentColor"/>' for x, y in centres)


def nodes(*centres):
    # Small squares marking the points of a vector line.
    return "".join(f'<rect x="{x - 2.5}" y="{y - 2.5}" width="5" height="5"/>' for x, y in centres)


# One glyph per picture name, as SVG shapes inside a group that sets the
# stroke; "currentColor" stands for the picture's colour.
GLYPHS = {
    "Select": '<path d="M9 4 V24 L14 19.5 L18 28 L21.5 26.5 L17.5 18 H24 Z"/>',
    "Section": '<rect x="4" y="8" width="24" height="16"/><path d="M2 28 L30 4"/>',
    "Merger": '<rect x="4" y="4" width="15" height="15"/><rect x="13" y="13" width="15" height="15"/>',
    "WebExport": '<circle cx="16" cy="16" r="12"/><ellipse cx="16" cy="16" rx="5" ry="12"/>'
                 '<path d="M4 16 H28 M6 10 H26 M6 22 H26"/>',
    "Mesh": '<path d="M4 26 L16 4 L28 26 Z M10 15 H22 M16 26 L10 15 M16 26 L22 15"/>',
    "Volume": '<path d="M3 25 C7 12 11 7 16 7 C21 7 25 12 29 25 Z"/><path d="M9 25 V17 M16 25 V11 M23 25 V17"/>',
    "UnfoldEllipse": '<ellipse cx="16" cy="8" rx="10" ry="4"/><path d="M6 8 V24 M26 8 V24"/>'
                     '<path d="M6 24 A10 4 0 0 0 26 24"/>',
    "UnfoldPolygon": '<path d="M4 27 V12 L11 5 H21 L28 12 V27"/><path d="M4 27 H28" stroke-dasharray="2 3"/>',
    "UnfoldCurve": '<path d="M4 26 C8 4 24 4 28 26"/><path d="M4 28 H28" stroke-dasharray="2 3"/>',
    "PointCloudExport": dots((5, 8), (10, 5), (9, 12), (4, 17), (11, 19), (6, 24), (12, 26), (15, 9))
                        + '<path d="M17 17 H29 M25 13 L29 17 L25 21"/>',
    "Transform": '<path d="M16 3 V29 M3 16 H29 M12 7 L16 3 L20 7 M12 25 L16 29 L20 25 M7 12 L3 16 L7 20 '
                 'M25 12 L29 16 L25 20"/>',
    "Sphere": '<circle cx="16" cy="16" r="12"/><ellipse cx="16" cy="16" rx="12" ry="4.5"/>'
              '<path d="M16 4 V28" stroke-dasharray="2 3"/>',
    "Target": '<circle cx="16" cy="16" r="12"/><path d="M16 4 V28 M4 16 H28"/>'
              '<path d="M16 16 V4 A12 12 0 0 1 28 16 Z M16 16 V28 A12 12 0 0 1 4 16 Z" fill="currentColor"/>',
    "Correspondence": '<circle cx="8" cy="9" r="4"/><circle cx="24" cy="23" r="4"/>'
                      '<path d="M11 12 L21 20" stroke-dasharray="2 3"/>',
    "Plane": '<path d="M3 24 L11 11 H29 L21 24 Z"/><path d="M16 18 V4 M13 7 L16 4 L19 7"/>',
    "AutoVectorizer": '<path d="M5 26 L12 14 L20 19 L27 6"/>' + nodes((5, 26), (12, 14), (20, 19), (27, 6))
                      + '<path d="M22 24 L26 28 M26 24 L22 28 M24 23 V29 M21 26 H27"/>',
    "VecLine": '<path d="M8 24 L24 8"/>' + nodes((6, 26), (26, 6)),
    "VecCurve": '<path d="M6 26 C6 8 26 24 26 6"/>' + nodes((6, 26), (26, 6)),
    "VecInsert": '<path d="M4 26 L28 10"/>' + nodes((4, 26), (28, 10))
                 + '<circle cx="16" cy="18" r="3"/><path d="M16 3 V10 M12.5 6.5 H19.5"/>',
    "VecConnect": '<path d="M3 22 H12 M20 22 H29"/>' + nodes((12, 22), (20, 22))
                  + '<path d="M9 6 L14 13 M23 6 L18 13"/><path d="M12 13 H14 V11 M20 13 H18 V11"/>',
    "VecIntersect": '<path d="M4 8 L13 13 M4 26 L13 21"/><path d="M13 13 L20 17 M13 21 L20 17" stroke-dasharray="2 3"/>'
                    '<circle cx="23" cy="17" r="3.5"/>',
    "VecAngle": '<path d="M6 6 V26 H26"/><path d="M6 19 H13 V26"/>' + nodes((6, 6), (26, 26)),
    "VecProfile": '<path d="M3 23 H9 L12 11 H20 L23 23 H29"/><path d="M3 28 H29" stroke-dasharray="2 3"/>',
    "Panorama": '<rect x="3" y="8" width="26" height="16" rx="1"/><path d="M3 20 L10 14 L15 18 L21 11 L29 18"/>',
    "3DPoints": '<circle cx="16" cy="10" r="5"/><path d="M16 15 V27 M9 27 H23"/>' + dots((16, 10), r=1.5),
    "Distance": '<path d="M6 16 H26 M10 12 L6 16 L10 20 M22 12 L26 16 L22 20 M3 8 V24 M29 8 V24"/>',
    "Area": '<path d="M5 25 L8 7 L25 5 L27 23 Z"/><path d="M8 17 L16 9 M8 24 L23 9 M15 24 L26 13"/>',
    "Angle": '<path d="M5 26 H28 M5 26 L21 6"/><path d="M16 26 A11 11 0 0 0 11.9 17.4"/>',
    "Text": '<path d="M7 8 V5 H25 V8 M16 5 V27 M12 27 H20"/>',
    "Photomatch": '<rect x="3" y="6" width="26" height="20" rx="1"/><circle cx="10" cy="12" r="2.5"/>'
                  '<path d="M3 23 L12 16 L18 21 L23 17 L29 22"/>',
    "New": '<path d="M8 3 H19 L25 9 V29 H8 Z M19 3 V9 H25"/><path d="M12 19 H21 M16.5 14.5 V23.5"/>',
    "Open": '<path d="M3 7 H12 L15 10 H28 V26 H3 Z"/><path d="M3 14 H28"/>',
    "Close": '<path d="M3 7 H12 L15 10 H28 V26 H3 Z"/><path d="M12 14 L19 21 M19 14 L12 21"/>',
    "Save": '<path d="M5 5 H23 L27 9 V27 H5 Z"/><path d="M10 5 V12 H21 V5 M9 27 V18 H23 V27"/>',
    "3DView": '<path d="M16 4 L28 10 V22 L16 28 L4 22 V10 Z M4 10 L16 16 L28 10 M16 16 V28"/>',
    "JobList": '<path d="M12 8 H28 M12 16 H28 M12 24 H28"/>' + dots((6, 8), (6, 16), (6, 24), r=2),
    "JobEditor": '<path d="M4 7 H20 M4 13 H16 M4 19 H10"/><path d="M13 28 V24 L25 12 L29 16 L17 28 Z M22 15 L26 19"/>',
    "AdvancedImporter": '<path d="M16 3 V20 M9 13 L16 20 L23 13"/><path d="M4 22 V28 H28 V22"/>',
    "RegistrationEditor": '<circle cx="9" cy="10" r="4"/><circle cx="23" cy="22" r="4"/><path d="M12 13 L20 19"/>'
                          '<path d="M22 6 L26 10 M26 6 L22 10"/>',
    "Dravel": '<path d="M12 3 V9 M20 3 V9 M8 9 H24 V15 A8 8 0 0 1 8 15 Z M16 23 V29"/>',
    "TransformationCalculator": '<rect x="4" y="4" width="11" height="11"/><path d="M17 28 L28 17 M19 17 H28 V26"/>'
                                '<path d="M5 22 H12 M5 26 H12"/>',
    "Tabbed": '<path d="M3 11 H29 V27 H3 Z M3 11 V5 H12 V11 M12 7 H20 V11"/>',
    "Tile": '<rect x="4" y="4" width="10" height="10"/><rect x="18" y="4" width="10" height="10"/>'
            '<rect x="4" y="18" width="10" height="10"/><rect x="18" y="18" width="10" height="10"/>',
    "Settings": gear(),
    "Shortcuts": '<rect x="3" y="9" width="26" height="15" rx="2"/>'
                 '<path d="M8 14 H9 M13 14 H14 M18 14 H19 M23 14 H24 M10 19 H22"/>',
    "Layer": '<path d="M16 5 L29 11 L16 17 L3 11 Z M3 16 L16 22 L29 16 M3 21 L16 27 L29 21"/>',
    "Visibility": '<path d="M3 16 Q16 4 29 16 Q16 28 3 16 Z"/><circle cx="16" cy="16" r="4"/>',
    "Overlap": '<circle cx="12" cy="16" r="8"/><circle cx="20" cy="16" r="8"/>',
    "Quality": '<path d="M4 28 H28"/><path d="M7 25 V19 M13 25 V13 M19 25 V16 M25 25 V7"/>',
    "button_pano2D": '<rect x="3" y="9" width="26" height="14"/><path d="M3 19 L10 14 L16 18 L22 12 L29 17"/>',
    "button_pano3D": '<circle cx="16" cy="16" r="12"/><ellipse cx="16" cy="16" rx="12" ry="4"/><path d="M16 4 V28"/>',
}

# Actions whose checked state shows the Active picture.
ACTIVE = [n for n in GLYPHS if n not in ("Open", "Close", "Save", "3DView", "JobList", "JobEditor", "Layer",
                                         "Visibility", "Overlap", "Quality", "button_pano2D", "button_pano3D")]
# Window-type pictures in the colour of their kind.
COLOURED = {
    "blue": (BLUE, ["AdvancedImporter", "Mesh", "Section", "TransformationCalculator"]),
    "green": ("#5CB85C", ["Section"]),
    "red": ("#D9534F", ["RegistrationEditor"]),
    "StyleQuarvindDark": ("#F1F1F1", ["Open"]),
}


def svg(name, colour, active=False):
    back = (f'<rect x="1" y="1" width="30" height="30" rx="6" fill="{colour}" fill-opacity="0.22" stroke="none"/>'
            if active else "")
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">' + back +
            f'<g fill="none" stroke="{colour}" stroke-width="2" stroke-linecap="round" '
            f'stroke-linejoin="round">{GLYPHS[name].replace("currentColor", colour)}</g></svg>\n')


# The PNG buttons: polylines on the 32 x 32 grid, drawn with anti-aliased
# 2.4 px strokes.
PNG_STROKES = {
    "button_save": [[(5, 5), (23, 5), (27, 9), (27, 27), (5, 27), (5, 5)], [(10, 5), (10, 12), (21, 12), (21, 5)],
                    [(9, 27), (9, 18), (23, 18), (23, 27)]],
    "button_shortcut": [[(3, 9), (29, 9), (29, 24), (3, 24), (3, 9)], [(7.5, 14), (9.5, 14)], [(12.5, 14), (14.5, 14)],
                        [(17.5, 14), (19.5, 14)], [(22.5, 14), (24.5, 14)], [(10, 19), (22, 19)]],
    "button_brush": [[(27, 4), (14, 19)], [(12, 18), (16, 22)], [(12, 18), (7, 21), (5, 28), (12, 26), (16, 22)]],
    "button_contour": [[(5, 16), (9, 7), (19, 5), (27, 11), (26, 22), (17, 27), (8, 25), (5, 16)],
                       [(11, 16), (14, 11), (20, 12), (21, 18), (15, 21), (11, 16)]],
}
PNGS = {
    "Icon_Set_Green/button_save.png": ("button_save", (0x3C, 0xB0, 0x4A)),
    "Icon_Set_Green/button_shortcut.png": ("button_shortcut", (0x3C, 0xB0, 0x4A)),
    "Icon_Set_Green/button_brush.png": ("button_brush", (0x3C, 0xB0, 0x4A)),
    "Icon_Set_Green/button_contour.png": ("button_contour", (0x3C, 0xB0, 0x4A)),
    "Icon_Set_Grey/button_brush.png": ("button_brush", (0xA0, 0xA0, 0xA0)),
    "Icon_Set_Grey/button_contour.png": ("button_contour", (0xA0, 0xA0, 0xA0)),
}


def segment_distance(px, py, a, b):
    ax, ay = a
    bx, by = b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((px - ax) * dx + (py - ay) * dy) / length2))
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def png(strokes, rgb, size=32, width=2.4):
    segments = [(line[i], line[i + 1]) for line in strokes for i in range(len(line) - 1)]
    rows = []
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            d = min(segment_distance(x + 0.5, y + 0.5, a, b) for a, b in segments)
            alpha = max(0.0, min(1.0, width / 2 + 0.5 - d))
            row += bytes(rgb + (round(alpha * 255),))
        rows.append(bytes(row))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + chunk(b"IEND", b""))


def pictures():
    """Every file the script draws: resource path -> bytes."""
    out = {}
    for folder, (normal, active) in THEMES.items():
        for name in GLYPHS:
            out[f"img/{folder}/Normal/{name}.svg"] = svg(name, normal).encode()
        for name in ACTIVE:
            out[f"img/{folder}/Active/{name}.svg"] = svg(name, active, True).encode()
    for folder, (colour, names) in COLOURED.items():
        sub = "Normal/" if folder.startswith("Style") else ""
        for name in names:
            out[f"img/{folder}/{sub}{name}.svg"] = svg(name, colour).encode()
    for path, (strokes, rgb) in PNGS.items():
        out[f"img/{path}"] = png(PNG_STROKES[strokes], rgb)
    return out


def qrc(files):
    text = "<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/\">\n"
    for p in sorted(files):
        text += f"        <file>{p}</file>\n"
    return (text + "    </qresource>\n</RCC>\n").encode()


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    tmp = path + ".tmp"
    with open(tmp, "wb") as f:
        f.write(data)
    os.replace(tmp, path)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--check", action="store_true", help="write nothing; fail when a file differs")
    parser.add_argument("--root", default=ROOT, help="the resource folder holding img/ and kelvane.qrc")
    args = parser.parse_args()

    wanted = pictures()
    on_disk = set()
    for base, _, names in os.walk(os.path.join(args.root, "img")):
        for n in names:
            on_disk.add(os.path.relpath(os.path.join(base, n), args.root).replace(os.sep, "/"))
    wanted["kelvane.qrc"] = qrc(on_disk | (set(wanted) - {"kelvane.qrc"}))

    differing = []
    for rel, data in sorted(wanted.items()):
        full = os.path.join(args.root, rel)
        try:
            with open(full, "rb") as f:
                same = f.read() == data
        except OSError:
            same = False
        if same:
            continue
        differing.append(rel)
        if not args.check:
            write(full, data)
    if args.check:
        for rel in differing:
            print(f"differs: {rel}")
        return 1 if differing else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
