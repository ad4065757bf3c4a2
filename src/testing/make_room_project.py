#!/usr/bin/env python3
"""Makes a small real project of a scanned room for trying the program by hand.

    make_room_project.py <ZrdConverter> <output folder> [name] [columns]

Three terrestrial scans of a box-shaped room (10 m x 6 m x 3 m, with a pillar
and a table) are written as one structured PTX file; the scan converter turns
them into scan containers and a scan index; the scans are marked registered
(the PTX transforms are their poses) and the project file is written beside
them, with three standard layouts (top, front, left) whose tiles are drawn
from the same scan points (the program itself writes no layout file); the top
layout also has an elevation sheet of the same points. The first scan carries
a sphere and a target feature, and the index one geodetic control point.
Prints the project file's path.
"""

import math
import os
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET
import zlib

ROOM = (-5.0, 5.0, -3.0, 3.0, 0.0, 3.0)           # x0, x1, y0, y1, z0, z1
PILLAR = (1.5, 2.1, -0.3, 0.3)                     # x0, x1, y0, y1, full height
TABLE = (-3.0, -1.5, 1.0, 2.0, 0.0, 0.75)          # a box on the floor
SCANS = [("Scan_A", (-2.5, -1.0, 1.5), 0.0),
         ("Scan_B", (2.5, 1.5, 1.5), 0.7),
         ("Scan_C", (3.5, -2.0, 1.5), -1.2)]


def hit_box(o, d, box, inside):
    """Distance along d from o to the box surface (inside: from within)."""
    x0, x1, y0, y1, z0, z1 = box
    best = None
    for axis, (lo, hi) in enumerate(((x0, x1), (y0, y1), (z0, z1))):
        if abs(d[axis]) < 1e-12:
            continue
        for plane in (lo, hi):
            t = (plane - o[axis]) / d[axis]
            if t <= 1e-6:
                continue
            p = [o[i] + t * d[i] for i in range(3)]
            ok = all(box[2 * i] - 1e-6 <= p[i] <= box[2 * i + 1] + 1e-6 for i in range(3) if i != axis)
            if ok and (best is None or t < best):
                best = t
    return best


def shade(p, normal_axis):
    """Reflectance of a surface point: tiles on the floor, stripes on walls."""
    x, y, z = p
    if normal_axis == 2 and z < 0.01:
        return 0.35 + 0.3 * ((int(math.floor(x)) + int(math.floor(y))) % 2)
    if normal_axis == 2:
        return 0.8
    band = 0.5 + 0.25 * math.sin(z * 6.0) + 0.1 * ((int(math.floor((x + y) * 2))) % 2)
    return max(0.05, min(0.95, band))


def trace(o, d):
    hits = []
    t = hit_box(o, d, ROOM, True)
    if t:
        hits.append(t)
    for box in (PILLAR + (ROOM[4], ROOM[5]), TABLE):
        tb = hit_box(o, d, box, False)
        if tb:
            hits.append(tb)
    if not hits:
        return None
    t = min(hits)
    p = [o[i] + t * d[i] for i in range(3)]
    # The axis whose coordinate sits on a face decides the shading.
    axis = 2
    for a, (lo, hi) in enumerate(((ROOM[0], ROOM[1]), (ROOM[2], ROOM[3]))):
        if abs(p[a] - lo) < 1e-4 or abs(p[a] - hi) < 1e-4:
            axis = a
    return p, shade(p, axis)


