#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>
#include <functional>

// A DXF drawing (AutoCAD 2000 form) collected in memory and written at once,
// so that the layer table can name every layer the entities use. Coordinates
// are taken as given: the caller converts them to the drawing unit.
class DxfDrawing
{
public:
    struct Vec3 {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
    };

    // Bounds of one drawing, far beyond any real export or import; a larger
    // drawing comes from damaged or crafted data.
    static constexpr int MAX_ENTITIES = 1000000;
    static constexpr qint64 MAX_VERTICES = 10000000;
    static constexpr int VERTICES_PER_ENTITY = int(MAX_VERTICES / MAX_ENTITIES);

    // Lowers the entity bound to limit (1 to MAX_ENTITIES) and the vertex
    // bound with it; for checking the bound on small drawings.
    void setEntityLimit(int limit);
    int entityLimit() const { return maxEntities; }
    qint64 vertexLimit() const { return maxVertices; }

    // The $INSUNITS code of a unit word ("meter", "millimeter", ...).
    static int insUnitsOf(const QString &unitWord);

    // Each returns false (and adds nothing) once a bound would be passed.
    bool addPoint(const QString &layer, const Vec3 &p);
    bool addLine(const QString &layer, const Vec3 &a, const Vec3 &b);
    // A light-weight polyline in the xy plane at the elevation of its first
    // vertex.
    bool addPolyline(const QString &layer, const QVector<Vec3> &vertices, bool closed);
    bool addText(const QString &layer, const Vec3 &p, double height, const QString &text);
    // A raster image: insertion point at the lower-left corner, u and v one
    // pixel along the bottom edge and up the left edge.
    bool addImage(const QString &layer, const QString &file, const Vec3 &insertion, const Vec3 &u, const Vec3 &v,
                  int width, int height);

    int entityCount() const { return entities.size(); }
    QStringList layers() const;

    // Writes the drawing through a temporary file beside path and a rename;
    // on failure path is untouched and error says why. opened, when given,
    // is called once the temporary file is there. stop, when given, is
    // asked at each entity and before the rename: once it is set the
    // temporary file is removed, path is untouched and *stopped is set.
    bool write(const QString &path, int insUnits, QString &error,
               const std::function<void()> &opened = {}, const std::atomic<bool> *stop = nullptr,
               bool *stopped = nullptr) const;

private:
    enum Kind { Point, Line, Polyline, Text, Image };
    struct Entity {
        Kind kind = Point;
        QString layer;
        QVector<Vec3> vertices; // point; line ends; polyline; text place; image insertion, u, v
        bool closed = false;
        double height = 0.0;
        QString text; // text, or image file
        int width = 0;
        int rows = 0;
    };
    bool add(Entity entity);

    QVector<Entity> entities;
    qint64 vertexCount = 0;
    int maxEntities = MAX_ENTITIES;
    qint64 maxVertices = MAX_VERTICES;
    QSet<QString> layerSet;
};
