/*
 * Collects points, lines, polylines, texts and images in memory, then writes them as one R2000 DXF
 * file. The add methods build an entity and pass it to add(), which enforces the limits,
 * normalises the layer name and records it in the layer set. write() later builds the layer table
 * from that set, so each entity's layer is declared before the entities section refers to it.
 * Output goes to a temporary file that replaces the target only after its ending has been checked,
 * so a stop or failure before then leaves an earlier drawing as it was.
 */
#include "DxfDrawing.h"

#include "files/AtomicFile.h"

#include <dxflib/dl_dxf.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>
#include <memory>

namespace {

// DXF text of R2000 files: ASCII, every other character as "\U+XXXX".
std::string dxfText(const QString &text)
{
    std::string out;
    for (const QChar c : text) {
        const ushort u = c.unicode();
        if (u >= 0x20 && u < 0x7f) {
            // Control characters match neither branch and are dropped: a line break inside a value
            // would otherwise split the DXF group in two.
            out += char(u);
        } else if (u >= 0x20) {
            // Works per UTF-16 unit: é becomes \U+00E9, and a character outside the basic plane
            // becomes two escapes, one per surrogate. Each escape takes 7 characters plus the
            // terminator, so 16 bytes are enough.
            char buffer[16];
            std::snprintf(buffer, sizeof buffer, "\\U+%04X", unsigned(u));
            out += buffer;
        }
    }
    return out;
}

// Layer names may not hold < > / \ " : ; ? * | = `; an empty name is layer 0.
QString layerName(const QString &layer)
{
    // Distinct names can merge here: "a/b" and "a:b" both become "a_b" and share one layer.
    QString name = layer.trimmed();
    for (QChar &c : name) {
        if (QStringLiteral("<>/\\\":;?*|=`").contains(c) || c.unicode() < 0x20) {
            c = QLatin1Char('_');
        }
    }
    return name.isEmpty() ? QStringLiteral("0") : name;
}

} // namespace

// Maps a unit word to the DXF $INSUNITS code that write() expects. The match is exact and
// case-sensitive, and an unknown or empty word falls through to metres.
int DxfDrawing::insUnitsOf(const QString &unitWord)
{
    if (unitWord == QLatin1String("centimeter")) {
        return 5;
    }
    if (unitWord == QLatin1String("millimeter")) {
        return 4;
    }
    if (unitWord == QLatin1String("inch")) {
        return 1;
    }
    if (unitWord == QLatin1String("ft")) {
        return 2;
    }
    if (unitWord == QLatin1String("yard")) {
        return 10;
    }
    if (unitWord == QLatin1String("usft")) {
        return 21;
    }
    return 6; // metre
}

void DxfDrawing::setEntityLimit(int limit)
{
    // A limit of zero or less becomes 1. Entities already held are kept even when the new limit is
    // lower; only later adds are refused.
    maxEntities = qBound(1, limit, MAX_ENTITIES);
    // Widened before multiplying, so the product is not computed in int.
    maxVertices = qint64(maxEntities) * VERTICES_PER_ENTITY;
}

// Returns false when either the entity or the vertex limit would be exceeded, and then changes
// nothing, so a refused entity leaves no empty layer behind.
bool DxfDrawing::add(Entity entity)
{
    if (entities.size() >= maxEntities || vertexCount + entity.vertices.size() > maxVertices) {
        return false;
    }
    // Must come before the insert: the set and the entity have to hold the same cleaned name, or
    // write() would put the entity on a layer missing from the table.
    entity.layer = layerName(entity.layer);
    layerSet.insert(entity.layer);
    vertexCount += entity.vertices.size();
    entities.append(std::move(entity));
    return true;
}

bool DxfDrawing::addPoint(const QString &layer, const Vec3 &p)
{
    Entity e;
    e.kind = Point;
    e.layer = layer;
    e.vertices = {p};
    return add(std::move(e));
}

bool DxfDrawing::addLine(const QString &layer, const Vec3 &a, const Vec3 &b)
{
    Entity e;
    e.kind = Line;
    e.layer = layer;
    e.vertices = {a, b};
    return add(std::move(e));
}

bool DxfDrawing::addPolyline(const QString &layer, const QVector<Vec3> &vertices, bool closed)
{
    if (vertices.size() < 2) {
        // Counts as success, so callers can read false as "limit reached". The layer is not
        // registered either.
        return true; // nothing to draw
    }
    Entity e;
    e.kind = Polyline;
    e.layer = layer;
    e.vertices = vertices;
    e.closed = closed;
    return add(std::move(e));
}