def write_ptx(path, cols, points):
    """Writes the scans; appends every hit (world x, y, z, reflectance) to points."""
    rows = cols // 2
    with open(path, "w") as out:
        for _, pos, heading in SCANS:
            c, s = math.cos(heading), math.sin(heading)
            out.write(f"{cols}\n{rows}\n{pos[0]} {pos[1]} {pos[2]}\n")
            out.write(f"{c} {s} 0\n{-s} {c} 0\n0 0 1\n")
            # Row-vector transform: rotation rows, translation in the fourth line.
            out.write(f"{c} {s} 0 0\n{-s} {c} 0 0\n0 0 1 0\n{pos[0]} {pos[1]} {pos[2]} 1\n")
            for col in range(cols):
                az = 2.0 * math.pi * col / cols
                for row in range(rows):           # each column from its lowest cell upwards
                    el = -math.pi / 2 + math.pi * (row + 0.5) / rows
                    local = (math.cos(el) * math.cos(az), math.cos(el) * math.sin(az), math.sin(el))
                    world_d = (c * local[0] - s * local[1], s * local[0] + c * local[1], local[2])
                    hit = trace(pos, world_d)
                    if hit is None:
                        out.write("0 0 0 0\n")
                        continue
                    p, refl = hit
                    points.append((p[0], p[1], p[2], refl))
                    w = (p[0] - pos[0], p[1] - pos[1], p[2] - pos[2])
                    lx = c * w[0] + s * w[1]
                    ly = -s * w[0] + c * w[1]
                    out.write(f"{lx:.4f} {ly:.4f} {w[2]:.4f} {refl:.3f}\n")


def png_bytes(width, height, rows):
    """A grey-scale PNG; rows: height byte strings of width bytes, top first."""
    raw = b"".join(b"\0" + bytes(r) for r in rows)

    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    return (b"\x89PNG\r\n\x1a\n"
            + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 0, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(raw, 6))
            + chunk(b"IEND", b""))


def write_png(path, width, height, rows):
    with open(path, "wb") as out:
        out.write(png_bytes(width, height, rows))


NO_HEIGHT = -1.6179238213760842e308  # the elevation sheet's no-data value


def write_qdim(path, rows):
    """A block-quantised height tile (one block, 15-bit codes of 1 mm from
    -1 m); rows: lists of heights or None, top first."""
    height, width = len(rows), len(rows[0])
    # 15 bits are stored in two byte layers; the code with both bytes 0xFF marks a
    # missing height (0x7FFF would read as a height of 31.767 m).
    step, offset, largest, invalid_code = 0.001, -1.0, 0x7FFF, 0xFFFF
    codes = [[invalid_code if h is None else max(0, min(largest, int(round((h - offset) / step))))
              for h in row] for row in rows]
    out = b"MIDQ" + struct.pack("<iiiiI", 1, height, width, 6, 15)
    out += struct.pack("<dddd", step, offset, 0.0, NO_HEIGHT) + bytes(32)
    for layer in range(2):
        image = png_bytes(width, height, [bytes((c >> (8 * layer)) & 0xFF for c in row) for row in codes])
        out += struct.pack("<8i", -1, -1, 0, height - 1, 0, width - 1, -1, len(image)) + image
    with open(path, "wb") as f:
        f.write(out)


# Sheet coordinates of a world point for each view (the projection motions):
# top (x, y, depth z), front (x, z, depth -y), left (-y, z, depth -x).
VIEWS = {
    "top": ((1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0), lambda x, y, z: (x, y, z)),
    "front": ((1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0), lambda x, y, z: (x, z, -y)),
    "left": ((0, -1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0), lambda x, y, z: (-y, z, -x)),
}


def to_world(view, su, sv):
    """The project point of sheet point (su, sv) at depth 0."""
    if view == "top":
        return (su, sv, 0.0)
    if view == "front":
        return (su, 0.0, sv)
    return (0.0, -su, sv)


