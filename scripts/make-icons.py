#!/usr/bin/env python3
"""Draws the program's simple action icons (a framed glyph with a short
label) into the resource folders and lists every resource file in
kelvane.qrc. Existing pictures are kept; only missing names are drawn."""
import os
import struct
import sys
import zlib

ROOT = os.path.join(os.path.dirname(__file__), "..", "src", "modules", "gui", "src", "resources")

ICONS = {
    "Select": "Sel", "Section": "L&S", "Merger": "Mrg", "WebExport": "Web", "Mesh": "Msh", "Volume": "Vol",
    "UnfoldEllipse": "Cyl", "UnfoldPolygon": "Pol", "UnfoldCurve": "Crv", "PointCloudExport": "PCE",
    "Transform": "T&A", "Sphere": "Sph", "Target": "Tgt", "Correspondence": "Cor", "Plane": "Pln",
    "AutoVectorizer": "Vec", "VecLine": "Ln", "VecCurve": "Cv", "VecInsert": "Ins", "VecConnect": "Mrg",
    "VecIntersect": "X", "VecAngle": "Ang", "VecProfile": "Prf", "Panorama": "Pan", "3DPoints": "3DP",
    "Distance": "Dst", "Area": "Are", "Angle": "Ang", "Text": "Txt", "Photomatch": "Pho", "New": "New",
    "AdvancedImporter": "Imp", "RegistrationEditor": "Reg", "Dravel": "CAD", "TransformationCalculator": "TC",
    "Tabbed": "Tab", "Tile": "Til", "Settings": "Set", "Shortcuts": "Key", "Open": "Opn", "Close": "Cls",
    "Save": "Sav", "3DView": "3D", "JobList": "Job", "JobEditor": "Ed",
}
BOTH = [n for n in ICONS if n not in ("Open", "Close", "Save", "3DView", "JobList", "JobEditor")]
COLOURS = {"Normal": "#F0F0F0", "Active": "#1B97F5"}


def svg(label, colour):
    size = 14 if len(label) <= 2 else 11
    return ('<svg xmlns="http://www.w3.org/2000/svg" width="32" height="32" viewBox="0 0 32 32">'
            f'<rect x="2" y="2" width="28" height="28" rx="5" fill="none" stroke="{colour}" stroke-width="2"/>'
            f'<text x="16" y="20" font-family="sans-serif" font-size="{size}" font-weight="bold" '
            f'text-anchor="middle" fill="{colour}">{label.replace("&", "&amp;")}</text></svg>\n')


def png(path, rgb, size=32):
    # A filled disc in a transparent square, written as RGBA PNG.
    rows = []
    r2 = (size / 2 - 2) ** 2
    for y in range(size):
        row = bytearray([0])
        for x in range(size):
            inside = (x - size / 2 + 0.5) ** 2 + (y - size / 2 + 0.5) ** 2 <= r2
            row += bytes(rgb + (255,)) if inside else bytes((0, 0, 0, 0))
        rows.append(bytes(row))
    data = zlib.compress(b"".join(rows), 9)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
                + chunk(b"IDAT", data) + chunk(b"IEND", b""))


def write(path, text):
    full = os.path.join(ROOT, path)
    if os.path.exists(full):
        return
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        f.write(text)


def main():
    for style in ("StyleQuarvind", "StyleKelvane"):
        for name, label in ICONS.items():
            write(f"img/{style}/Normal/{name}.svg", svg(label, COLOURS["Normal"]))
            if name in BOTH:
                write(f"img/{style}/Active/{name}.svg", svg(label, COLOURS["Active"]))
    pngs = {
        "img/Icon_Set_Green/button_save.png": (0x3C, 0xB0, 0x4A),
        "img/Icon_Set_Green/button_shortcut.png": (0x3C, 0xB0, 0x4A),
        "img/Icon_Set_Green/button_brush.png": (0x3C, 0xB0, 0x4A),
        "img/Icon_Set_Green/button_contour.png": (0x3C, 0xB0, 0x4A),
        "img/Icon_Set_Grey/button_brush.png": (0x90, 0x90, 0x90),
        "img/Icon_Set_Grey/button_contour.png": (0x90, 0x90, 0x90),
    }
    for path, rgb in pngs.items():
        full = os.path.join(ROOT, path)
        if not os.path.exists(full):
            os.makedirs(os.path.dirname(full), exist_ok=True)
            png(full, rgb)
    logo = os.path.join(ROOT, "img/logosets/quarvind_256.png")
    if not os.path.exists(logo):
        os.makedirs(os.path.dirname(logo), exist_ok=True)
        png(logo, (0x1B, 0x97, 0xF5), 64)

    files = []
    for base, _, names in os.walk(os.path.join(ROOT, "img")):
        for n in names:
            files.append(os.path.relpath(os.path.join(base, n), ROOT))
    files.sort()
    with open(os.path.join(ROOT, "kelvane.qrc"), "w") as f:
        f.write("<!DOCTYPE RCC>\n<RCC version=\"1.0\">\n    <qresource prefix=\"/\">\n")
        for p in files:
            f.write(f"        <file>{p}</file>\n")
        f.write("    </qresource>\n</RCC>\n")


if __name__ == "__main__":
    sys.exit(main())