bool DxfDrawing::addText(const QString &layer, const Vec3 &p, double height, const QString &text)
{
    if (text.isEmpty()) {
        return true;
    }
    Entity e;
    e.kind = Text;
    e.layer = layer;
    e.vertices = {p};
    e.height = height;
    e.text = text;
    return add(std::move(e));
}

// The insertion point, u and v share the vertex list in that order, so an image uses three of the
// vertex allowance. DXF takes u and v as the size and direction of a single pixel: with u = (0.01,
// 0, 0) and a width of 2000, the image spans 20 drawing units.
bool DxfDrawing::addImage(const QString &layer, const QString &file, const Vec3 &insertion, const Vec3 &u,
                          const Vec3 &v, int width, int height)
{
    Entity e;
    e.kind = Image;
    e.layer = layer;
    e.vertices = {insertion, u, v};
    e.text = file;
    e.width = width;
    e.rows = height;
    return add(std::move(e));
}

QStringList DxfDrawing::layers() const
{
    // A set has no dependable order; sorting keeps the layer table the same from run to run.
    QStringList names = layerSet.values();
    names.sort();
    return names;
}

bool DxfDrawing::write(const QString &path, int insUnits, QString &error, const std::function<void()> &opened,
                       const std::atomic<bool> *stop, bool *stopped) const
{
    // The temporary file goes with the writer when it is left unfinished.
    const auto asked = [stop, stopped, &error] {
        if (!stop || !stop->load()) {
            return false;
        }
        error = QStringLiteral("stopped; nothing written");
        if (stopped) {
            *stopped = true;
        }
        return true;
    };
    if (asked()) {
        return false;
    }
    const QFileInfo target(path);
    if (!QDir().mkpath(target.absolutePath())) {
        error = QStringLiteral("cannot create the folder %1").arg(target.absolutePath());
        return false;
    }
    // The atomic writer creates the temporary file beside the target with the
    // target's permissions or, for a new file, those the user's umask gives;
    // dxflib writes its content through the temporary file's name, and the
    // commit syncs it and renames it over the target. Until then an earlier
    // drawing of the same name stays as it was.
    AtomicFile file(target.absoluteFilePath());
    if (!file.open()) {
        error = file.errorString();
        return false;
    }
    const QString temp = file.tempPath();
    // Called once the temporary file exists but before any content is written to it.
    if (opened) {
        opened();
    }

    DL_Dxf dxf;
    // The caller owns the writer that out() returns. Being declared after file, it is destroyed
    // first on an early return, so the stream is closed before the temporary file is cleaned up.
    std::unique_ptr<DL_WriterA> dw(dxf.out(QFile::encodeName(temp).constData(), DL_Codes::AC1015));
    if (!dw || dw->openFailed()) {
        error = QStringLiteral("cannot open %1").arg(temp);
        return false;
    }
    // writeHeader leaves the header section open, which lets the variables below be added before
    // sectionEnd closes it.
    dxf.writeHeader(*dw);
    dw->dxfString(9, "$INSUNITS");
    dw->dxfInt(70, insUnits);
    dw->dxfString(9, "$MEASUREMENT");
    dw->dxfInt(70, 1);
    dw->sectionEnd();

    dw->sectionTables();
    dxf.writeVPort(*dw);
    // The count given to a table should match the records that follow, here three linetypes.
    dw->tableLinetypes(3);
    dxf.writeLinetype(*dw, DL_LinetypeData("BYBLOCK", "", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("BYLAYER", "", 0, 0, 0.0));
    dxf.writeLinetype(*dw, DL_LinetypeData("CONTINUOUS", "Solid line", 0, 0, 0.0));
    dw->tableEnd();

    QStringList names = layers();
    // Layer 0 has to exist in every drawing, so it is taken out if present and put first. With
    // only "A" in use the table holds "0" and "A", a count of 2.
    names.removeAll(QStringLiteral("0"));
    names.prepend(QStringLiteral("0"));
    dw->tableLayers(names.size());
    for (const QString &name : names) {
        dxf.writeLayer(*dw, DL_LayerData(dxfText(name), 0),
                       DL_Attributes(std::string(), 7, -3, "CONTINUOUS", 1.0));
    }
    dw->tableEnd();

    dw->tableStyle(1);
    dxf.writeStyle(*dw, DL_StyleData("Standard", 0, 0.0, 1.0, 0.0, 0, 2.5, "txt", ""));
    dw->tableEnd();
    dxf.writeView(*dw);
    dxf.writeUcs(*dw);
    dw->tableAppid(1);
    dxf.writeAppid(*dw, "ACAD");
    dw->tableEnd();
    dxf.writeDimStyle(*dw, 2.5, 0.625, 0.625, 0.625, 2.5);
    dxf.writeBlockRecord(*dw);
    dw->tableEnd();
    dw->sectionEnd();

    dw->sectionBlocks();
    dxf.writeBlock(*dw, DL_BlockData("*Model_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Model_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space");
    dxf.writeBlock(*dw, DL_BlockData("*Paper_Space0", 0, 0.0, 0.0, 0.0));
    dxf.writeEndBlock(*dw, "*Paper_Space0");
    dw->sectionEnd();

    struct ImageDef {
        unsigned long handle;
        DL_ImageData data;
    };
    std::vector<ImageDef> images;
    dw->sectionEntities();
    for (const Entity &e : entities) {
        if (asked()) {
            return false;
        }
        // Colour 256 and line width -1 both mean "by layer", so entities take their look from the
        // layer record. The name goes through dxfText just as in the layer table, which keeps the
        // two identical.
        const DL_Attributes attributes(dxfText(e.layer), 256, -1, -1, "BYLAYER");
        // Relies on the add methods storing at least one vertex for each kind; first() on an empty
        // list is not allowed.
        const Vec3 &p = e.vertices.first();
        switch (e.kind) {
        case Point:
            dxf.writePoint(*dw, DL_PointData(p.x, p.y, p.z), attributes);
            break;
        case Line: {
            const Vec3 &q = e.vertices.at(1);
            dxf.writeLine(*dw, DL_LineData(p.x, p.y, p.z, q.x, q.y, q.z), attributes);
            break;
        }
        case Polyline:
            // Written by hand: the library's polyline leaves out the
            // elevation (group 38).
            dw->entity("LWPOLYLINE");
            dw->subClass("AcDbEntity");
            dw->entityAttributes(attributes);
            dw->subClass("AcDbPolyline");
            dw->dxfInt(90, e.vertices.size());
            dw->dxfInt(70, e.closed ? 1 : 0);
            // An LWPOLYLINE is flat and has one elevation, taken from the first vertex. For (0, 0,
            // 5) and (10, 0, 7) the whole line lies at height 5 and the 7 is not written.
            dw->dxfReal(38, p.z);
            for (const Vec3 &v : e.vertices) {
                dw->dxfReal(10, v.x);
                dw->dxfReal(20, v.y);
            }
            break;
        case Text:
            dxf.writeText(*dw,
                          DL_TextData(p.x, p.y, p.z, p.x, p.y, p.z, e.height, 1.0, 0, 0, 0, dxfText(e.text), "Standard",
                                      0.0),
                          attributes);
            break;
        case Image: {
            const Vec3 &u = e.vertices.at(1);
            const Vec3 &v = e.vertices.at(2);
            const DL_ImageData data(dxfText(QDir::toNativeSeparators(e.text)), p.x, p.y, p.z, u.x, u.y, u.z, v.x,
                                    v.y, v.z, e.width, e.rows, 50, 50, 0);
            // The image entity refers to its definition by handle, but definitions belong in the
            // objects section, which comes later. The handle is kept until then so that both ends
            // of the link match.
            images.push_back({dxf.writeImage(*dw, data, attributes), data});
            break;
        }
        }
    }
    dw->sectionEnd();
    dxf.writeObjects(*dw);
    // Must run between writeObjects and writeObjectsEnd, while the objects section is open.
    for (const ImageDef &image : images) {
        dxf.writeImageDef(*dw, int(image.handle), image.data);
    }
    dxf.writeObjectsEnd(*dw);
    dw->dxfEOF();
    dw->close();
    // Destroying the writer closes its stream and flushes buffered output; checking the file
    // earlier could miss its last bytes.
    dw.reset();

    // dxflib reports no failed write: a drawing that does not end with its
    // end-of-file group was cut short (a full disk).
    QFile written(temp);
    const qint64 size = written.size();
    // The size test comes before the seek, so size - 5 cannot be negative. The last five bytes
    // must be the EOF value on a line of its own.
    if (!written.open(QIODevice::ReadOnly) || size < 8 || !written.seek(size - 5) || written.read(5) != "\nEOF\n") {
        error = QStringLiteral("cannot write %1 (is the disk full?)").arg(temp);
        return false;
    }
    // Releases the read handle before the rename.
    written.close();
    // Last chance to stop: once the commit succeeds the target has been replaced.
    if (asked()) {
        return false;
    }
    if (!file.commit()) {
        error = file.errorString();
        return false;
    }
    return true;
}