def write_layout(folder, project_name, view, points, tile_m=4.0, resolution=0.02):
    matrix, to_sheet = VIEWS[view]
    # Like a section through the room: the top view below 2 m (no ceiling),
    # the front and left views behind the room's middle plane.
    cut = 2.0 if view == "top" else 0.0
    sheet = [s + (r,) for s, r in ((to_sheet(x, y, z), r) for x, y, z, r in points) if s[2] <= cut]
    u0 = math.floor(min(s[0] for s in sheet) / tile_m) * tile_m
    v0 = math.floor(min(s[1] for s in sheet) / tile_m) * tile_m
    u = int(math.ceil((max(s[0] for s in sheet) - u0) / tile_m))
    v = int(math.ceil((max(s[1] for s in sheet) - v0) / tile_m))
    px = int(round(tile_m / resolution))
    width, height = u * px, v * px
    depth = [[None] * width for _ in range(height)]
    grey = [[255] * width for _ in range(height)]
    for su, sv, sd, r in sheet:
        col = int((su - u0) / resolution)
        row = height - 1 - int((sv - v0) / resolution)
        if 0 <= col < width and 0 <= row < height and (depth[row][col] is None or sd > depth[row][col]):
            depth[row][col] = sd
            grey[row][col] = int(r * 255)
    # The top view also gets an elevation sheet: the height of the highest
    # point below the cut in every pixel.
    elevation = view == "top"
    # File names as the program gives its standard views (Standard_Top.kvo ...).
    stem = f"Standard_{view.capitalize()}"
    tiles_dir = os.path.join(folder, f"{stem}_tiles")
    os.makedirs(tiles_dir, exist_ok=True)
    tiles = []
    height_tiles = []
    for c in range(u):
        for r in range(v):
            tid = c * v + r
            top_row = height - (r + 1) * px
            rows = [grey[top_row + i][c * px:(c + 1) * px] for i in range(px)]
            name = f"{stem}_tiles/t{tid}.png"
            write_png(os.path.join(folder, name), px, px, rows)
            x0, x1 = u0 + c * tile_m, u0 + (c + 1) * tile_m
            y0, y1 = v0 + r * tile_m, v0 + (r + 1) * tile_m
            # Corners are project coordinates: the sheet point on the cut plane.
            w = lambda su, sv: " ".join(f"{a:g}" for a in to_world(view, su, sv))
            tiles.append(f'<Tile id="{tid}"><CornerLeftBottom>{w(x0, y0)}</CornerLeftBottom>'
                         f'<CornerRightBottom>{w(x1, y0)}</CornerRightBottom>'
                         f'<CornerLeftUpper>{w(x0, y1)}</CornerLeftUpper>'
                         f'<CornerRightUpper>{w(x1, y1)}</CornerRightUpper><FilePath>{name}</FilePath></Tile>')
            if elevation:
                hname = f"{stem}_tiles/h{tid}.qdim"
                write_qdim(os.path.join(folder, hname), [depth[top_row + i][c * px:(c + 1) * px] for i in range(px)])
                height_tiles.append(tiles[-1].replace(f"<FilePath>{name}</FilePath>", f"<FilePath>{hname}</FilePath>"))
    elevation_sheet = ""
    if elevation:
        elevation_sheet = (f'<Sheet id="1" type="elevation" projection="{view}" unit="m"><Size u="{u}" v="{v}"/>'
                           '<ProjectionMatrix rows="4" cols="4" type="double">'
                           + " ".join(str(m) for m in matrix) + ' 0 0 0 1</ProjectionMatrix>'
                           f'<TileGeometry width="{tile_m}" resolution="{resolution}" minvalue="0" maxvalue="3"/>'
                           '<TileColorSettings backcolor="#ffffff" imagebitdepth="64"/>'
                           + "".join(height_tiles) + '</Sheet>\n')
    # The sheet's preview picture (the start page shows it on the project's
    # card): every second pixel of the whole sheet.
    thumb = f"{stem}_thumb.png"
    write_png(os.path.join(folder, thumb), (width + 1) // 2, (height + 1) // 2,
              [row[::2] for row in grey[::2]])
    path = os.path.join(folder, f"{stem}.kvo")
    with open(path, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<KVO version="4">\n<Project>'
                  f'<FilePath type="qvp" relative="true">../../{project_name}.qvp</FilePath></Project>\n'
                  f'<Sheet id="0" type="layout" projection="{view}" unit="m"><Size u="{u}" v="{v}"/>'
                  f'<Thumbnail>{thumb}</Thumbnail>'
                  '<ProjectionMatrix rows="4" cols="4" type="double">'
                  + " ".join(str(m) for m in matrix) + ' 0 0 0 1</ProjectionMatrix>'
                  f'<TileGeometry width="{tile_m}" resolution="{resolution}" minvalue="0" maxvalue="255"/>'
                  '<TileColorSettings backcolor="#ffffff" mixintensity="0.25" imagebitdepth="8"/>'
                  + "".join(tiles) + '</Sheet>\n' + elevation_sheet + '<Annotation></Annotation>\n</KVO>\n')
    return f"{stem}.kvo"


def add_features(tree):
    """A sphere and a target in the first scan's feature list (scan
    coordinates) and one geodetic control point of the project."""
    first = next(tree.getroot().iter("Scan"))
    features = ET.SubElement(first, "Features")
    sphere = ET.SubElement(features, "Sphere", id="1", name="S1", radius="0.0725")
    ET.SubElement(sphere, "Position").text = "2.0 1.0 -0.75 1.0"
    ET.SubElement(sphere, "RectLinearProjection", x="100", y="80", w="12", h="12")
    target = ET.SubElement(features, "Target", id="2", name="T2")
    ET.SubElement(target, "Position").text = "-2.0 1.5 0.5 1.0"
    ET.SubElement(target, "RectLinearProjection", x="300", y="120", w="10", h="10")
    geodetics = ET.SubElement(tree.getroot(), "Geodetics")
    point = ET.SubElement(geodetics, "Point3d", type="geodetic", id="3", name="G3", fix="true")
    ET.SubElement(point, "Position").text = "0.0 0.0 0.0 1.0"


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    converter, folder = sys.argv[1], os.path.abspath(sys.argv[2])
    name = sys.argv[3] if len(sys.argv) > 3 else "Room"
    cols = int(sys.argv[4]) if len(sys.argv) > 4 else 720
    os.makedirs(folder, exist_ok=True)
    ptx = os.path.join(folder, name + "_source.ptx")
    points = []
    write_ptx(ptx, cols, points)
    cloud = os.path.join(folder, name + "_PointCloud")
    os.makedirs(cloud, exist_ok=True)
    index = os.path.join(cloud, name + ".zrdx")
    subprocess.run([converter, "-o", index, ptx], check=True)
    os.remove(ptx)

    tree = ET.parse(index)
    for scan, (scan_name, _, _) in zip(tree.getroot().iter("Scan"), SCANS):
        scan.set("status", "registered")
        scan.find("Name").text = scan_name
    add_features(tree)
    tree.write(index, encoding="utf-8", xml_declaration=True)

    ortho = os.path.join(folder, name + "_Results", "Orthophotos")
    os.makedirs(ortho, exist_ok=True)
    layouts = ""
    for view in ("top", "front", "left"):
        kvo = write_layout(ortho, name, view, points)
        layouts += (f' <Layout type="standard"><Name>Standard {view}</Name>'
                    f'<FilePath type="kvo">{name}_Results/Orthophotos/{kvo}</FilePath></Layout>\n')

    project = os.path.join(folder, name + ".qvp")
    with open(project, "w", encoding="utf-8") as out:
        out.write('<?xml version="1.0" encoding="utf-8"?>\n<!DOCTYPE QVP>\n<QVP version="4">\n'
                  f' <Project type="terrestrial"><Name>{name}</Name></Project>\n'
                  f' <ScanSource><SourceFile type="Zrdx">{name}_PointCloud/{name}.zrdx</SourceFile></ScanSource>\n'
                  + layouts + '</QVP>\n')
    print(project)
    return 0


if __name__ == "__main__":
    sys.exit(main())
